#pragma once
// The JACK client library, loaded when the program first looks for JACK, so that the program
// starts and plays through ALSA on a machine without it. Only the calls the program's JACK
// device makes; null where the library could not be loaded.

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <jack/jack.h>

struct JackLibrary
{
    jack_client_t* (*client_open) (const char*, jack_options_t, jack_status_t*, ...) = nullptr;
    int (*client_close) (jack_client_t*) = nullptr;
    int (*activate) (jack_client_t*) = nullptr;
    int (*deactivate) (jack_client_t*) = nullptr;
    jack_nframes_t (*get_buffer_size) (jack_client_t*) = nullptr;
    jack_nframes_t (*get_sample_rate) (jack_client_t*) = nullptr;
    void (*on_shutdown) (jack_client_t*, JackShutdownCallback, void*) = nullptr;
    void (*on_info_shutdown) (jack_client_t*, JackInfoShutdownCallback, void*) = nullptr;
    int (*set_process_callback) (jack_client_t*, JackProcessCallback, void*) = nullptr;
    int (*set_port_connect_callback) (jack_client_t*, JackPortConnectCallback, void*) = nullptr;
    int (*set_xrun_callback) (jack_client_t*, JackXRunCallback, void*) = nullptr;
    void (*set_error_function) (void (*) (const char*)) = nullptr;
    jack_port_t* (*port_register) (jack_client_t*, const char*, const char*, unsigned long, unsigned long) = nullptr;
    void* (*port_get_buffer) (jack_port_t*, jack_nframes_t) = nullptr;
    const char* (*port_name) (const jack_port_t*) = nullptr;
    int (*port_connected) (const jack_port_t*) = nullptr;
    void (*port_get_latency_range) (jack_port_t*, jack_latency_callback_mode_t, jack_latency_range_t*) = nullptr;
    const char** (*get_ports) (jack_client_t*, const char*, const char*, unsigned long) = nullptr;
    int (*connect) (jack_client_t*, const char*, const char*) = nullptr;
    void (*free) (void*) = nullptr;

    /** The library, loaded on the first call; null when it is not installed or lacks a call. */
    static const JackLibrary* get();

    /** The names of the ports with the given flags (JackPortIsInput, JackPortIsOutput), in
        the server's order. */
    juce::StringArray portNames (jack_client_t* client, unsigned long flags) const;
};

#endif
