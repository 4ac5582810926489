#pragma once
// What the core tells the standalone program's window, which is also its play head.

class IStandalonePlayHead
{
public:
    virtual ~IStandalonePlayHead() = default;
    /** The window's transport position in quarter notes. */
    virtual void setPosition (double quarterNotes) = 0;
    virtual void setTempo (float beatsPerMinute) = 0;
};
