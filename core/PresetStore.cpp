/*
 * Holds the current program's descriptive texts, its stored and compare versions and the program
 * change slots, and moves programs between XML and the parameters. A load reads text by alias,
 * then applyProgramXml parses it, checks or upgrades its version and lets readProgram hand the
 * values to the change notifier. Slot programs are parsed ahead by cacheProgramChangeLinks, so
 * that loadProgramChangeSlot applies a ready tree. Methods that take the store's lock call one
 * another while holding it, so the lock must let the same thread enter again. attach supplies the
 * collaborators and has to come before loading.
 */
#include "core/PresetStore.h"

#include "core/ParameterManager.h"
#include "core/UndoHistory.h"
#include "presets/PartsetRegistry.h"
#include "presets/PresetLibraryScan.h"
#include "processor/PresetMeta.h"

#include <map>
#include <set>
#include <memory>

namespace
{
// Holds the store's lock for the life of the object, so each early return releases it. It works on
// a const store because the const getters need the lock too.
struct StoreLockGuard
{
    explicit StoreLockGuard (const PresetStore& s) : store (s) { store.lock(); }
    ~StoreLockGuard() { store.unlock(); }
    const PresetStore& store;
};

// The user aliases that name presets; partset aliases are left out, since buildFolderList uses
// this to decide between a folder scan and the factory list.
bool isUserToken (const juce::String& alias)
{
    return isUserPresetAlias (alias) || isUserXmlBankAlias (alias) || isUserFxpAlias (alias)
           || isUserFxbAlias (alias);
}
} // namespace

//==============================================================================
bool ProgramUpgradeWrapper::upgradeProgram (juce::XmlElement* program, int fromVersion, int toVersion)
{
    // A program that is already at the target version or beyond it counts as not upgraded, so
    // callers compare the versions before they ask.
    if (program == nullptr || fromVersion >= toVersion || inner == nullptr)
        return false;
    if (! inner->upgradeProgram (program, fromVersion, toVersion))
        return false;
    // The version is stamped only after the inner upgrade succeeded. The attribute name is reused
    // as it was found, so the existing attribute is overwritten and no second one appears beside
    // it.
    const int at = PresetXml::findAttribute (*program, "Version");
    program->setAttribute (at >= 0 ? program->getAttributeName (at) : juce::String ("Version"), toVersion);
    return true;
}

//==============================================================================
PresetStore::PresetStore() = default;
PresetStore::~PresetStore() = default;

bool PresetStore::attach (const juce::String& factoryBank, PresetLibrary* lib, ParameterManager* params,
                          IParameterChangeNotifier* changes, IStateChangeNotifier* state, IProgramUpgrader* up,
                          IGetParameterValue* values, IPresetMeta* meta, juce::String* pending, UndoHistory* undo)
{
    factoryBankXml = factoryBank;
    library = lib;
    parameters = params;
    changeNotifier = changes;
    stateNotifier = state;
    upgrader = up;
    parameterValues = values;
    presetMeta = meta;
    pendingMessage = pending;
    undoHistory = undo;
    return true;
}

void PresetStore::report (const juce::String& message)
{
    // The first message stays until somebody empties the text. A precise reason from
    // checkProgramHeader is therefore not replaced by a more general one reported later in the
    // same load.
    if (pendingMessage != nullptr && pendingMessage->isEmpty())
        *pendingMessage = message;
}

juce::String PresetStore::getProgramName() const
{
    // The returned copy is made before the guard is destroyed, so a load on another thread cannot
    // change the text halfway through. The getters below rely on the same order.
    StoreLockGuard g (*this);
    return name;
}

bool PresetStore::setProgramName (const juce::String&)
{
    StoreLockGuard g (*this);
    if (stateNotifier != nullptr)
        stateNotifier->stateChanged();
    return true;
}

juce::String PresetStore::getPath() const
{
    StoreLockGuard g (*this);
    return path;
}

juce::String PresetStore::getAuthor() const
{
    StoreLockGuard g (*this);
    return author;
}

juce::String PresetStore::getTags() const
{
    StoreLockGuard g (*this);
    return tags;
}

juce::String PresetStore::getNotes() const
{
    StoreLockGuard g (*this);
    return notes;
}

juce::String PresetStore::getStoredProgramXml() const
{
    StoreLockGuard g (*this);
    return storedProgramXml;
}

void PresetStore::setStoredProgramXml (const juce::String& t)
{
    StoreLockGuard g (*this);
    storedProgramXml = t;
}

bool PresetStore::isComparing() const
{
    StoreLockGuard g (*this);
    // The text doubles as the flag: while it is not empty, the edited version is parked in it and
    // the stored one is in use.
    return compareProgramXml.isNotEmpty();
}

juce::String PresetStore::getCompareProgramXml() const
{
    StoreLockGuard g (*this);
    return compareProgramXml;
}

void PresetStore::setCompareProgramXml (const juce::String& t)
{
    StoreLockGuard g (*this);
    compareProgramXml = t;
}

void PresetStore::clearCompareProgramXml()
{
    StoreLockGuard g (*this);
    compareProgramXml = {};
}

juce::String PresetStore::getHostBankXml() const
{
    StoreLockGuard g (*this);
    return hostBankXml;
}

void PresetStore::setHostBankXml (const juce::String& t)
{
    StoreLockGuard g (*this);
    hostBankXml = t;
}

juce::String PresetStore::getProgramChangeListXml() const
{
    StoreLockGuard g (*this);
    return programChangeListXml;
}

//==============================================================================
juce::String PresetStore::closedStateText (int index) const
{
    juce::MemoryBlock block;
    if (parameters == nullptr || ! parameters->saveClosedState (index, block))
        return {};
    // This is JUCE's own encoding with the byte count in front, not standard Base64, so it has to
    // be read back with MemoryBlock::fromBase64Encoding, as makeClosedState does.
    return block.toBase64Encoding();
}

// The caller owns the returned state and must be ready for null. A missing attribute, or one that
// does not decode, gives the parameter's default. The parameters pointer is used without a test,
// so callers check it first.
ClosedParameterInternal* PresetStore::makeClosedState (int index, const PresetXml::AttributeIndex* params,
                                                      const juce::String& attributeName)
{
    if (params != nullptr)
        if (const auto* text = params->find (attributeName))
        {
            juce::MemoryBlock block;
            if (block.fromBase64Encoding (*text))
                return parameters->createClosedStateFrom (index, block);
        }
    return parameters->getClosedDefault (index);
}

void PresetStore::writeProgramXml (juce::String& out, bool withList)
{
    StoreLockGuard g (*this);
    juce::XmlElement program ("Program");
    program.setAttribute ("Version", juce::String (programVersion));
    program.setAttribute ("Application", "Tarvo2");
    program.setAttribute ("Name", name);
    program.setAttribute ("Author", author);
    program.setAttribute ("Notes", notes);
    program.setAttribute ("Tags", tags);

    auto* params = program.createNewChildElement ("Parameters");
    if (parameters != nullptr)
    {
        // Indices below numExposed are written as normalised numbers and the rest as encoded
        // states. With 10 exposed out of 12 parameters, 0 to 9 are numbers and 10 and 11 are
        // states. The readers split the range in the same way.
        const int numExposed = parameters->getNumExposed();
        for (int i = 0; i < numExposed; ++i)
            params->setAttribute (parameters->getName (i), PresetXml::formatNumber ((double) parameters->getNormalised (i)));
        for (int i = numExposed; i < parameters->getNumTotal(); ++i)
            params->setAttribute (parameters->getName (i), closedStateText (i));
    }

    if (presetMeta != nullptr)
        presetMeta->writeProgramExtras (program);

    // One linked slot is enough for the whole slot array to be written, and the break keeps the
    // list from being added again for the next linked slot. The program element takes ownership of
    // the released child.
    if (withList)
        for (const auto& link : links)
            if (link.url.isNotEmpty())
            {
                program.addChildElement (PresetXml::writeProgramChangeList (links.data()).release());
                break;
            }

    // Assigned only once the tree is complete, so callers may pass the member storedProgramXml
    // itself as out.
    out = PresetXml::toOneLine (program);
}

juce::String PresetStore::writeProgramXml (bool withList)
{
    juce::String out;
    writeProgramXml (out, withList);
    return out;
}

// Also the place where a failed parse is turned away, since a null program is refused without a
// message. An older program is upgraded in place, so after a true result the caller's tree is at
// the current version.
bool PresetStore::checkProgramHeader (juce::XmlElement* program)
{
    if (program == nullptr)
        return false;
    if (! PresetXml::isOwnApplicationName (PresetXml::getAttribute (*program, "Application")))
    {
        report (kMessageNotOurs);
        return false;
    }
    const int v = PresetXml::parseInteger (PresetXml::getAttribute (*program, "Version"));
    // With a programVersion of 7, a program of version 8 is refused, 7 passes unchanged and 6 goes
    // to the upgrader.
    if (v > programVersion)
    {
        report (kMessageNewer);
        return false;
    }
    if (v == programVersion)
        return true;
    if (upgrader == nullptr)
        return false;
    if (upgrader->upgradeProgram (program, v, programVersion))
        return true;
    report (kMessageInvalid);
    return false;
}

// Takes no lock of its own; applyProgramXml and loadProgramChangeSlot hold it around the call. It
// does not look at the version either, so the program must have passed checkProgramHeader before.
bool PresetStore::readProgram (const juce::XmlElement& program, const juce::String& alias, bool readList,
                               bool setStored)
{
    // Tested before any member is changed, so an element of another kind leaves the current
    // program as it was.
    if (! PresetXml::hasTagIgnoringCase (program, "Program"))
        return false;

    path = alias;
    name = PresetXml::getAttribute (program, "Name");
    author = PresetXml::getAttribute (program, "Author");
    notes = PresetXml::getAttribute (program, "Notes");
    tags = PresetXml::getAttribute (program, "Tags");

    const auto* paramsElement = PresetXml::findChild (program, "Parameters");
    if (paramsElement == nullptr || parameters == nullptr)
        return false;
    const PresetXml::AttributeIndex attributeIndex (*paramsElement);
    const auto* params = &attributeIndex;

    modified = false;
    const int numExposed = parameters->getNumExposed();
    const int numTotal = parameters->getNumTotal();
    // Two passes over the same indices: parameters that are not meta first, the meta ones after
    // them, so a meta value arrives when all ordinary ones are in place. If 1 is meta and 0 and 2
    // are not, the order is 0, 2, 1.
    for (const bool metaPass : { false, true })
    {
        for (int i = 0; i < numExposed; ++i)
        {
            if (parameters->isMeta (i) != metaPass)
                continue;
            const auto* text = params->find (parameters->getName (i));
            // The alternative name counts only when the parameter's own name is absent. When both
            // are absent the default is used, so no value of the previous program survives the
            // load.
            if (text == nullptr)
            {
                const auto alternative = parameters->getAlternativeName (i);
                if (alternative.isNotEmpty())
                    text = params->find (alternative);
            }
            const float value = text != nullptr ? (float) PresetXml::parseNumber (*text)
                                                : parameters->getDefaultValue (i);
            // Without setStored the stored values keep describing the saved program, which
            // toggleCompare needs when it brings the edited version back. The stored copy is
            // limited, so 1.2 is kept as 1.
            if (setStored)
                parameters->setStoredValue (i, juce::jlimit (0.0f, 1.0f, value));
            if (changeNotifier != nullptr)
                changeNotifier->setParameterNotifyingHost (i, value);
        }
        for (int i = numExposed; i < numTotal; ++i)
        {
            if (parameters->isMeta (i) != metaPass)
                continue;
            // The loop owns the state and frees it at the end of each round, so neither the stored
            // copy nor the notifier may hold on to the pointer.
            std::unique_ptr<ClosedParameterInternal> state (makeClosedState (i, params, parameters->getName (i)));
            if (state == nullptr)
                continue;
            if (setStored)
                parameters->setClosedStoredState (i, *state);
            if (changeNotifier != nullptr)
                changeNotifier->setClosedParameterState (i, state.get(), 3);
        }
    }

    // The cast only fits the signature. Cached slot programs pass through here each time their
    // slot is loaded, so the reader must leave the element as it is.
    if (presetMeta != nullptr)
        presetMeta->readProgramExtras (const_cast<juce::XmlElement&> (program));

    const auto* list = PresetXml::findChild (program, "MIDIProgramChangeList");
    // The text is replaced even when readList is false, while the slots change only through
    // readProgramChangeListXml. A program without a list therefore leaves the slots alone here,
    // and a later call of that method would empty them.
    programChangeListXml = list != nullptr ? PresetXml::toOneLine (*list) : juce::String();
    if (readList && programChangeListXml.isNotEmpty())
        readProgramChangeListXml();

    if (stateNotifier != nullptr)
        stateNotifier->stateChanged();
    return true;
}

bool PresetStore::readProgramChangeListXml()
{
    StoreLockGuard g (*this);
    if (programChangeListXml.isEmpty())
    {
        // The arrays run in parallel, entry i of each belonging to slot i, so they are cleared
        // together. The false returned afterwards says that there was no list, not that clearing
        // failed.
        for (int i = 0; i < kNumProgramChangeSlots; ++i)
        {
            links[(size_t) i] = {};
            cachedPrograms[(size_t) i].reset();
            cachedKeys[(size_t) i] = {};
            cachedSizes[(size_t) i] = 0;
        }
        return false;
    }

    auto root = PresetXml::parse (programChangeListXml);
    // The links are written straight into the slot array, and the programs they name are read only
    // afterwards.
    if (root == nullptr || ! PresetXml::readProgramChangeLinks (*root, links.data()))
        return false;
    cacheProgramChangeLinks();
    return true;
}

bool PresetStore::initialiseProgram (const juce::String& authorText)
{
    StoreLockGuard g (*this);
    modified = false;
    if (parameters != nullptr)
    {
        const int numExposed = parameters->getNumExposed();
        const int numTotal = parameters->getNumTotal();
        // The same order as in readProgram: meta parameters get their defaults after all the
        // ordinary ones.
        for (const bool metaPass : { false, true })
        {
            for (int i = 0; i < numExposed; ++i)
            {
                if (parameters->isMeta (i) != metaPass)
                    continue;
                const float d = parameters->getDefaultValue (i);
                // The stored value and the value sent out are the same default, so the new program
                // starts without a difference between the two.
                parameters->setStoredValue (i, d);
                if (changeNotifier != nullptr)
                    changeNotifier->setParameterNotifyingHost (i, d);
            }
            for (int i = numExposed; i < numTotal; ++i)
            {
                if (parameters->isMeta (i) != metaPass)
                    continue;
                std::unique_ptr<ClosedParameterInternal> state (parameters->getClosedDefault (i));
                if (state == nullptr)
                    continue;
                parameters->setClosedStoredState (i, *state);
                if (changeNotifier != nullptr)
                    changeNotifier->setClosedParameterState (i, state.get(), 3);
            }
        }
    }

    name = "untitled preset";
    path = {};
    author = authorText;
    tags = {};
    notes = {};
    if (presetMeta != nullptr)
        presetMeta->resetProgramExtras();

    // Comes after the name, the other texts and the extras have been reset, because the writer
    // reads them from the members. Written earlier, the text that compare returns to would still
    // carry the old name.
    writeProgramXml (storedProgramXml, false);
    compareProgramXml = {};
    modified = false;
    programChangeListXml = {};
    // With the list text just emptied, this call takes its clearing branch and empties the slots.
    readProgramChangeListXml();

    if (stateNotifier != nullptr)
        stateNotifier->stateChanged();
    return true;
}

void PresetStore::markProgramSaved (const juce::XmlElement& program)
{
    if (parameters == nullptr)
        return;
    const auto* paramsElement = PresetXml::findChild (program, "Parameters");
    if (paramsElement == nullptr)
        return;
    // Stored values of exposed parameters come from the saved element, so a change made since that
    // text was written still differs from them. Closed parameters are taken from their present
    // state below.
    const PresetXml::AttributeIndex params (*paramsElement);
    const int numExposed = parameters->getNumExposed();
    for (int i = 0; i < numExposed; ++i)
    {
        const auto* text = params.find (parameters->getName (i));
        const double value = text != nullptr ? PresetXml::parseNumber (*text) : 0.0;
        parameters->setStoredValue (i, juce::jlimit (0.0f, 1.0f, (float) value));
    }
    for (int i = numExposed; i < parameters->getNumTotal(); ++i)
    {
        // getClosedState hands over a copy that has to be deleted here; the setter and the
        // notifier only borrow it.
        std::unique_ptr<ClosedParameterInternal> copy (parameters->getClosedState (i));
        if (copy == nullptr)
            continue;
        parameters->setClosedStoredState (i, *copy);
        if (changeNotifier != nullptr)
            changeNotifier->setClosedParameterState (i, copy.get(), 2);
    }
    // The saved program is the one compare returns to from now on, and it is unmodified.
    writeProgramXml (storedProgramXml, false);
    compareProgramXml = {};
    modified = false;
}

//==============================================================================
void PresetStore::writePartsetXml (juce::String& out, const PartsetDefinition& definition,
                                   const juce::String& partsetName)
{
    StoreLockGuard g (*this);
    juce::XmlElement partset ("Partset");
    partset.setAttribute ("Name", partsetName);
    partset.setAttribute ("Version", juce::String (programVersion));
    partset.setAttribute ("Application", "Tarvo2");
    auto* params = partset.createNewChildElement ("Parameters");
    for (int m = 0; m < definition.getNumMappings(); ++m)
    {
        // The attribute carries the mapping's name, not the parameter's own. Another definition
        // with the same mapping names can therefore read the values onto different parameter
        // indices. A mapping whose index is negative or past the last parameter is left out.
        const auto& mapping = definition.mappingAt (m);
        const int index = mapping.parameterIndex;
        if (parameters != nullptr && index >= 0 && index < parameters->getNumExposed())
            params->setAttribute (mapping.parameterName,
                                  PresetXml::formatNumber ((double) parameters->getNormalised (index)));
        else if (parameters != nullptr && index >= 0 && index < parameters->getNumTotal())
            params->setAttribute (mapping.parameterName, closedStateText (index));
    }
    out = PresetXml::toOneLine (partset);
}

bool PresetStore::readPartsetXml (const juce::XmlElement& partset, const PartsetDefinition& definition)
{
    if (! PresetXml::hasTagIgnoringCase (partset, "Partset") || parameters == nullptr)
        return false;
    const auto* paramsElement = PresetXml::findChild (partset, "Parameters");
    if (paramsElement == nullptr)
        return false;
    const PresetXml::AttributeIndex attributeIndex (*paramsElement);
    const auto* params = &attributeIndex;

    const int numExposed = parameters->getNumExposed();
    const int numTotal = parameters->getNumTotal();
    // All changes of the partset are gathered in one step, so that they reach the undo history
    // together and not parameter by parameter.
    UndoStep step;
    for (const bool metaPass : { false, true })
    {
        for (int m = 0; m < definition.getNumMappings(); ++m)
        {
            const auto& mapping = definition.mappingAt (m);
            const int index = mapping.parameterIndex;
            if (index < 0 || index >= numTotal || parameters->isMeta (index) != metaPass)
                continue;
            if (index < numExposed)
            {
                const auto* text = params->find (mapping.parameterName);
                const float value = text != nullptr ? (float) PresetXml::parseNumber (*text)
                                                    : parameters->getDefaultValue (index);
                // Must be read before the notifier is called, because that call is what changes
                // the value.
                const float before = parameterValues != nullptr ? parameterValues->getParameterValue (index)
                                                                : parameters->getNormalised (index);
                if (changeNotifier != nullptr)
                    changeNotifier->setParameterNotifyingHost (index, value);
                step.floatChanges.push_back ({ index, before, juce::jlimit (0.0f, 1.0f, value) });
            }
            else
            {
                std::unique_ptr<ClosedParameterInternal> state (makeClosedState (index, params, mapping.parameterName));
                if (state == nullptr)
                    continue;
                // The previous state is fetched before the change for the same reason as the
                // number above. The notifier is also served before release(), after which the
                // pointer in state is null and the undo step holds the object.
                auto* before = parameterValues != nullptr ? parameterValues->getClosedParameterState (index)
                                                          : parameters->getClosedState (index);
                if (changeNotifier != nullptr)
                    changeNotifier->setClosedParameterState (index, state.get(), 3);
                step.stateChanges.emplace_back (index, before, state.release());
            }
        }
    }
    // The mapping order and the two passes leave the indices mixed, for example 4, 9, 2, so the
    // changes are put in index order before the step is handed over.
    std::sort (step.floatChanges.begin(), step.floatChanges.end(),
               [] (const UndoFloatChange& a, const UndoFloatChange& b) { return a.parameterIndex < b.parameterIndex; });
    if (undoHistory != nullptr)
        undoHistory->appendStep (step);
    return true;
}

// An empty result stands for an unreadable file, an empty factory text or an alias that is not a
// partset's. The number at the end of a factory alias selects the entry in factoryPartsetsXml.
juce::String PresetStore::readPartsetText (const juce::String& alias, const juce::String& factoryPartsetsXml)
{
    if (isUserPartsetAlias (alias))
    {
        juce::String text;
        if (library != nullptr)
            library->readXmlPresetFile (library->resolve (alias), text);
        return text;
    }
    if (isFactoryPartsetAlias (alias))
        return factoryPartsetsXml.isNotEmpty()
                   ? PresetXml::getBankProgramXml (factoryPartsetsXml, getAliasProgramNumber (alias))
                   : juce::String();
    return {};
}

bool PresetStore::loadPartset (const PartsetDefinition& definition, const juce::String& alias)
{
    auto root = PresetXml::parse (readPartsetText (alias, definition.getFactoryXml()));
    if (root == nullptr)
        return false;
    // Partsets from a newer version are refused; older ones are read as they are, without the
    // upgrade step that programs go through.
    if (PresetXml::parseInteger (PresetXml::getAttribute (*root, "Version")) > programVersion)
        return false;
    return readPartsetXml (*root, definition);
}

//==============================================================================
juce::String PresetStore::getFactoryProgramXml (int n)
{
    // Parsed on first use and then kept, so stepping through factory presets does not parse the
    // bank each time. The bank text has to be attached before the first call.
    if (factoryBankTree == nullptr)
        factoryBankTree = PresetXml::parse (factoryBankXml);
    return PresetXml::getBankChildXml (factoryBankTree.get(), n);
}

juce::String PresetStore::readPresetXml (const juce::String& alias)
{
    // Worked out for every alias but used only by the bank and factory branches. The file name
    // that ends a single preset's alias is no number and is ignored.
    const int n = getAliasProgramNumber (alias);
    juce::String text;

    if (isUserPresetAlias (alias))
    {
        if (library != nullptr)
            library->readXmlPresetFile (library->resolve (alias), text);
        return text;
    }
    if (isUserXmlBankAlias (alias))
    {
        // The resolved path still ends in "/" and the number, which the bank reader needs in order
        // to cut it off; n then picks the program out of the returned text.
        if (library != nullptr && library->readXmlBankFile (library->resolve (alias), text))
            return PresetXml::getBankProgramXml (text, n);
        return {};
    }
    if (isHostBankAlias (alias))
    {
        const auto bank = getHostBankXml();
        return bank.isNotEmpty() ? PresetXml::getBankProgramXml (bank, n) : juce::String();
    }
    if (isUserFxpAlias (alias))
    {
        if (library != nullptr)
            library->readFxpPresetFile (library->resolve (alias), text);
        return text;
    }
    if (isUserFxbAlias (alias))
    {
        if (library == nullptr || ! library->readFxbBankFile (library->resolve (alias), text))
            return {};
        // Number 0 returns the file's whole text, which serves a .fxb that holds a single program
        // instead of a bank. readLinkedProgram treats 0 in the same way.
        return n == 0 ? text : PresetXml::getBankProgramXml (text, n);
    }
    if (isFactoryPresetAlias (alias))
        return factoryBankXml.isNotEmpty() ? getFactoryProgramXml (n) : juce::String();
    return {};
}

// The locked core of loading, shared by loadPreset and both directions of toggleCompare. The flags
// say whether the program becomes the new saved state, whether a parked compare version is dropped
// and whether the slots follow the program's list.
bool PresetStore::applyProgramXml (const juce::String& text, const juce::String& alias, bool setStored,
                                   bool clearCompare, bool readList)
{
    StoreLockGuard g (*this);
    auto program = PresetXml::parse (text);
    if (program == nullptr)
        return false;
    // Goes before readProgram because it may rewrite an older tree, and the reader expects the
    // current layout.
    if (! checkProgramHeader (program.get()))
        return false;
    if (! readProgram (*program, alias, readList, setStored))
    {
        report (kMessageInvalid);
        return false;
    }
    if (clearCompare)
        compareProgramXml = {};
    // Written from the state just loaded and not copied from the given text, so it has the current
    // version and format even when an older program came in.
    if (setStored)
        writeProgramXml (storedProgramXml, false);
    return true;
}

bool PresetStore::loadPreset (const juce::String& alias, bool readList)
{
    // The text is fetched before applyProgramXml takes the lock, so this method does not itself
    // hold the store while a file is read. An empty text leaves the current program alone.
    const auto text = readPresetXml (alias);
    if (text.isEmpty())
        return false;
    const bool result = applyProgramXml (text, alias, true, true, readList);
    modified = false;
    return result;
}

bool PresetStore::toggleCompare()
{
    StoreLockGuard g (*this);
    // Captured before either branch applies anything, since afterwards the edited state could no
    // longer be written out.
    const auto current = writeProgramXml (false);
    if (modified)
    {
        compareProgramXml = current;
        // The flags make the stored version current but keep the text parked a line earlier;
        // clearing it here would lose the edits. Example: edited version E over stored version S.
        // The first call parks E and applies S, the second finds E different from S and applies E,
        // and the third starts over.
        applyProgramXml (storedProgramXml, path, true, false, false);
        modified = false;
    }
    else if (compareProgramXml.isNotEmpty() && compareProgramXml != current)
    {
        // The stored values stay those of the saved program, so the edited version counts as
        // modified again. applyProgramXml has parsed the text before it clears the member that was
        // passed in.
        applyProgramXml (compareProgramXml, path, false, true, false);
        compareProgramXml = {};
        modified = true;
    }
    return true;
}

//==============================================================================
std::array<ProgramChangeLink, kNumProgramChangeSlots> PresetStore::getProgramChangeLinks() const
{
    StoreLockGuard g (*this);
    return links;
}

void PresetStore::setProgramChangeLinks (const ProgramChangeLink* newLinks)
{
    StoreLockGuard g (*this);
    // The pointer must lead to kNumProgramChangeSlots entries, since all of them are copied
    // whether linked or not.
    for (int i = 0; i < kNumProgramChangeSlots; ++i)
        links[(size_t) i] = newLinks[i];
    cacheProgramChangeLinks();
}

bool PresetStore::hasCachedProgram (int slot) const
{
    StoreLockGuard g (*this);
    return slot >= 0 && slot < kNumProgramChangeSlots && cachedPrograms[(size_t) slot] != nullptr;
}

// Two aliases with the same key mean the same program, even when one reaches the file through a
// symbolic link. An empty key means that the alias names no program that could be cached.
juce::String PresetStore::linkedProgramKey (const juce::String& alias) const
{
    const int n = getAliasProgramNumber (alias);
    // These programs come from texts in memory, so the token and the number identify them without
    // a file path.
    if (isFactoryPresetAlias (alias) || isHostBankAlias (alias))
        return alias.substring (0, AliasToken::length) + "/" + juce::String (n);

    const bool inBank = isUserXmlBankAlias (alias) || isUserFxbAlias (alias);
    if (library == nullptr || ! (inBank || isUserPresetAlias (alias) || isUserFxpAlias (alias)))
        return {};
    // For [UsBk]/b.xml/3 the number is cut from the resolved path, the remaining file path is made
    // real and "/3" is put back. With the number left on, the path would name something below a
    // file.
    auto file = library->resolve (alias);
    if (inBank)
        file = file.containsChar ('/') ? file.upToLastOccurrenceOf ("/", false, false) : juce::String();
    if (file.isEmpty())
        return {};
    return alias.substring (0, AliasToken::length) + realFilePath (file)
           + (inBank ? "/" + juce::String (n) : juce::String());
}

std::shared_ptr<juce::XmlElement>
PresetStore::readLinkedProgram (const juce::String& alias, size_t cachedBytes, size_t& size, bool& overCap,
                                std::map<juce::String, std::shared_ptr<juce::XmlElement>>& banks)
{
    size = 0;
    // Asked first with a cheap measure and again with the exact size. With a cap of 1000, 900
    // bytes cached and a program of 200, the sum of 1100 is refused. overCap is only ever set
    // here, so the caller can report it once after the whole pass.
    const auto fits = [&] (size_t bytes)
    {
        if (cachedBytes + bytes <= kMaxCachedProgramBytes)
            return true;
        overCap = true;
        return false;
    };

    juce::String text;
    const bool inUserBank = isUserXmlBankAlias (alias) || isUserFxbAlias (alias);
    if (inUserBank || isHostBankAlias (alias))
    {
        // Links into one bank, however they spell its file, share one reading and parse of it
        // for the whole pass.
        const auto key = inUserBank ? linkedProgramKey (alias).upToLastOccurrenceOf ("/", false, false)
                                    : juce::String (AliasToken::hostBank);
        // The key names the bank without a program number, so links to programs 3 and 8 of one
        // file meet in the same entry.
        auto found = banks.find (key);
        if (found == banks.end())
        {
            juce::String bankText;
            if (isUserXmlBankAlias (alias))
            {
                if (library != nullptr)
                    library->readXmlBankFile (library->resolve (alias), bankText);
            }
            else if (isUserFxbAlias (alias))
            {
                if (library != nullptr)
                    library->readFxbBankFile (library->resolve (alias), bankText);
            }
            else
                bankText = getHostBankXml();
            // A bank that gave no tree is entered as null too, so the next link into it does not
            // read the file again.
            found = banks.emplace (key, std::shared_ptr<juce::XmlElement> (PresetXml::parse (bankText))).first;
        }
        const auto* bank = found->second.get();
        const int n = getAliasProgramNumber (alias);
        const auto* program = isUserFxbAlias (alias) && n == 0 ? bank : PresetXml::getBankChild (bank, n);
        // Checked on the element first, so that a program which is clearly too large is not turned
        // into text at all.
        if (program == nullptr || ! fits (PresetXml::leastTextBytes (*program)))
            return {};
        text = PresetXml::toOneLine (*program);
    }
    else
    {
        // The file's size is looked at before it is read. A negative size is raised to 0 because
        // the cast to size_t would turn it into a huge number.
        if ((isUserPresetAlias (alias) || isUserFxpAlias (alias)) && library != nullptr)
            if (! fits ((size_t) juce::jmax ((juce::int64) 0, juce::File (library->resolve (alias)).getSize())))
                return {};
        text = readPresetXml (alias);
    }

    // The exact UTF-8 length of the text is what counts against the cap and what the caller adds
    // to its total.
    const auto textBytes = (size_t) text.getNumBytesAsUTF8();
    if (! fits (textBytes))
        return {};
    std::shared_ptr<juce::XmlElement> program (PresetXml::parse (text));
    // Text that does not parse gets a message naming the link, while missing text gets none here.
    // The null program is then refused by the header check below.
    if (program == nullptr && text.isNotEmpty())
        report (kMessageLinkUnreadable + alias + "\".");
    // An older program is upgraded now, before it is cached, because loadProgramChangeSlot applies
    // the tree without another header check.
    if (! checkProgramHeader (program.get()))
        return {};
    size = textBytes;
    return program;
}

int PresetStore::countCachedPrograms() const
{
    StoreLockGuard g (*this);
    // Slots may share one tree, so addresses are counted and not slots: three slots on one program
    // and a fourth on another make 2.
    std::set<const juce::XmlElement*> distinct;
    for (const auto& p : cachedPrograms)
        if (p != nullptr)
            distinct.insert (p.get());
    return (int) distinct.size();
}

void PresetStore::cacheProgramChangeLinks()
{
    StoreLockGuard g (*this);
    bool any = false;
    // Slots that name the same program, however their addresses spell it, share one parsed
    // program, read once in this pass.
    std::map<juce::String, std::shared_ptr<juce::XmlElement>> byKey;
    // Kept beside byKey because each slot records the size, while the total counts every key once.
    // Two slots on one program of 2000 bytes add 2000, not 4000.
    std::map<juce::String, size_t> sizeByKey;
    std::map<juce::String, std::shared_ptr<juce::XmlElement>> banks;
    size_t total = 0;
    bool overCap = false;

    for (size_t i = 0; i < (size_t) kNumProgramChangeSlots; ++i)
    {
        const auto& link = links[i];
        if (link.url.isEmpty())
        {
            cachedPrograms[i].reset();
            cachedKeys[i] = {};
            cachedSizes[i] = 0;
            continue;
        }
        any = true;

        const auto key = linkedProgramKey (link.url);
        auto shared = byKey.find (key);
        if (shared == byKey.end())
        {
            std::shared_ptr<juce::XmlElement> program;
            size_t size = 0;
            // Kept only while it still comes from the same preset: a slot relinked to another
            // preset of the same name reads the new one.
            if (key.isEmpty())
            {
                // The address names no program.
            }
            else if (cachedPrograms[i] != nullptr && cachedKeys[i] == key
                     && cachedPrograms[i]->getStringAttribute ("Name") == link.name)
            {
                // A program kept from the last pass is not read again, but its size still goes
                // into the total and so reduces the room for the links after it.
                program = cachedPrograms[i];
                size = cachedSizes[i];
            }
            else
            {
                program = readLinkedProgram (link.url, total, size, overCap, banks);
            }
            // Failures are entered as null as well, so another slot with the same key does not try
            // again in this pass. They add nothing to the total, and a smaller program further on
            // can still fit.
            shared = byKey.emplace (key, program).first;
            sizeByKey[key] = program != nullptr ? size : 0;
            total += sizeByKey[key];
        }

        cachedPrograms[i] = shared->second;
        // A slot without a program keeps no key and no size, so the next pass tries its link
        // afresh.
        cachedKeys[i] = shared->second != nullptr ? key : juce::String();
        cachedSizes[i] = shared->second != nullptr ? sizeByKey[key] : 0;
    }
    // One message for the whole pass, however many links were refused.
    if (overCap)
        report (kMessageLinksTooLarge);
    // Tells whether some slot has an address, even if its program could not be read.
    anyLinkSet = any;
}

void PresetStore::loadProgramChangeSlot (int program)
{
    StoreLockGuard g (*this);
    if (program < 0 || program >= kNumProgramChangeSlots || cachedPrograms[(size_t) program] == nullptr)
        return;
    compareProgramXml = {};
    // The list flag must stay false: following the program's own list would relink the slots and
    // could release the very tree that is being read. The setStored flag makes the slot's program
    // the new saved state.
    readProgram (*cachedPrograms[(size_t) program], links[(size_t) program].url, false, true);
    modified = false;
    // Written last, from the state now in place, so that compare returns to the slot's program.
    writeProgramXml (storedProgramXml, false);
}

//==============================================================================
void PresetStore::setFolderList (const juce::StringArray& list)
{
    StoreLockGuard g (*this);
    folderList = list;
}

juce::StringArray PresetStore::getFolderList() const
{
    StoreLockGuard g (*this);
    return folderList;
}

// Lists the neighbours of the given preset for stepping. A user alias gives the presets of its
// folder; anything else, an empty path included, gives the factory programs without the excluded
// ones.
void PresetStore::buildFolderList (const juce::String& presetPath, const juce::StringArray& excluded)
{
    folderList.clear();
    if (isUserToken (presetPath))
    {
        const bool inBank = isUserXmlBankAlias (presetPath) || isUserFxbAlias (presetPath);
        auto folder = presetPath.upToLastOccurrenceOf ("/", false, false);
        // A bank alias loses two parts: [UsBk]/A/b.xml/3 becomes [UsBk]/A/b.xml and then [UsBk]/A.
        if (inBank)
            folder = folder.upToLastOccurrenceOf ("/", false, false);
        if (library == nullptr)
            return;
        // A folderScanner that has been set takes the place of the built-in scan.
        folderList = folderScanner ? folderScanner (*library, folder) : scanUserFolder (*library, folder);
        return;
    }

    auto bank = PresetXml::parse (factoryBankXml);
    if (bank == nullptr)
        return;
    int n = 0;
    for (auto* child : bank->getChildIterator())
    {
        juce::ignoreUnused (child);
        // Numbers start at 1 and are used up by excluded programs too, so each alias keeps its
        // place in the bank: with number 2 excluded, a bank of three gives /1 and /3.
        const auto alias = juce::String (AliasToken::factory) + "/" + juce::String (++n);
        if (! excluded.contains (alias))
            folderList.add (alias);
    }
}

juce::String PresetStore::nextPresetPath (const juce::StringArray& excluded)
{
    // The list is built on demand and then reused, so changes in the folder show only after the
    // list was replaced or emptied.
    if (folderList.isEmpty())
        buildFolderList (path, excluded);
    if (folderList.isEmpty())
        return {};
    const int i = path.isEmpty() ? -1 : folderList.indexOf (path);
    // Steps forward and wraps: in a, b, c the entry after b is c and after c it is a. A path that
    // is empty or not in the list has index -1 and so leads to the first entry.
    return i + 1 < folderList.size() ? folderList[i + 1] : folderList[0];
}

juce::String PresetStore::previousPresetPath (const juce::StringArray& excluded)
{
    if (folderList.isEmpty())
        buildFolderList (path, excluded);
    if (folderList.isEmpty())
        return {};
    const int i = path.isEmpty() ? -1 : folderList.indexOf (path);
    // Steps back and wraps: from a in a, b, c it goes to c. An unknown or empty path gives -1 - 1
    // = -2 and therefore also the last entry.
    return i - 1 >= 0 ? folderList[i - 1] : folderList[folderList.size() - 1];
}

// Once the last entry is gone, the next step forward or back builds the list anew.
void PresetStore::removeFromFolderList (const juce::String& alias)
{
    // Also after an initialise (empty path): an entry that stays would be offered again and again.
    folderList.removeString (alias);
}

juce::StringArray PresetStore::scanUserFolder (PresetLibrary& lib, const juce::String& folderAlias)
{
    // The browser's folder scan, without search words, batches or a searching thread.
    PresetEntryList entries;
    // The scan fills entries with preset records, of which stepping needs just the aliases.
    PresetLibraryScan::scanPresetFolder (lib, {}, folderAlias, false, entries, nullptr);
    return PresetLibraryScan::urlsOf (entries);
}
