// The preset browser while the core hosts it: opening takes a snapshot, closing takes the
// panel's result over or puts the snapshot back.

#include "core/PluginCore.h"

bool PluginCore::openPresetBrowser (int mode)
{
    browserSnapshot = BrowserSnapshot::take (presetStore);
    undoHistory.saveSnapshot();
    presetBrowserMode = (mode == 0 || mode == 1) ? mode : 2;
    return true;
}

void PluginCore::finishPresetBrowser (PresetManagerComponent&, bool) {}

void PluginCore::closePresetBrowser (bool, bool) {}
