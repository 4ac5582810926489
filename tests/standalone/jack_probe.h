#pragma once
// A small JACK client for the program tests: plays a sine into the program's inputs and
// records what comes back from its outputs.

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class JackProbe
{
public:
    /** Opens the client on the running server (never starts one); check isOpen. */
    explicit JackProbe (const char* name = "tone_probe");
    ~JackProbe();

    bool isOpen() const noexcept { return client != nullptr; }
    double sampleRate() const noexcept { return rate; }
    /** Every port name of the server matching the pattern. */
    std::vector<std::string> ports (const char* pattern) const;
    /** Wires the probe to the program's two inputs and two outputs; false on failure. */
    bool connectTo (const std::string& program);
    /** Starts the tone (frequency in Hz, peak level) and records `seconds` of the left return. */
    void play (double frequency, float level, double seconds);
    /** Whether the recording is full. */
    bool isDone() const noexcept { return recorded.load() >= (long) recording.size(); }
    const std::vector<float>& getRecording() const noexcept { return recording; }

    /** The tone the probe plays, sample i. */
    float tone (long i) const noexcept;

private:
    static int process (jack_nframes_t n, void* self);

    jack_client_t* client = nullptr;
    jack_port_t* outs[2] {};
    jack_port_t* ins[2] {};
    double rate = 0.0;
    double frequency = 440.0;
    float level = 0.0f;
    std::vector<float> recording;
    std::atomic<long> played { 0 };
    std::atomic<long> recorded { 0 };
    std::atomic<bool> running { false };
};

/** A probe opened on the running server, opened again while it fails, for at most boundMs on a
    quiet machine (times the machine's time scale): a server on a busy machine can be too slow
    to take a client in at the first try. Check isOpen. */
std::unique_ptr<JackProbe> openProbe (const char* name = "tone_probe", int boundMs = 10000);
