#include "tools/factorygen/FactorySource.h"

#include "core/ParameterManager.h"
#include "core/PresetXml.h"
#include "presets/PartsetRegistry.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcess.h"
#include "processor/ValueTexts.h"

#include <cmath>
#include <memory>

namespace FactorySource
{
namespace
{
const char* const kPartsetKinds[] = { "grain", "tracking", "voice" };

/** The product's parameter model, describers and partset kinds, built once. */
struct Model
{
    Model()
    {
        process.declareParameters (parameters);
        // Declaring the kinds must neither make user folders nor read built-in resources.
        const auto folderMaker = PartsetRegistry::folderMaker.load();
        const auto loader = PartsetDefinition::resourceLoader.load();
        PartsetRegistry::folderMaker = nullptr;
        PartsetDefinition::resourceLoader = nullptr;
        process.declarePartsets (registry);
        PartsetRegistry::folderMaker = folderMaker;
        PartsetDefinition::resourceLoader = loader;
    }

    /** Attribute name -> parameter index for a kind ("program" uses the parameter names). */
    std::vector<std::pair<juce::String, int>> namesOf (const juce::String& kind)
    {
        std::vector<std::pair<juce::String, int>> names;
        if (kind == "program")
        {
            for (int i = 0; i < kNumProductParameters; ++i)
                names.push_back ({ getParameterSpec (i)->name, i });
            return names;
        }
        // Voice partsets are described by voice 1's kind (id 2).
        const int id = kind == "grain" ? 0 : kind == "tracking" ? 1 : 2;
        const auto& d = registry.findById (id);
        for (int m = 0; m < d.getNumMappings(); ++m)
            names.push_back ({ d.mappingAt (m).parameterName, d.mappingAt (m).parameterIndex });
        return names;
    }

    juce::String describeInt (int index, int value)
    {
        juce::String s;
        return process.describeIntValue (s, index, value);
    }

    juce::String libraryRoot;
    ParameterManager parameters;
    PluginProcess process;
    PartsetRegistry registry { libraryRoot };
};

Model& model()
{
    static Model m;
    return m;
}

bool parseNumberText (const juce::String& text, double& value)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return false;
    const auto s = t.toStdString();
    char* end = nullptr;
    value = std::strtod (s.c_str(), &end);
    return end != nullptr && *end == 0 && std::isfinite (value);
}

/** The normalised value whose display value is v on a continuous curve. */
double inverseCurve (int curve, double v, double min, double max)
{
    const double x = (v - min) / (max - min);
    switch (curve)
    {
        case kCurveSquared: return std::sqrt (std::max (0.0, x));
        case kCurveCubed:   return std::cbrt (x);
        default:            return x;
    }
}

/** One value in display units to a normalised value; an empty result text is success. */
juce::String convert (int index, const juce::String& valueText, float& normalised)
{
    const auto& s = *getParameterSpec (index);
    const juce::String name (s.name);
    const auto text = valueText.trim();
    auto& m = model();

    if (s.displayCurve == kCurveEnum)
    {
        const int count = (int) s.displayMax + 1;
        for (int item = 0; item < count; ++item)
            if (m.describeInt (index, item).equalsIgnoreCase (text))
            {
                normalised = (float) ((item + 0.5) / count);
                return enumItem (normalised, s.processMax) == item ? juce::String() : "item does not round-trip";
            }
        juce::StringArray items;
        for (int item = 0; item < count; ++item)
            items.add ("\"" + m.describeInt (index, item) + "\"");
        return "\"" + text + "\" is not an item of " + name + " (" + items.joinIntoString (", ") + ")";
    }

    double display = 0.0;
    bool found = false;

    if (s.displayCurve == kCurveDescribedInt) // Pan, DiatonicTune: the value text or a number
    {
        for (int v = (int) s.displayMin; v <= (int) s.displayMax && ! found; ++v)
            if (m.describeInt (index, v).equalsIgnoreCase (text))
            {
                display = v;
                found = true;
            }
    }
    else if (s.displayCurve == kCurveDescribedFloat)
    {
        if (index == ParameterIndex::DryVolume && text.equalsIgnoreCase ("Off"))
        {
            normalised = 0.0f;
            return {};
        }
        if (index != ParameterIndex::DryVolume) // SyncTime: a note length, in beats
            for (const auto& row : LfoSyncRateTable)
                if (text == row.name)
                {
                    display = 4.0 * row.numerator / row.denominator;
                    found = true;
                }
    }

    if (! found)
    {
        auto number = text;
        auto unit = juce::String();
        const int space = text.lastIndexOfChar (' ');
        if (space > 0)
        {
            number = text.substring (0, space);
            unit = text.substring (space + 1);
        }
        else if (text.endsWithChar ('%'))
        {
            number = text.dropLastCharacters (1);
            unit = "%";
        }
        if (! parseNumberText (number, display))
            return "\"" + text + "\" is not a value of " + name;

        const juce::String units (s.units != nullptr ? s.units : "");
        const bool isTune = name.startsWith ("Tune");
        if (unit.isNotEmpty() && ! unit.equalsIgnoreCase (units))
        {
            if (isTune && unit.equalsIgnoreCase ("cents"))
                display /= 100.0;
            else
                return "unit \"" + unit + "\" of " + name + " should be \"" + units + "\"";
        }
    }

    const double lo = std::min (s.displayMin, s.displayMax), hi = std::max (s.displayMin, s.displayMax);
    const double slack = 1.0e-6 * (hi - lo);
    if (display < lo - slack || display > hi + slack)
        return name + " = " + text + " is outside " + juce::String (lo) + " to " + juce::String (hi);
    display = juce::jlimit (lo, hi, display);

    const double n = juce::jlimit (0.0, 1.0, inverseCurve (s.displayCurve, display, s.displayMin, s.displayMax));
    normalised = (float) n;
    const double back = mapThroughCurve (s.displayCurve, normalised, s.displayMin, s.displayMax);
    if (std::abs (back - display) > 1.0e-4 * (hi - lo) + 1.0e-4)
        return name + " = " + text + " does not round-trip (" + juce::String (back) + ")";
    return {};
}

bool isKind (const juce::String& k)
{
    if (k == "program")
        return true;
    for (auto* p : kPartsetKinds)
        if (k == p)
            return true;
    return false;
}
} // namespace

const juce::StringArray& categories()
{
    static const juce::StringArray c { "Comb", "Diatonic", "Echo", "Filter", "Harmony", "Pitch", "Stutter", "XY" };
    return c;
}

std::vector<const Entry*> Parsed::ofKind (const juce::String& kind) const
{
    std::vector<const Entry*> out;
    for (const auto& e : entries)
        if (e.kind == kind)
            out.push_back (&e);
    return out;
}

Parsed parse (const juce::String& text)
{
    Parsed result;
    auto lines = juce::StringArray::fromLines (text);
    Entry* current = nullptr;
    std::map<juce::String, int> lastNumber;
    std::vector<std::pair<juce::String, int>> names;

    auto fail = [&result] (int line, const juce::String& message)
    { result.errors.add ("line " + juce::String (line) + ": " + message); };

    for (int i = 0; i < lines.size(); ++i)
    {
        const int lineNo = i + 1;
        const auto line = lines[i].trim();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        const auto head = line.upToFirstOccurrenceOf (" ", false, false);
        const int colon = line.indexOfChar (':');
        const int equals = line.indexOfChar ('=');

        if (isKind (head) && colon > 0 && (equals < 0 || colon < equals))
        {
            Entry e;
            e.kind = head;
            e.number = line.substring (head.length(), colon).trim().getIntValue();
            e.name = line.substring (colon + 1).trim();
            e.line = lineNo;
            if (e.number != lastNumber[e.kind] + 1)
                fail (lineNo, e.kind + " " + juce::String (e.number) + " should be number "
                                  + juce::String (lastNumber[e.kind] + 1));
            lastNumber[e.kind] = e.number;
            if (e.name.isEmpty())
                fail (lineNo, "no name");
            for (const auto& other : result.entries)
                if (other.kind == e.kind && other.name == e.name)
                    fail (lineNo, "the name \"" + e.name + "\" is used twice");
            result.entries.push_back (e);
            current = &result.entries.back();
            names = model().namesOf (e.kind);
            continue;
        }

        if (current == nullptr)
        {
            fail (lineNo, "text before the first block");
            continue;
        }

        if (colon > 0 && (equals < 0 || colon < equals))
        {
            const auto field = line.substring (0, colon).trim();
            const auto value = line.substring (colon + 1).trim();
            if (current->kind != "program")
                fail (lineNo, "partsets have no field \"" + field + "\"");
            else if (field == "author")
                current->author = value;
            else if (field == "notes")
                current->notes = value;
            else if (field == "tags")
            {
                current->tags = juce::StringArray::fromTokens (value, " ,", "");
                current->tags.removeEmptyStrings();
                for (const auto& t : current->tags)
                    if (! categories().contains (t))
                        fail (lineNo, "\"" + t + "\" is not a category");
            }
            else
                fail (lineNo, "unknown field \"" + field + "\"");
            continue;
        }

        if (equals > 0)
        {
            const auto name = line.substring (0, equals).trim();
            const auto value = line.substring (equals + 1).trim();
            int index = -1;
            for (const auto& n : names)
                if (n.first == name)
                    index = n.second;
            if (index < 0)
            {
                fail (lineNo, "\"" + name + "\" names no " + (current->kind == "program" ? "parameter" : current->kind + " partset value"));
                continue;
            }
            if (current->values.count (index) != 0)
                fail (lineNo, name + " is set twice");
            float normalised = 0.0f;
            const auto error = convert (index, value, normalised);
            if (error.isNotEmpty())
                fail (lineNo, error);
            else
                current->values[index] = normalised;
            continue;
        }

        fail (lineNo, "cannot read \"" + line + "\"");
    }

    for (const auto& e : result.entries)
    {
        if (e.kind != "program")
            continue;
        if (e.author.isEmpty())
            fail (e.line, e.name + ": no author");
        if (e.tags.isEmpty())
            fail (e.line, e.name + ": no tags");
        if (! e.notes.endsWithChar ('.') || e.notes.dropLastCharacters (1).contains (". "))
            fail (e.line, e.name + ": notes should be one sentence ending in '.'");
    }
    return result;
}

juce::String buildBankXml (const Parsed& programs)
{
    juce::XmlElement bank ("Bank");
    bank.setAttribute ("Version", "1");
    bank.setAttribute ("Application", "Tarvo2");

    for (const auto* e : programs.ofKind ("program"))
    {
        auto* p = bank.createNewChildElement ("Program");
        p->setAttribute ("Version", "2");
        p->setAttribute ("Application", "Tarvo2");
        p->setAttribute ("Name", e->name);
        p->setAttribute ("Author", e->author);
        p->setAttribute ("Notes", e->notes);
        p->setAttribute ("Tags", e->tags.joinIntoString (" "));
        auto* parameters = p->createNewChildElement ("Parameters");
        for (int i = 0; i < kNumProductParameters; ++i)
        {
            const auto it = e->values.find (i);
            const float v = it != e->values.end() ? it->second : getParameterSpec (i)->defaultValue;
            parameters->setAttribute (getParameterSpec (i)->name, PresetXml::formatNumber ((double) v));
        }
    }
    return PresetXml::toOneLine (bank);
}

juce::String buildPartsetsXml (const Parsed& partsets, const juce::String& kind)
{
    juce::XmlElement root ("Partsets");
    root.setAttribute ("Version", "1");
    root.setAttribute ("Application", "Tarvo2");
    const auto names = model().namesOf (kind);

    for (const auto* e : partsets.ofKind (kind))
    {
        auto* p = root.createNewChildElement ("Partset");
        p->setAttribute ("Name", e->name);
        p->setAttribute ("Version", "2");
        p->setAttribute ("Application", "Tarvo2");
        auto* parameters = p->createNewChildElement ("Parameters");
        for (const auto& [name, index] : names)
        {
            const auto it = e->values.find (index);
            // A voice partset switches its voice on unless it says otherwise.
            float v = getParameterSpec (index)->defaultValue;
            if (kind == "voice" && index == voiceParameterIndex (1, VoiceParameter::On))
                v = 1.0f;
            if (it != e->values.end())
                v = it->second;
            parameters->setAttribute (name, PresetXml::formatNumber ((double) v));
        }
    }
    return PresetXml::toOneLine (root);
}

juce::String buildReadmeSection (const Parsed& programs)
{
    juce::String out;
    out << kReadmeBegin << "\n";
    out << "<!-- Generated by tarvo2_factorygen from resources/factory/programs.txt; do not edit. -->\n";
    for (const auto& category : categories())
    {
        out << "\n**" << category << "**\n\n";
        for (const auto* e : programs.ofKind ("program"))
        {
            const auto url = "[Fact]/" + juce::String (e->number);
            const bool listed = e->name.containsIgnoreCase (category) || e->tags.joinIntoString (" ").containsIgnoreCase (category)
                             || e->author.containsIgnoreCase (category) || url.containsIgnoreCase (category);
            if (listed)
                out << "- " << juce::String (e->number) << ". " << e->name << ": " << e->notes << "\n";
        }
    }
    out << "\n" << kReadmeEnd;
    return out;
}

juce::String replaceReadmeSection (const juce::String& readme, const juce::String& section)
{
    const int begin = readme.indexOf (kReadmeBegin);
    const int end = readme.indexOf (kReadmeEnd);
    if (begin < 0 || end < begin)
        return {};
    return readme.substring (0, begin) + section + readme.substring (end + juce::String (kReadmeEnd).length());
}

std::map<juce::String, juce::String> buildResources (const Parsed& programs, const Parsed& partsets)
{
    std::map<juce::String, juce::String> files;
    files["default.xml"] = buildBankXml (programs);
    for (auto* kind : kPartsetKinds)
        files[juce::String (kind) + ".xml"] = buildPartsetsXml (partsets, kind);
    return files;
}
} // namespace FactorySource
