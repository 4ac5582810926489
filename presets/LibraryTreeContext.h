#pragma once
// What every node of the preset library tree shares: the library on disk, the found list it
// fills, the core's lists it edits and how it asks the user. The panel that holds the tree
// owns one of these and outlives the nodes.

#include "core/CoreInterfaces.h"
#include "core/PresetLibrary.h"
#include "presets/PresetBrowserAsker.h"
#include "presets/TreeNameAsker.h"

class FoundPresetsModel;
class ImageManager;

/** The preset browser panel as the tree calls it. */
class PresetTreeOwner
{
public:
    virtual ~PresetTreeOwner() = default;
    /** The tree's selection changed (save mode enables OK only on user folders). */
    virtual void updateOkButton() = 0;

protected:
    PresetTreeOwner() = default;
};

struct LibraryTreeContext
{
    /** The library whose "Presets" folder the user nodes show (the core's). */
    const PresetLibrary& library;
    /** The found-presets list that a selection fills. */
    FoundPresetsModel& foundList;
    /** The core: reads and saves the presets a drop copies. */
    IPresetFileHandler* handler = nullptr;
    PresetTreeOwner* owner = nullptr;
    PresetBrowserAsker& asker;
    TreeNameAsker& names;
    ImageManager* images = nullptr;
    /** The panel's PresetBrowserMode: 0 load, 1 save, 2 edit the program-change list. */
    int mode = 0;
    /** The core's category list (preference "PresetCategories"); edited in place. */
    juce::StringArray* categories = nullptr;
    /** The core's hidden factory presets (preference "DeletedFactoryPresets"). */
    juce::StringArray* deletedFactoryPresets = nullptr;
    /** A host handed over a bank: the tree shows a "Bank" node. */
    bool hasHostBank = false;
};
