#pragma once
// A meter with a clip light. The ClearClip UI event works on widgets of this kind only.

class IClipIndicator
{
public:
    virtual ~IClipIndicator() = default;
    /** Turns the clip light off. */
    virtual void clearClip() = 0;

protected:
    IClipIndicator() = default;
};
