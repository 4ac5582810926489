#pragma once
// What the core tells the standalone program's window, which is also its play head.

class IStandalonePlayHead
{
public:
    virtual ~IStandalonePlayHead() = default;
    /** The window's tempo in beats per minute. Message thread (through ITransport::setTempo). */
    virtual void setTempo (float beatsPerMinute) = 0;
    /** The window's transport position in quarter notes. Audio thread. */
    virtual void setPosition (double quarterNotes) = 0;
    /** The window's playing flag. */
    virtual void setPlaying (bool playing) = 0;
};
