/*
 * Stands in for sound hardware behind JUCE's device interfaces, so that an AudioDeviceManager can
 * list, open and switch devices with no card present. The type creates a device by name, open
 * stores the requested setup, and start attaches the callback. No thread drives the audio: a block
 * is processed only when a test calls render, which uses the channels and block size that open
 * stored. A lock shared by start, stop and render keeps the callback from being detached in the
 * middle of a block.
 */
#pragma once
// An audio device type for tests: devices with eight inputs and eight outputs ("In 1".."In 8",
// "Out 1".."Out 8"), 44100 or 48000 Hz, 256 or 512 samples; a device named "Broken" fails to
// open. The test renders blocks itself with FakeDevice::render.

#include <juce_audio_devices/juce_audio_devices.h>

#include <optional>
#include <vector>

class FakeDevice final : public juce::AudioIODevice
{
public:
    FakeDevice (const juce::String& name, const juce::String& typeName, int numIns = 8, int numOuts = 8)
        : juce::AudioIODevice (name, typeName), ins (numIns), outs (numOuts)
    {
    }

    ~FakeDevice() override { close(); }

    // Numbers from 1, so n = 2 with "In " gives "In 1" and "In 2". With n = 0 the list is empty,
    // which getIndexOfDevice reads as a missing side.
    static juce::StringArray names (const char* prefix, int n)
    {
        juce::StringArray result;
        for (int i = 1; i <= n; ++i)
            result.add (juce::String (prefix) + juce::String (i));
        return result;
    }

    juce::StringArray getOutputChannelNames() override { return names ("Out ", outs); }
    juce::StringArray getInputChannelNames() override { return names ("In ", ins); }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int block) override
    {
        // A non-empty return means failure to JUCE. It comes before any field changes, so a
        // refused open leaves isOpenNow as it was.
        if (getName() == "Broken")
            return "the device is busy";
        activeIns = inputs;
        // Clears the 256 bits from the first channel the device lacks: with 8 inputs, a request
        // for bits 0, 1 and 9 keeps 0 and 1. With 0 inputs nothing stays active.
        activeIns.setRange (ins, 256, false);
        activeOuts = outputs;
        activeOuts.setRange (outs, 256, false);
        // A rate or block size of zero or less selects the default; other values are taken as
        // given, without a check against the available lists.
        sampleRate = rate > 0.0 ? rate : 44100.0;
        blockSize = block > 0 ? block : 512;
        isOpenNow = true;
        return {};
    }

    void close() override
    {
        stop();
        isOpenNow = false;
    }

    bool isOpen() override { return isOpenNow; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        // Runs before the callback is published, so render cannot hand a block to a callback that
        // has not been prepared.
        if (cb != nullptr)
            cb->audioDeviceAboutToStart (this);
        const juce::ScopedLock sl (lock);
        callback = cb;
    }

    void stop() override
    {
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock sl (lock);
            // The callback is detached under the lock but told outside it. Once the lock is
            // released no block is still running in it, and a second stop finds null and notifies
            // nobody.
            old = callback;
            callback = nullptr;
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Runs one block through the callback: input channels get `input`, outputs come back. */
    void render (const std::vector<float>& input, std::vector<float>& output)
    {
        const int n = blockSize;
        const int numIn = activeIns.countNumberOfSetBits();
        const int numOut = activeOuts.countNumberOfSetBits();
        // At least one channel is allocated even when none is active, so the buffers are never
        // empty; the callback still gets the true counts.
        juce::AudioBuffer<float> in (juce::jmax (1, numIn), n), out (juce::jmax (1, numOut), n);
        in.clear();
        out.clear();
        // Active channels are packed: with bits 4 and 5 set, they are channels 0 and 1 here. Each
        // gets the same input, padded with zeros or cut to the block.
        for (int c = 0; c < numIn; ++c)
            for (int i = 0; i < n; ++i)
                in.setSample (c, i, i < (int) input.size() ? input[(size_t) i] : 0.0f);
        const juce::ScopedLock sl (lock);
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), numIn,
                                                        out.getArrayOfWritePointers(), numOut, n, {});
        // Only the first active output is returned, always one block long; it is silence without a
        // callback or an active output.
        output.assign ((size_t) n, 0.0f);
        if (numOut > 0)
            for (int i = 0; i < n; ++i)
                output[(size_t) i] = out.getSample (0, i);
    }

private:
    const int ins, outs;
    juce::BigInteger activeIns, activeOuts;
    double sampleRate = 44100.0;
    int blockSize = 512;
    bool isOpenNow = false;
    juce::CriticalSection lock;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (juce::StringArray deviceNames = { "Fake Card", "Second Card" },
                             const juce::String& typeName = "Fake")
        : juce::AudioIODeviceType (typeName), devices (std::move (deviceNames))
    {
    }

    /** A list as it was read at the last scan, as real types keep it: names set with
        setDevicesForNextScan appear only after the next scanForDevices. */
    void scanForDevices() override
    {
        if (rescanned)
            devices = *rescanned;
        // Clearing the pending list makes later scans keep the current names until new ones are
        // set.
        rescanned.reset();
    }
    void setDevicesForNextScan (juce::StringArray names) { rescanned = std::move (names); }
    juce::StringArray getDeviceNames (bool) const override { return devices; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        auto* fake = dynamic_cast<FakeDevice*> (device);
        // A device opened for output only has no input names, so it has no index on the input
        // side.
        if (fake == nullptr || (asInput ? fake->getInputChannelNames() : fake->getOutputChannelNames()).isEmpty())
            return -1;
        return devices.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // One device serves both sides and the output name wins; a differing input name only
        // switches the 8 inputs on. The caller owns the result.
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        if (! devices.contains (name))
            return nullptr;
        return new FakeDevice (name, getTypeName(), inputName.isNotEmpty() ? 8 : 0, outputName.isNotEmpty() ? 8 : 0);
    }

    juce::StringArray devices;
    std::optional<juce::StringArray> rescanned;
};
