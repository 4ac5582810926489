#pragma once
// The part of the pitch shifter's lines left from before a reset, which reads as zero.

/** Indices [lo, hi) of the lines that hold samples from before the last reset: they read as
    zero until they are cleared or written. Empty (hi 0) when there are none. */
struct StaleRange
{
    int lo = 0, hi = 0;
    bool any() const noexcept { return hi > 0; }
    bool contains (int i) const noexcept { return i >= lo && i < hi; }
};
