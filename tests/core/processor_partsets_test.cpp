// Partset kinds of the product and the registry that holds them.

#include <gtest/gtest.h>

#include "core/ParameterManager.h"
#include "presets/PartsetRegistry.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcess.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// Root and subfolder of each request, in order. It lives outside the fixture because recordFolder
// is a free function, so SetUp has to empty it for each test.
std::vector<std::pair<juce::String, juce::String>> madeFolders;

// Notes the request and returns a path without touching the disk.
juce::String recordFolder (const juce::String& root, const juce::String& sub)
{
    madeFolders.emplace_back (root, sub);
    return root + "/" + sub;
}

// Puts the requested file name into the XML, so a definition's factory text shows which resource
// it was loaded from.
juce::MemoryBlock fakeResource (const char* name, const char* type)
{
    const std::string text = std::string ("<Partsets><Partset Name=\"") + name + "." + type + "\"/></Partsets>";
    return juce::MemoryBlock (text.data(), text.size());
}

// Declares the product's partset kinds into a fresh registry, with folders and resources supplied
// by the two functions above. libraryRoot has to stay before registry, because members are built
// in that order and the registry's constructor takes it.
struct Declared : ::testing::Test
{
    juce::String libraryRoot { "/lib/root" };
    PartsetRegistry registry { libraryRoot };
    PluginProcess process;

    void SetUp() override
    {
        madeFolders.clear();
        PartsetRegistry::folderMaker = recordFolder;
        PartsetDefinition::resourceLoader = fakeResource;
        ASSERT_TRUE (process.declarePartsets (registry));
    }

    void TearDown() override
    {
        // Both hooks are static and would outlast the test; a registry test further down relies on
        // having no resource loader.
        PartsetRegistry::folderMaker = nullptr;
        PartsetDefinition::resourceLoader = nullptr;
    }
};

// Returns the message of a std::runtime_error, or a fixed text if f returns normally, so one
// comparison shows both that it threw and with which words. Other exception types pass through and
// fail the test.
std::string thrownText (std::function<void()> f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no exception";
}

/** Writes a partset the way the core does: one attribute per mapping, normalised values. */
std::unique_ptr<juce::XmlElement> savePartset (const PartsetDefinition& d, const ParameterManager& pm)
{
    auto partset = std::make_unique<juce::XmlElement> ("Partset");
    auto* values = partset->createNewChildElement ("Parameters");
    // The keys are the partset's own names, not the parameters': voice 3 saves "On" rather than
    // "On3". That lets another voice read the result.
    for (int i = 0; i < d.getNumMappings(); ++i)
        values->setAttribute (d.mappingAt (i).parameterName, pm.getNormalised (d.parameterIndexAt (i)));
    return partset;
}

// Walks the definition's mappings, not the attributes: a name missing from the partset leaves its
// parameter alone, and an attribute without a mapping is ignored. The partset must have a
// Parameters child.
void loadPartset (const PartsetDefinition& d, const juce::XmlElement& partset, ParameterManager& pm)
{
    const auto* values = partset.getChildByName ("Parameters");
    for (int i = 0; i < d.getNumMappings(); ++i)
        if (values->hasAttribute (d.mappingAt (i).parameterName))
            pm.setNormalised (0, d.parameterIndexAt (i),
                              (float) values->getDoubleAttribute (d.mappingAt (i).parameterName));
}
} // namespace

// Ids run from 0 in declaration order, so voice v has id 1 + v. The five voice kinds share name,
// position and resource and differ here only in the caption.
TEST_F (Declared, SevenKindsWithTheirNamesCaptionsAndPlaces)
{
    const struct { const char* name; const char* caption; int x, y; const char* resource; } kinds[] = {
        { "Grain", "Grain Settings", 360, 190, "grain.xml" },
        { "Tracking", "Tracking Settings", 260, 190, "tracking.xml" },
        { "Voice", "Voice 1 Settings", 445, 95, "voice.xml" },
        { "Voice", "Voice 2 Settings", 445, 95, "voice.xml" },
        { "Voice", "Voice 3 Settings", 445, 95, "voice.xml" },
        { "Voice", "Voice 4 Settings", 445, 95, "voice.xml" },
        { "Voice", "Voice 5 Settings", 445, 95, "voice.xml" },
    };
    ASSERT_EQ (registry.getNumDefinitions(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (registry.idAt (i), i);
        const auto& d = registry.findById (i);
        EXPECT_EQ (d.getName(), kinds[i].name);
        EXPECT_EQ (d.getCaption(), kinds[i].caption);
        EXPECT_EQ (d.getBrowserX(), kinds[i].x);
        EXPECT_EQ (d.getBrowserY(), kinds[i].y);
        EXPECT_TRUE (d.getFactoryXml().contains (kinds[i].resource)) << d.getFactoryXml();
        EXPECT_TRUE (d.getDeletedFactoryPartsets().isEmpty());
    }
    EXPECT_EQ (registry.findById (6).getCaption(), "Voice 5 Settings");

    // One request is expected per definition, even though the voices share a folder name.
    ASSERT_EQ (madeFolders.size(), 7u);
    EXPECT_EQ (madeFolders[0].first, "/lib/root");
    EXPECT_EQ (madeFolders[0].second, "Partsets/Grain");
    EXPECT_EQ (madeFolders[1].second, "Partsets/Tracking");
    EXPECT_EQ (madeFolders[6].second, "Partsets/Voice");
}

// Names and parameter indices have to come in exactly this order. A voice partset covers the first
// 12 of a voice's 26 parameters and leaves out the modulation ones.
TEST_F (Declared, MappingsInDeclarationOrder)
{
    using namespace ParameterIndex;
    const std::vector<std::pair<const char*, int>> grain = { { "Size", 155 }, { "Range", 156 }, { "Envelope", 157 } };
    const std::vector<std::pair<const char*, int>> tracking = { { "Channel", 159 }, { "HP", 160 }, { "LP", 161 },
                                                                { "Speed", 162 } };
    // Some names differ from the parameters': LinearTranspose maps to Tune, Cutoff to FltrCutoff,
    // Resonance to FltrRes and Volume to WetVolume.
    const char* const voiceNames[] = { "On", "DelayTime", "SyncTime", "Feedback", "ShiftMode", "LinearTranspose",
                                       "DiatonicTranspose", "FilterType", "Cutoff", "Resonance", "Pan", "Volume" };

    // A wrong size ends only this call of the lambda, before expected is read out of range; the
    // other kinds are still checked.
    auto check = [] (const PartsetDefinition& d, const std::vector<std::pair<const char*, int>>& expected)
    {
        ASSERT_EQ (d.getNumMappings(), (int) expected.size()) << d.getCaption();
        for (int i = 0; i < d.getNumMappings(); ++i)
        {
            EXPECT_EQ (d.mappingAt (i).parameterName, expected[(size_t) i].first);
            EXPECT_EQ (d.parameterIndexAt (i), expected[(size_t) i].second);
        }
    };
    check (registry.findById (0), grain);
    check (registry.findById (1), tracking);
    for (int v = 1; v <= 5; ++v)
    {
        std::vector<std::pair<const char*, int>> voice;
        const int base = 1 + 26 * (v - 1);
        for (int k = 0; k < 12; ++k)
            voice.emplace_back (voiceNames[k], base + k);
        check (registry.findById (1 + v), voice);
    }
    // Spot checks by name.
    EXPECT_EQ (registry.findById (4).parameterIndexAt (0), On3);
    EXPECT_EQ (registry.findById (4).parameterIndexAt (11), WetVolume3);
    EXPECT_EQ (registry.findById (6).parameterIndexAt (5), Tune5);
}

// Saves through the definition of voice 1 (id 2) and loads through that of voice 3 (id 4); only
// the choice of definition moves the values.
TEST_F (Declared, AVoiceOnePartsetLoadedIntoVoiceThreeWritesOnlyVoiceThree)
{
    ParameterManager pm;
    ASSERT_TRUE (process.declareParameters (pm));
    for (int i = 0; i < 167; ++i)
        pm.setNormalised (0, i, pm.getDefaultValue (i));

    // Voice 1 gets distinct values, then is saved as a voice partset.
    for (int k = 0; k < 12; ++k)
        pm.setNormalised (0, 1 + k, 0.05f * (float) (k + 3));
    // The twelve values run from 0.15 to 0.7 in steps of 0.05, so two swapped mappings would show.
    auto partset = savePartset (registry.findById (2), pm);

    // Taken after saving and before loading, as the reference for everything outside 53 to 64,
    // voice 1 included.
    std::vector<float> before;
    for (int i = 0; i < 167; ++i)
        before.push_back (pm.getNormalised (i));

    loadPartset (registry.findById (4), *partset, pm);
    for (int i = 0; i < 167; ++i)
    {
        if (i >= 53 && i <= 64)
            EXPECT_FLOAT_EQ (pm.getNormalised (i), pm.getNormalised (1 + (i - 53))) << i;
        else
            EXPECT_FLOAT_EQ (pm.getNormalised (i), before[(size_t) i]) << i;
    }
}

// The partset offers key and scale under two spellings each. The Tracking kind maps none of them,
// so both parameters have to keep their values while the four mapped ones go to 1.
TEST_F (Declared, ATrackingPartsetLeavesKeyAndScale)
{
    ParameterManager pm;
    ASSERT_TRUE (process.declareParameters (pm));
    pm.setNormalised (0, ParameterIndex::TrackKey, 0.5f);
    pm.setNormalised (0, ParameterIndex::TrackScale, 0.7f);

    juce::XmlElement partset ("Partset");
    auto* values = partset.createNewChildElement ("Parameters");
    for (const char* name : { "Channel", "HP", "LP", "Speed", "TrackKey", "TrackScale", "Key", "Scale" })
        values->setAttribute (name, 1.0);
    loadPartset (registry.findById (1), partset, pm);

    EXPECT_FLOAT_EQ (pm.getNormalised (ParameterIndex::TrackKey), 0.5f);
    EXPECT_FLOAT_EQ (pm.getNormalised (ParameterIndex::TrackScale), 0.7f);
    for (int i : { 159, 160, 161, 162 })
        EXPECT_FLOAT_EQ (pm.getNormalised (i), 1.0f);
}

// The registry accepts two definitions with the same id, and a lookup returns the one added first.
TEST (PartsetRegistryRules, LookupsAndMappingIndicesFailWithTheirTexts)
{
    juce::String root;
    PartsetRegistry registry (root);
    PartsetDefinition a ("Voice", "First", 3, 0, 0, "voice", "xml");
    a.addParameter ("On", 1);
    PartsetDefinition b ("Other", "Second", 3, 0, 0, "voice", "xml");
    registry.addDefinition (a);
    registry.addDefinition (b);

    EXPECT_EQ (registry.findById (3).getCaption(), "First");
    EXPECT_EQ (thrownText ([&] { registry.findById (7); }), "Invalid partsetId");
    EXPECT_EQ (thrownText ([&] { registry.deletedFactoryPartsetsOf (-1); }), "Invalid partsetId");
    const auto& d = registry.findById (3);
    // With one mapping, index 1 is just past the end and -1 below the start; both have to throw.
    EXPECT_EQ (thrownText ([&] { d.mappingAt (1); }), "Invalid mapping index");
    EXPECT_EQ (thrownText ([&] { d.parameterIndexAt (-1); }), "Invalid mapping index");
    EXPECT_EQ (d.parameterIndexAt (0), 1);
}

// Changes d after adding it; the registry's entry must still have one mapping and no deleted
// partsets.
TEST (PartsetRegistryRules, TheRegistryKeepsItsOwnCopies)
{
    juce::String root;
    PartsetRegistry registry (root);
    PartsetDefinition d ("Grain", "Grain Settings", 0, 1, 2, "nothing", "xml");
    d.addParameter ("Size", 155);
    registry.addDefinition (d);
    d.addParameter ("Range", 156);
    d.getDeletedFactoryPartsets().add ("[FPrt]/1");

    auto& kept = registry.findById (0);
    EXPECT_EQ (kept.getNumMappings(), 1);
    EXPECT_TRUE (kept.getDeletedFactoryPartsets().isEmpty());
    EXPECT_TRUE (kept.getFactoryXml().isEmpty()); // no resource loader

    // This accessor hands out the stored list itself, so the addition shows through findById.
    registry.deletedFactoryPartsetsOf (0).add ("[FPrt]/2");
    EXPECT_EQ (registry.findById (0).getDeletedFactoryPartsets().joinIntoString (","), "[FPrt]/2");
}
