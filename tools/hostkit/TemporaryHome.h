// A home folder of the host's own (Linux): the plug-in reads and writes its preferences and
// library under HOME, which then stay out of the user's.

#pragma once

#include <string>

namespace tarvo2::hostkit
{
/** Makes a fresh folder /tmp/<prefix>XXXXXX and sets HOME to it; its path, empty when it could
    not be made (HOME is then left alone). */
std::string makeTemporaryHome (const std::string& prefix);

/** Removes a folder made by makeTemporaryHome with all it holds; an empty path does nothing.
    False when it could not be removed. */
bool removeTemporaryHome (const std::string& path);
} // namespace tarvo2::hostkit
