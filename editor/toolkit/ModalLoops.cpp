#include "editor/toolkit/ModalLoops.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace ModalLoops
{
namespace
{
thread_local int depth = 0;
std::atomic<Unwound> unwoundHandler { nullptr };
} // namespace

Running::Running() noexcept { ++depth; }

Running::~Running()
{
    if (--depth == 0)
        if (const auto handler = unwoundHandler.load())
            handler();
}

int show (juce::PopupMenu& menu)
{
    const Running loop;
    return menu.show();
}

bool runningOnThisThread() noexcept { return depth > 0; }

void setUnwoundHandler (Unwound handler) noexcept { unwoundHandler.store (handler); }
} // namespace ModalLoops
