// A host's callback that follows the plug-in's display notices as VST 2.4 hosts do: on
// audioMasterUpdateDisplay, by the number hosts know it by, it reads the program name again
// (effGetProgramName) for its own display, and counts the notice.

#pragma once

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>
#include <mutex>
#include <string>

namespace tarvo2::testhost
{
class DisplayNotices
{
public:
    /** audioMasterUpdateDisplay as hosts number it. */
    static constexpr VstInt32 kUpdateDisplay = 42;

    static VstIntPtr callback (AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
    {
        if (opcode == audioMasterVersion)
            return 2400;
        if (opcode == kUpdateDisplay && effect != nullptr && effect == followed().load())
        {
            char name[kVstMaxProgNameLen + 1] = {};
            effect->dispatcher (effect, effGetProgramName, 0, 0, name, 0.0f);
            const std::lock_guard<std::mutex> lock (state().lock);
            state().shown = name;
            ++state().notices;
        }
        return 0;
    }

    /** From now on, the notices of this effect (made with callback) are followed, from none. */
    static void follow (AEffect* effect)
    {
        {
            const std::lock_guard<std::mutex> lock (state().lock);
            state().shown.clear();
            state().notices = 0;
        }
        followed() = effect;
    }

    /** The program name the host shows: read at the last notice, empty before the first. */
    static std::string nameShown()
    {
        const std::lock_guard<std::mutex> lock (state().lock);
        return state().shown;
    }

    static int notices()
    {
        const std::lock_guard<std::mutex> lock (state().lock);
        return state().notices;
    }

private:
    struct State
    {
        std::mutex lock;
        std::string shown;
        int notices = 0;
    };

    static State& state()
    {
        static State s;
        return s;
    }

    static std::atomic<AEffect*>& followed()
    {
        static std::atomic<AEffect*> effect { nullptr };
        return effect;
    }
};
} // namespace tarvo2::testhost
