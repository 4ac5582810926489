#pragma once
/*  DelayLineReader: reads a circular float buffer at a fractional position with the four-point
    Catmull-Rom (third-order Hermite) interpolator. A small value type that owns neither buffer:
    the delay units read their mono line with it and a pitch shifter can read a stereo pair.

        DelayLineReader r;
        r.init (length, left, right);          // right may be nullptr for a mono line
        float y = r.readWrapped (position);     // indices modulo length
        r.readStereoWrapped (position, &l, &r); // same i and t on both buffers
        float z = r.readClamped (position);     // samples outside [0, length) count as 0
        r.readWrappedRun (positions, out, n);   // readWrapped at each of n positions

    At an integer position k the result is buffer[k] exactly; between k and k + 1 the curve uses
    buffer[k - 1] to buffer[k + 2]. Positions in [0, length - 2) take the fast path without bound
    tests. Any other finite position is handled too: the wrapped forms reduce it modulo the length,
    the clamped forms read zeros outside the buffer. A non-finite position reads position 0 (wrapped)
    or gives 0 (clamped). A reader without a buffer (length < 1 or a null buffer) reads 0.
    All reads are noexcept, allocation-free and safe on the audio thread.
*/

#include <cmath>
#include <cstdint>

class DelayLineReader
{
public:
    void init (int32_t newLength, float* newLeft, float* newRight) noexcept
    {
        length = newLength;
        fastLimit = newLength - 2;
        left = newLeft;
        right = newRight;
    }

    int32_t getLength() const noexcept { return length; }
    float* getLeft() const noexcept { return left; }
    float* getRight() const noexcept { return right; }
    bool isValid() const noexcept { return length > 0 && left != nullptr; }

    /** The Catmull-Rom curve through y0 (t = 0) and y1 (t = 1), in the engine's evaluation order. */
    static float interpolate (float ym1, float y0, float y1, float y2, float t) noexcept
    {
        const float c1 = 0.5f * (y1 - ym1);
        const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
        return ((ym1 - y0 + c1 - c3 + c3 * t) * t + c1) * t + y0;
    }

    float readWrapped (float position) const noexcept
    {
        if (! isValid())
            return 0.0f;
        position = wrapPosition (position);
        const int32_t i = (int32_t) position;
        const float t = position - (float) i;
        return readWrappedAt (left, i, t);
    }

    /** readWrapped at each of n positions, the same values; four at a time where four positions
        have consecutive indices inside the line. */
    void readWrappedRun (const float* positions, float* out, int n) const noexcept;

    void readStereoWrapped (float position, float* outLeft, float* outRight) const noexcept
    {
        if (! isValid())
        {
            *outLeft = *outRight = 0.0f;
            return;
        }
        position = wrapPosition (position);
        const int32_t i = (int32_t) position;
        const float t = position - (float) i;
        *outLeft = readWrappedAt (left, i, t);
        *outRight = right != nullptr ? readWrappedAt (right, i, t) : *outLeft;
    }

    float readClamped (float position) const noexcept
    {
        int32_t i;
        float t;
        if (! clampedIndex (position, i, t))
            return 0.0f;
        return readClampedAt (left, i, t);
    }

    void readStereoClamped (float position, float* outLeft, float* outRight) const noexcept
    {
        int32_t i;
        float t;
        if (! clampedIndex (position, i, t))
        {
            *outLeft = *outRight = 0.0f;
            return;
        }
        *outLeft = readClampedAt (left, i, t);
        *outRight = right != nullptr ? readClampedAt (right, i, t) : *outLeft;
    }

private:
    /** Brings a position into [0, length); exact for finite values. */
    float wrapPosition (float position) const noexcept
    {
        if (position >= 0.0f && position < (float) length)
            return position;
        return wrapOutside (position);
    }

    /** wrapPosition for a position outside the range; out of line, so the reads stay small. */
    float wrapOutside (float position) const noexcept;

    int32_t wrapIndex (int32_t k) const noexcept
    {
        if (k >= 0 && k < length)
            return k;
        k %= length;
        return k < 0 ? k + length : k;
    }

    float readWrappedAt (const float* b, int32_t i, float t) const noexcept
    {
        float y0, y1, y2;
        if (i < fastLimit)
        {
            y0 = b[i];
            y1 = b[i + 1];
            y2 = b[i + 2];
        }
        else
        {
            y0 = b[wrapIndex (i)];
            y1 = b[wrapIndex (i + 1)];
            y2 = b[wrapIndex (i + 2)];
        }
        const float ym1 = i >= 1 ? b[i - 1] : b[wrapIndex (i - 1)];
        return interpolate (ym1, y0, y1, y2, t);
    }

    /** Floor index and fraction, or false when every tap lies outside the buffer. */
    bool clampedIndex (float position, int32_t& i, float& t) const noexcept
    {
        if (! isValid() || ! (position > -3.0f && position < (float) length + 2.0f))
            return false;
        const float f = std::floor (position);
        i = (int32_t) f;
        t = position - f;
        return true;
    }

    float readClampedAt (const float* b, int32_t i, float t) const noexcept
    {
        float y0, y1, y2;
        if (i >= 0 && i < fastLimit)
        {
            y0 = b[i];
            y1 = b[i + 1];
            y2 = b[i + 2];
        }
        else
        {
            y0 = tap (b, i);
            y1 = tap (b, i + 1);
            y2 = tap (b, i + 2);
        }
        const float ym1 = tap (b, i - 1);
        return interpolate (ym1, y0, y1, y2, t);
    }

    float tap (const float* b, int32_t k) const noexcept { return k >= 0 && k < length ? b[k] : 0.0f; }

    int32_t length = 0;
    int32_t fastLimit = -2;
    float* left = nullptr;
    float* right = nullptr;
};
