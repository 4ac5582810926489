#include "tests/standalone/jack_probe.h"

#include "standalone/ThreadStart.h"
#include "tests/support/time_scale.h"

#include <jack/thread.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
void discard (const char*) {}
} // namespace

JackProbe::JackProbe (const char* name)
{
    // The tests look for a server by opening a probe again and again while it starts; the JACK
    // library would print each refusal into the test's output, where a failure's own message
    // is then lost among them. What a probe could not do the test says itself. Its threads
    // start as the program's do, once running (a busy machine can delay a new thread longer
    // than the JACK library waits for it).
    static const bool quiet = []
    {
        jack_set_error_function (discard);
        jack_set_info_function (discard);
        jack_set_thread_creator (startJackThread);
        return true;
    }();
    (void) quiet;
    jack_status_t status {};
    client = jack_client_open (name, JackNoStartServer, &status);
    if (client == nullptr)
        return;
    rate = jack_get_sample_rate (client);
    for (int c = 0; c < 2; ++c)
    {
        outs[c] = jack_port_register (client, ("out_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                      JackPortIsOutput, 0);
        ins[c] = jack_port_register (client, ("in_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                     JackPortIsInput, 0);
    }
    jack_set_process_callback (client, process, this);
    if (jack_activate (client) != 0)
    {
        jack_client_close (client);
        client = nullptr;
    }
}

JackProbe::~JackProbe()
{
    if (client != nullptr)
    {
        jack_deactivate (client);
        jack_client_close (client);
    }
}

std::vector<std::string> JackProbe::ports (const char* pattern) const
{
    std::vector<std::string> names;
    if (client == nullptr)
        return names;
    if (const char** found = jack_get_ports (client, pattern, nullptr, 0))
    {
        for (int i = 0; found[i] != nullptr; ++i)
            names.emplace_back (found[i]);
        jack_free (found);
    }
    return names;
}

bool JackProbe::connectTo (const std::string& program)
{
    bool ok = client != nullptr;
    for (int c = 0; ok && c < 2; ++c)
    {
        const auto n = std::to_string (c + 1);
        ok = jack_connect (client, jack_port_name (outs[c]), (program + ":in_" + n).c_str()) == 0
             && jack_connect (client, (program + ":out_" + n).c_str(), jack_port_name (ins[c])) == 0;
    }
    return ok;
}

float JackProbe::tone (long i) const noexcept
{
    return level * (float) std::sin (2.0 * M_PI * frequency * (double) i / rate);
}

void JackProbe::play (double f, float l, double seconds)
{
    running = false;
    frequency = f;
    level = l;
    recording.assign ((size_t) (seconds * rate), 0.0f);
    played = 0;
    recorded = 0;
    running = true;
}

int JackProbe::process (jack_nframes_t n, void* arg)
{
    auto& self = *static_cast<JackProbe*> (arg);
    float* out[2] = { static_cast<float*> (jack_port_get_buffer (self.outs[0], n)),
                      static_cast<float*> (jack_port_get_buffer (self.outs[1], n)) };
    const auto* in = static_cast<const float*> (jack_port_get_buffer (self.ins[0], n));
    const bool on = self.running.load();
    long p = self.played.load();
    long r = self.recorded.load();
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        const float s = on ? self.tone (p + (long) i) : 0.0f;
        out[0][i] = s;
        out[1][i] = s;
        if (on && r < (long) self.recording.size())
            self.recording[(size_t) r++] = in[i];
    }
    if (on)
    {
        self.played = p + (long) n;
        self.recorded = r;
    }
    return 0;
}

std::unique_ptr<JackProbe> openProbe (const char* name, int boundMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (tarvo2::test::scaledMs (boundMs));
    auto probe = std::make_unique<JackProbe> (name);
    while (! probe->isOpen() && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50)); // the step between two tries, inside the wait
        probe = std::make_unique<JackProbe> (name);
    }
    return probe;
}
