// Start-up time against the size of the preferences file: a whole core made (its preferences
// read, its set-up run, the start-up program loaded) and destroyed (the preferences written),
// with a file of many keys, and with many hidden factory presets; also the file's reading and
// writing alone.
//   tarvo2_preferences_bench [sizes...]   (default: 0 30000 65000 extra keys)
// Figures are seconds of the thread's processor time of one run each (and the wall time of a
// core's life); HOME is a temporary folder.

#include "core/PluginCore.h"
#include "core/Preferences.h"
#include "core/PreferencesFile.h"
#include "core/PreferencesText.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** Seconds of this thread's processor time (on a busy machine wall time mostly measures the
    other processes); the wall time is added in the row's last column. */
double secondsFor (const std::function<void()>& f, double* wall = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadCpuSeconds();
    f();
    if (wall != nullptr)
        *wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    return threadCpuSeconds() - cpu;
}

/** A preferences file of this version with extra keys "Key0".. and the given values. */
void writeFile (const juce::File& file, const juce::File& library, int extraKeys, const juce::String& deleted)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
        << "  <VALUE name=\"Version\" val=\"2.2.3\"/>\n"
        << "  <VALUE name=\"LibraryRoot\" val=\"" << library.getFullPathName() << "\"/>\n";
    if (deleted.isNotEmpty())
        out << "  <VALUE name=\"DeletedFactoryPresets\" val=\"" << deleted << "\"/>\n";
    for (int i = 0; i < extraKeys; ++i)
        out << "  <VALUE name=\"Key" << i << "\" val=\"value " << i << "\"/>\n";
    out << "</PROPERTIES>\n";
    file.getParentDirectory().createDirectory();
    file.replaceWithData (out.getData(), out.getDataSize());
}

struct Home
{
    Home()
    {
        char pattern[] = "/tmp/tarvo2_prefbench_XXXXXX";
        if (const char* made = mkdtemp (pattern))
        {
            dir = juce::File (juce::String (made));
            setenv ("HOME", made, 1);
        }
        SharedPreferencesFile::setLocations ({ dir.getChildFile ("plugin"), dir.getChildFile (".Vesker/Tarvo2.xml"),
                                               dir.getChildFile ("all/.Vesker/Tarvo2.xml") });
        dir.getChildFile ("lib").createDirectory();
    }
    ~Home() { dir.deleteRecursively(); }

    juce::File prefs() const { return dir.getChildFile (".Vesker/Tarvo2.xml"); }
    juce::File dir;
};

void row (const Home& home, const char* label, int keys, const juce::String& deleted)
{
    writeFile (home.prefs(), home.dir.getChildFile ("lib"), keys, deleted);
    juce::MemoryBlock bytes;
    home.prefs().loadFileAsData (bytes);
    const double text = secondsFor ([&] { PreferencesText::read (bytes.getData(), bytes.getSize()); });
    const double file = secondsFor ([&] { PreferencesFile f (home.prefs(), -1); });
    std::unique_ptr<PluginCore> c;
    double wall = 0.0;
    const double made = secondsFor ([&] { c = std::make_unique<PluginCore>(); }, &wall);
    const double destroyed = secondsFor ([&] { c.reset(); }, &wall);
    std::printf ("%-30s %6d keys: text read %6.3f s, file read %6.3f s, core made %6.3f s, destroyed %6.3f s"
                 " (wall, made and destroyed: %6.3f s)\n",
                 label, keys, text, file, made, destroyed, wall);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Home home;

    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back (std::atoi (argv[i]));
    if (sizes.empty())
        sizes = { 0, 30000, 65000 };

    for (int n : sizes)
        row (home, "keys", n, {});

    juce::StringArray hidden;
    for (int i = 0; i < 60000; ++i)
        hidden.add ("[Fact]/" + juce::String (i % 72 + 1) + (i < 72 ? "" : "/" + juce::String (i)));
    row (home, "60,000 hidden factory presets", 0, hidden.joinIntoString (","));
    return 0;
}
