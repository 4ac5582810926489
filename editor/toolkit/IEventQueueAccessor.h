#pragma once
// How code outside the editor reaches its UI event queue: the core casts its active editor to
// this interface and posts there.

class UIEventQueue;

class IEventQueueAccessor
{
public:
    virtual ~IEventQueueAccessor() = default;
    /** The editor's queue; it lives as long as the editor. */
    virtual UIEventQueue* getEventQueue() = 0;

protected:
    IEventQueueAccessor() = default;
};
