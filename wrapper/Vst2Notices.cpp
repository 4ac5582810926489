/*
 * Holds notices for the host until deliver hands them over: parameter notices in a ring of
 * sequence-numbered cells, display and latency changes as two flags. Writers on different threads
 * claim cells by advancing the write position, and the one thread holding the delivering flag
 * reads them back in claim order.
 */
#include "wrapper/Vst2Notices.h"

Vst2Notices::Vst2Notices() noexcept
{
    // A sequence equal to a position means free for that writer, position + 1 filled for that
    // reader: cell 0 goes 0, 1, then 1024 for the next lap.
    for (std::size_t i = 0; i < kCells; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

bool Vst2Notices::isNotice (VstInt32 opcode) noexcept
{
    return opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit
        || opcode == audioMasterUpdateDisplay || opcode == audioMasterIOChanged;
}

void Vst2Notices::add (VstInt32 opcode, VstInt32 index, float value) noexcept
{
    if (opcode == audioMasterUpdateDisplay)
    {
        // Repeats before a delivery merge into one; index and value are not kept.
        displayChanged.store (true);
        return;
    }
    if (opcode == audioMasterIOChanged)
    {
        ioChanged.store (true);
        return;
    }
    auto position = writePosition.load (std::memory_order_relaxed);
    for (;;)
    {
        auto& cell = cells[position % kCells];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        // Signed, so a full ring gives a negative: at position 1024 with cell 0 still unread at 1,
        // lead is -1023.
        const auto lead = static_cast<std::ptrdiff_t> (sequence - position);
        if (lead == 0)
        {
            // Winning makes the cell this thread's alone until the release store below; losing
            // reloads position for another try.
            if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.notice = Notice { opcode, index, value };
                cell.sequence.store (position + 1, std::memory_order_release);
                return;
            }
        }
        else if (lead < 0)
        {
            return; // full
        }
        else
        {
            position = writePosition.load (std::memory_order_relaxed);
        }
    }
}

bool Vst2Notices::pop (Notice& n) noexcept
{
    // One reader at a time: the one that holds the delivering flag.
    const auto position = readPosition.load (std::memory_order_relaxed);
    auto& cell = cells[position % kCells];
    // A cell claimed but not yet published stops the reader, even when later ones are filled,
    // which keeps the order.
    if (cell.sequence.load (std::memory_order_acquire) != position + 1)
        return false;
    n = cell.notice;
    readPosition.store (position + 1, std::memory_order_relaxed);
    cell.sequence.store (position + kCells, std::memory_order_release);
    return true;
}

bool Vst2Notices::waiting (bool withDisplay) const noexcept
{
    // Read without the delivering flag, so only a hint; pop checks again.
    const auto position = readPosition.load (std::memory_order_relaxed);
    if (cells[position % kCells].sequence.load (std::memory_order_acquire) == position + 1)
        return true;
    return withDisplay && (displayChanged.load (std::memory_order_relaxed) || ioChanged.load (std::memory_order_relaxed));
}

void Vst2Notices::clear() noexcept
{
    displayChanged = false;
    ioChanged = false;
    // A thread delivering meanwhile drops the rest itself: its instance no longer takes them.
    if (delivering.exchange (true, std::memory_order_acquire))
        return;
    // pop allows one reader, so the flag stays held throughout.
    dropAll();
    delivering.store (false, std::memory_order_release);
}

void Vst2Notices::dropAll() noexcept
{
    Notice dropped;
    while (pop (dropped))
    {
    }
}
