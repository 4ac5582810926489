#include "engine/module/mox_delaylinereader.h"

float DelayLineReader::wrapOutside (float position) const noexcept
{
    const float len = (float) length;
    // within one length of the range: what fmod would give, without the division (the
    // subtraction is exact there; the addition is the one the fmod path does too)
    if (position >= len && position < len + len)
        return position - len;
    if (position < 0.0f && position > -len)
    {
        position += len;
        return position < len ? position : 0.0f;
    }
    if (! std::isfinite (position))
        return 0.0f;
    position = std::fmod (position, len); // exact
    if (position < 0.0f)
        position += len;
    return position < len ? position : 0.0f;
}
