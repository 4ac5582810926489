#pragma once
// The Windows icon file (icon resource 101 of the Windows plug-in and program): the program's
// window icon (standalone/WindowIcon) at the sizes Windows asks for, in the .ico format.

#include <juce_core/juce_core.h>

namespace WindowsIcon
{
/** Where the generator writes the icon, below the repository root. */
inline constexpr const char* kPath = "resources/windows/Tarvo2.ico";

/** The sizes in the file: small and large icons at 100 % to 200 % display scaling. */
inline constexpr int kSizes[] = { 16, 24, 32, 48, 64 };

/** The .ico bytes: one 32-bit BGRA image with its mask per size; the same bytes on every run. */
juce::MemoryBlock encode();
} // namespace WindowsIcon
