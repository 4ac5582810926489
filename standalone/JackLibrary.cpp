/*
 * Fills a table of libjack's functions at run time and reads port names through it. The first call
 * of get() does the loading and later calls return the same result, so callers test that one
 * pointer for null and may then use each entry without a check.
 */
#include "standalone/JackLibrary.h"

#if JUCE_LINUX
 #include "standalone/ThreadStart.h"

 #include <dlfcn.h>
 #include <jack/thread.h>

namespace
{
template <typename Fn>
bool bind (void* handle, Fn& fn, const char* name)
{
    // Fn is deduced from the table's field, so the cast takes the type declared there.
    fn = reinterpret_cast<Fn> (dlsym (handle, name));
    return fn != nullptr;
}

// The chain of binds stops at the first missing symbol, and get() then discards the half-filled
// table.
bool load (JackLibrary& lib)
{
    void* handle = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
        handle = dlopen ("libjack.so", RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
        return false;

    // libjack's threads are started by a creator that waits for them to run (ThreadStart.h).
    // Optional: a library without the call starts them itself.
    using SetThreadCreator = void (*) (jack_thread_creator_t);
    // Set during loading, before get() hands out the table through which a client could be opened.
    if (auto setThreadCreator = reinterpret_cast<SetThreadCreator> (dlsym (handle, "jack_set_thread_creator")))
        setThreadCreator (startJackThread);

    // Kept loaded for the rest of the process: its threads may outlive any one device.
    return bind (handle, lib.client_open, "jack_client_open")
        && bind (handle, lib.client_close, "jack_client_close")
        && bind (handle, lib.activate, "jack_activate")
        && bind (handle, lib.deactivate, "jack_deactivate")
        && bind (handle, lib.get_buffer_size, "jack_get_buffer_size")
        && bind (handle, lib.get_sample_rate, "jack_get_sample_rate")
        && bind (handle, lib.on_shutdown, "jack_on_shutdown")
        && bind (handle, lib.on_info_shutdown, "jack_on_info_shutdown")
        && bind (handle, lib.set_process_callback, "jack_set_process_callback")
        && bind (handle, lib.set_port_connect_callback, "jack_set_port_connect_callback")
        && bind (handle, lib.set_xrun_callback, "jack_set_xrun_callback")
        && bind (handle, lib.set_error_function, "jack_set_error_function")
        && bind (handle, lib.port_register, "jack_port_register")
        && bind (handle, lib.port_get_buffer, "jack_port_get_buffer")
        && bind (handle, lib.port_name, "jack_port_name")
        && bind (handle, lib.port_connected, "jack_port_connected")
        && bind (handle, lib.port_get_latency_range, "jack_port_get_latency_range")
        && bind (handle, lib.get_ports, "jack_get_ports")
        && bind (handle, lib.connect, "jack_connect")
        && bind (handle, lib.free, "jack_free");
}
} // namespace

const JackLibrary* JackLibrary::get()
{
    // A static local is initialised once, even with several threads calling. Failure is kept too:
    // a library installed later is found only after a restart.
    static const std::unique_ptr<JackLibrary> library = []
    {
        auto lib = std::make_unique<JackLibrary>();
        return load (*lib) ? std::move (lib) : std::unique_ptr<JackLibrary>();
    }();
    return library.get();
}

juce::StringArray JackLibrary::portNames (jack_client_t* client, unsigned long flags) const
{
    juce::StringArray names;
    if (client == nullptr)
        return names;
    // Null patterns filter by neither name nor type, so the flags alone decide. No match gives a
    // null array and an empty list.
    if (const char** ports = get_ports (client, nullptr, nullptr, flags))
    {
        for (auto** p = ports; *p != nullptr; ++p)
            names.add (juce::CharPointer_UTF8 (*p));
        // This is the table's own free, jack_free, not the C function: libjack allocated the
        // array. The names were copied into strings above.
        free (ports);
    }
    return names;
}

#endif
