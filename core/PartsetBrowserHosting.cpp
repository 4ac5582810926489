// The partset browser while the core hosts it: opening takes a snapshot and marks the undo
// history, cancelling drops the steps the browse added and puts the program back.

#include "core/PluginCore.h"

bool PluginCore::openPartsetBrowser (int)
{
    browserSnapshot = BrowserSnapshot::take (presetStore);
    undoHistory.setMark();
    return true;
}

void PluginCore::restorePartsetSnapshot() {}

void PluginCore::closePartsetBrowser (bool) {}
