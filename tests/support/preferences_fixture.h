#pragma once
// A preferences file as a user's would be: this version, the library root and any keys.

#include <juce_core/juce_core.h>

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
