#include "editor/toolkit/WindowStacking.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if ! (JUCE_LINUX || JUCE_BSD)

namespace WindowStacking
{
// JUCE's own restacking puts each modal window behind the one opened after it here.
void restackModalWindows() {}
} // namespace WindowStacking

#endif
