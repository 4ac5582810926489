/*
 * Holds one atomic flag for the whole process, so reading it needs no lock.
 */
#include "editor/toolkit/TextEntry.h"

#include <atomic>

namespace
{
std::atomic<bool> textEntryActive { false };
}

void setTextEntryActive (bool active) noexcept
{
    textEntryActive.store (active);
}

bool isTextEntryActive() noexcept
{
    return textEntryActive.load();
}
