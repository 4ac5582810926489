// Entry point of the standalone program. JUCE's standalone format target compiles the main
// function; with JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP it asks this function for the
// application instead of building JUCE's generic one.

#include "standalone/AppClass.h"

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return createApplication(); }
