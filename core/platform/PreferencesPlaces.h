#pragma once
// Where the preferences file lives on each system. JUCE's PropertiesFile puts a folder of this
// name in the user's settings folder and in the all-users one: on Linux "~/.Vesker" and
// "/var/.Vesker", the user's file taken first (PreferencesPlacesPosix.cpp); on Windows "Vesker"
// in the user's and in the common application data folder, an existing, writable all-users
// file taken first, as settings there are shared by all users (PreferencesPlacesWindows.cpp).

namespace PreferencesPlaces
{
/** The settings folder's name inside the user's and the all-users' settings folders. */
const char* folderName();

/** Whether an existing, writable all-users file is taken before the per-user one. */
bool allUsersFirst();
} // namespace PreferencesPlaces
