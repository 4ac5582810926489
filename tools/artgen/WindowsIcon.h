#pragma once
// The Windows icon file (icon resource 101 of the Windows plug-in and program): the program's
// window icon (standalone/WindowIcon) at the sizes Windows asks for, in the .ico format.

#include <juce_core/juce_core.h>

namespace WindowsIcon
{
/** Where the generator writes the icon, below the repository root. */
inline constexpr const char* kPath = "resources/windows/Tarvo2.ico";

/** The sizes in the file: small and large icons at 100 % to 200 % display scaling, and the
    256-pixel image of Explorer's large views. */
inline constexpr int kSizes[] = { 16, 24, 32, 48, 64, 256 };

/** From this size on an image is stored as a PNG file, as Windows expects for 256 pixels (its
    directory entry then gives 0 for the width and height); smaller ones as bitmaps. */
inline constexpr int kFirstPngSize = 256;

/** The .ico bytes: per size a 32-bit BGRA bitmap with its mask, or a PNG from kFirstPngSize on;
    the same bytes on every run. */
juce::MemoryBlock encode();
} // namespace WindowsIcon
