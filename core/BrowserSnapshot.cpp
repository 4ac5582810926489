/*
 * Copies a store's program state into plain strings under one lock, so the fields belong together,
 * and later writes it back.
 */
#include "core/BrowserSnapshot.h"

#include "core/PresetStore.h"

BrowserSnapshot BrowserSnapshot::take (PresetStore& store)
{
    const juce::ScopedLock sl (store.getLock());
    BrowserSnapshot s;
    s.programXml = store.writeProgramXml (true);
    s.storedProgramXml = store.getStoredProgramXml();
    s.compareProgramXml = store.getCompareProgramXml();
    s.path = store.getPath();
    s.modified = store.isModified();
    return s;
}

bool BrowserSnapshot::restoreInto (PresetStore& store) const
{
    // The setters come after the applying so that the snapshot's texts and flag have the last
    // word. They run even when it fails.
    const bool applied = store.applyProgramXml (programXml, path, false, false, false);
    store.setStoredProgramXml (storedProgramXml);
    store.setCompareProgramXml (compareProgramXml);
    store.setProgramModified (modified);
    return applied;
}
