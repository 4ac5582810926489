// A window without a window manager makes JUCE raise a few harmless X errors; the program
// itself installs JUCE's handler, a test executable has to install one of its own.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }

struct IgnoreXErrors final : public ::testing::Environment
{
    void SetUp() override { XSetErrorHandler (ignoreXError); }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new IgnoreXErrors());
} // namespace
