/*
 * Gives fixed Windows answers for locating the preferences; defines nothing on other systems.
 */
#include "core/platform/PreferencesPlaces.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_WINDOWS

namespace PreferencesPlaces
{
// A string literal, so callers must not free it.
const char* folderName() { return "Vesker"; }

bool allUsersFirst() { return true; }
} // namespace PreferencesPlaces

#endif
