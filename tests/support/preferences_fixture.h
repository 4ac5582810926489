#pragma once
// A preferences file as a user's would be: this version, the library root and any keys.

#include "core/Preferences.h"

#include <juce_core/juce_core.h>

/** Points the shared preferences file at folders below dir, as a test's own home: the plug-in
    folder "plug", the per-user file "user/Tarvo2.xml" and the all-users file "all/Tarvo2.xml".
    SharedPreferencesFile::resetLocations puts the real ones back. */
inline SharedPreferencesFile::Locations usePreferencesBelow (const juce::File& dir)
{
    SharedPreferencesFile::Locations l;
    l.pluginFolder = dir.getChildFile ("plug");
    l.perUserFile = dir.getChildFile ("user/Tarvo2.xml");
    l.allUsersFile = dir.getChildFile ("all/Tarvo2.xml");
    SharedPreferencesFile::setLocations (l);
    return l;
}

/** Writes the preferences file (its folder made) naming the library root and the keys; false
    when it cannot be written. */
inline bool writePreferencesFile (const juce::File& file, const juce::File& libraryRoot,
                                  const juce::StringPairArray& keys)
{
    juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                      "<VALUE name=\"Version\" val=\"2.2.3\"/>\n<VALUE name=\"LibraryRoot\" val=\""
                      + libraryRoot.getFullPathName() + "\"/>\n");
    for (auto& k : keys.getAllKeys())
        xml += "<VALUE name=\"" + k + "\" val=\"" + keys[k] + "\"/>\n";
    xml += "</PROPERTIES>\n";
    file.getParentDirectory().createDirectory();
    return file.replaceWithText (xml);
}
