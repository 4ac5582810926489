#pragma once
// Where the preset browser panel puts its controls, from the panel's size alone. The tree and
// the found list share what the info column (265 pixels on the right) leaves.

#include <juce_graphics/juce_graphics.h>

struct PresetPanelLayout
{
    using Box = juce::Rectangle<int>;

    Box tree, foundList, search, searchButton, name, author, notes, tags, ok, cancel;
    /** The program-change list's controls (edit mode). */
    Box programList, addToList, newList, infoToggle;
    /** The tree's width, which is also where the list starts (at columnWidth + 14). */
    int columnWidth = 0;

    /** The layout of a panel w pixels wide and h high. */
    static PresetPanelLayout of (int w, int h)
    {
        PresetPanelLayout l;
        const int t = (w - 265) / 2; // integer division truncates towards zero
        l.columnWidth = t;
        l.tree = { 10, 30, t, h - 64 };
        l.foundList = { t + 14, 30, w - 265 - t, h - 64 };
        l.search = { w - 190, 9, 175, 20 };
        l.searchButton = { 157, 3, 14, 15 }; // inside the search field
        l.name = { w - 190, 60, 175, 20 };
        l.author = { w - 190, 85, 175, 20 };
        l.notes = { w - 190, 110, 175, 120 };
        l.tags = { w - 190, 235, 175, 72 };
        l.ok = { w - 149, h - 29, 70, 20 };
        l.cancel = { w - 76, h - 29, 70, 20 };
        l.programList = { w - 235, 60, 220, h - 125 };
        l.addToList = { w - 235, h - 60, 32, 20 };
        l.newList = { w - 77, h - 60, 62, 20 };
        l.infoToggle = { w - 76, 32, 70, 20 };
        return l;
    }
};
