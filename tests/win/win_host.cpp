// A small Windows VST 2.4 host for the Windows builds' tests under Wine (tests/win/run.sh). It
// loads Tarvo2.dll as a Windows host does and checks what a host relies on; each command prints
// one line per check ("ok ..." or "FAILED ...") and, as its last line, "end: <checks> checks,
// <failed> failed" (the runner counts the lines against it: a run cut short lacks it); it exits
// 1 when one failed; a crash prints a "FAILED" line of its own. Its waits for other programs
// are as many times longer as TARVO2_TIME_SCALE says (tests/support/time_scale.h).
//
//   tarvo2_win_host plugin <Tarvo2.dll>               exports, resources, identity, parameters,
//                                                     layouts, the state chunk, audio
//   tarvo2_win_host editor <Tarvo2.dll> <shot.bmp>    opens the editor in a window of its own,
//                                                     captures it from the screen, closes it
//   tarvo2_win_host open-close <Tarvo2.dll>           one instance opened, run and closed (the
//                                                     runner then looks for the files it wrote)
//   tarvo2_win_host program <Tarvo2.dll>              one instance opened and closed; prints
//                                                     the program it started on
//   tarvo2_win_host window <title> <seconds> <what>   waits for a top-level window with that
//                                                     title; <what>: "show" prints its size and
//                                                     place, "icon" checks its icons from inside
//                                                     its program (tests/win/window_probe.cpp),
//                                                     "close" sends it WM_CLOSE as its close box
//                                                     does and times the window's and the
//                                                     program's end
//   tarvo2_win_host icons <exe or dll>                icon group 101: an image per size, 16 to 256
//   tarvo2_win_host modal-close <Tarvo2.dll> <what>   the editor open with a window of the
//                                                     plug-in's up ("browser": the Save Preset
//                                                     browser, which runs a modal loop; "alert":
//                                                     an alert, which runs none), a timer of the
//                                                     host's closes the editor and the instance;
//                                                     nothing of the plug-in is left after
//   tarvo2_win_host instances-close <Tarvo2.dll> <count> editor|instance
//                                                     <count> instances, each with its editor
//                                                     open and an alert up; the host closes the
//                                                     first one's editor or the whole instance:
//                                                     only that instance's alert goes
//
// Paths are taken as the command line's wide text, so folders with non-ASCII names load too.

#include "processor/ParameterTable.h"
#include "tests/support/time_scale.h"
#include "tools/hostkit/HostKit.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
using namespace tarvo2::hostkit;

constexpr int kNumParameters = ParameterIndex::kNumParameters;
constexpr int kBlockSize = 512;

int checks = 0;
int failures = 0;

void check (bool ok, const std::string& what, const std::string& detail = {})
{
    std::printf ("%s %s%s%s\n", ok ? "ok" : "FAILED", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    std::fflush (stdout);
    ++checks;
    failures += ok ? 0 : 1;
}

/** The command's last line and exit status. */
int finish()
{
    std::printf ("end: %d checks, %d failed\n", checks, failures);
    std::fflush (stdout);
    return failures == 0 ? 0 : 1;
}

/** A wait for another program, in milliseconds, as long as it is on this machine. */
DWORD scaledMs (int quietMs) { return (DWORD) tarvo2::test::scaledMs (quietMs); }

/** The ids of this process's threads. */
std::vector<DWORD> threadIds()
{
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    THREADENTRY32 entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First (snapshot, &entry); more; more = Thread32Next (snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ids.push_back (entry.th32ThreadID);
    CloseHandle (snapshot);
    return ids;
}

/** Where a loaded module's image lies in memory (from its PE headers). */
struct ImageRange
{
    uintptr_t begin = 0, end = 0;

    bool holds (uintptr_t address) const { return address >= begin && address < end; }
};

ImageRange imageOf (HMODULE module)
{
    const auto base = reinterpret_cast<uintptr_t> (module);
    if (base == 0)
        return {};
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + (uintptr_t) dos->e_lfanew);
    return { base, base + nt->OptionalHeader.SizeOfImage };
}

/** ntdll's NtQueryInformationThread, which tells a thread's start address (class 9) and where
    its thread environment block lies (class 0). */
using QueryThread = LONG (WINAPI*) (HANDLE, int, void*, ULONG, ULONG*);

struct ThreadBasics
{
    LONG exitStatus;
    void* teb;
    void* clientId[2];
    ULONG_PTR affinity;
    LONG priority, basePriority;
};

/** Whether the thread runs the plug-in's code: its start address lies in the plug-in's image, or
    a word of its live stack (from its stack pointer up) does, as the return address of a call into
    the plug-in. JUCE starts its threads through the C runtime's _beginthreadex, so their start
    address lies in msvcrt, but the plug-in's thread function stays on their stack while they run.
    Threads Wine starts by itself (its services, its thread pool) run none of it. */
bool runsCodeOf (DWORD id, const ImageRange& image)
{
    static const auto query = reinterpret_cast<QueryThread> (
        reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "NtQueryInformationThread")));
    HANDLE thread = OpenThread (THREAD_QUERY_INFORMATION | THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, id);
    if (thread == nullptr || query == nullptr)
    {
        if (thread != nullptr)
            CloseHandle (thread);
        // A thread that has just ended cannot be opened: it runs nothing.
        return false;
    }
    void* start = nullptr;
    bool runs = query (thread, 9, &start, sizeof start, nullptr) >= 0 && image.holds (reinterpret_cast<uintptr_t> (start));

    ThreadBasics basics {};
    CONTEXT context {};
    context.ContextFlags = CONTEXT_CONTROL;
    // Stopped only to read its registers: nothing here allocates or locks while it is stopped.
    bool haveContext = false;
    if (! runs && query (thread, 0, &basics, sizeof basics, nullptr) >= 0 && basics.teb != nullptr
        && SuspendThread (thread) != (DWORD) -1)
    {
        haveContext = GetThreadContext (thread, &context) != 0;
        ResumeThread (thread);
    }
    if (haveContext)
    {
#ifdef _WIN64
        const uintptr_t stackPointer = (uintptr_t) context.Rsp;
#else
        const uintptr_t stackPointer = (uintptr_t) context.Esp;
#endif
        NT_TIB tib {};
        SIZE_T read = 0;
        if (ReadProcessMemory (GetCurrentProcess(), basics.teb, &tib, sizeof tib, &read) && read == sizeof tib)
        {
            const auto top = reinterpret_cast<uintptr_t> (tib.StackBase);
            uintptr_t words[512];
            for (uintptr_t at = stackPointer & ~(uintptr_t) (sizeof (uintptr_t) - 1); at < top && ! runs; at += sizeof words)
            {
                const SIZE_T want = (SIZE_T) std::min<uintptr_t> (sizeof words, top - at);
                if (! ReadProcessMemory (GetCurrentProcess(), reinterpret_cast<const void*> (at), words, want, &read))
                    break;
                for (SIZE_T k = 0; k < read / sizeof (uintptr_t) && ! runs; ++k)
                    runs = image.holds (words[k]);
            }
        }
    }
    CloseHandle (thread);
    return runs;
}

/** How many of the threads that did not run before the plug-in was loaded run its code now. */
int pluginThreads (const std::vector<DWORD>& before, const ImageRange& image)
{
    int count = 0;
    for (const DWORD id : threadIds())
        if (id != GetCurrentThreadId() && std::find (before.begin(), before.end(), id) == before.end()
            && runsCodeOf (id, image))
            ++count;
    return count;
}

/** Waits until none of the plug-in's threads runs (threads that started after `before` was
    taken, before the plug-in was loaded, and run the plug-in's code): they write what they write
    after a change, so the library can be unloaded under none of them. A thread Wine starts by
    itself meanwhile does not count. False when some still ran at the time limit. */
bool waitForThePluginsThreads (const std::vector<DWORD>& before, HMODULE plugin)
{
    const auto image = imageOf (plugin);
    const DWORD end = GetTickCount() + scaledMs (10000);
    while (pluginThreads (before, image) > 0)
    {
        if ((int) (end - GetTickCount()) <= 0)
            return false;
        Sleep (20); // the step between two looks, inside the wait
    }
    return true;
}

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

/** A crash is a failed check of its own, printed before Wine's debugger takes over: the exit
    status Wine gives a crashed program is not always other than 0. */
LONG WINAPI reportCrash (EXCEPTION_POINTERS* info)
{
    const auto* record = info->ExceptionRecord;
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR> (record->ExceptionAddress), &module))
        GetModuleFileNameA (module, name, MAX_PATH);
    const char* base = std::strrchr (name, '\\');
    std::printf ("FAILED the host ended in an unhandled exception 0x%08lx at %s+0x%llx\n", (unsigned long) record->ExceptionCode,
                 base != nullptr ? base + 1 : name,
                 (unsigned long long) ((uintptr_t) record->ExceptionAddress - (uintptr_t) module));
    std::fflush (stdout);
    return previousFilter != nullptr ? previousFilter (info) : EXCEPTION_CONTINUE_SEARCH;
}

std::string narrow (const std::wstring& w)
{
    const int n = WideCharToMultiByte (CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s ((size_t) (n > 0 ? n - 1 : 0), '\0');
    if (n > 1)
        WideCharToMultiByte (CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    return s;
}

struct Plugin
{
    HMODULE module = nullptr;
    PluginMain entry = nullptr;
};

Plugin load (const std::wstring& path)
{
    const PluginLibrary library (path);
    Plugin p;
    p.module = static_cast<HMODULE> (library.nativeHandle());
    check (library.isLoaded(), "loads " + narrow (path), library.error());
    p.entry = library.entry();
    check (p.entry != nullptr, "exports VSTPluginMain");
    return p;
}

AEffect* openEffect (const Plugin& p)
{
    AEffect* effect = p.entry != nullptr ? p.entry (versionOnlyCallback) : nullptr;
    check (effect != nullptr && effect->magic == kEffectMagic, "VSTPluginMain returns an effect");
    if (effect == nullptr)
        return nullptr;
    dispatch (effect, effOpen);
    dispatch (effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch (effect, effSetBlockSize, 0, kBlockSize);
    return effect;
}

void checkResources (HMODULE module)
{
    // The factory bank and partsets as "BINARY" 102 to 105, each an XML text.
    for (int id = 102; id <= 105; ++id)
    {
        HRSRC found = FindResourceA (module, MAKEINTRESOURCEA (id), "BINARY");
        HGLOBAL loaded = found != nullptr ? LoadResource (module, found) : nullptr;
        const char* data = loaded != nullptr ? static_cast<const char*> (LockResource (loaded)) : nullptr;
        const DWORD size = found != nullptr ? SizeofResource (module, found) : 0;
        const std::string start = data != nullptr ? std::string (data, std::min<DWORD> (size, 64)) : std::string();
        check (size > 100 && start.find ('<') != std::string::npos, "resource BINARY " + std::to_string (id),
               std::to_string (size) + " bytes");
    }
    check (FindResourceA (module, MAKEINTRESOURCEA (101), MAKEINTRESOURCEA (14)) != nullptr, "group icon 101");
    HANDLE icon = LoadImageA (module, MAKEINTRESOURCEA (101), IMAGE_ICON, GetSystemMetrics (SM_CXICON),
                              GetSystemMetrics (SM_CYICON), 0);
    check (icon != nullptr, "icon 101 loads at the system's icon size");
    if (icon != nullptr)
        DestroyIcon (static_cast<HICON> (icon));
}

int commandPlugin (const std::wstring& path)
{
    const auto p = load (path);
    if (p.module == nullptr)
        return finish();
   #ifndef _WIN64
    check (GetProcAddress (p.module, "main") != nullptr, "exports main (32-bit hosts)");
   #endif
    checkResources (p.module);
    AEffect* effect = openEffect (p);
    if (effect == nullptr)
        return finish();

    // Identity.
    check (effect->uniqueID == CCONST ('V', 'k', 'r', 'a'), "unique id 'Vkra'");
    check (effect->version == 0x00020203, "version 2.2.3", std::to_string (effect->version));
    check (effect->numInputs == 2 && effect->numOutputs == 2, "2 in, 2 out by default");
    check (effect->numPrograms == 1, "one program", std::to_string (effect->numPrograms));
    check ((effect->flags & effFlagsProgramChunks) != 0 && (effect->flags & effFlagsCanReplacing) != 0,
           "state as a chunk, processReplacing");
    check (dispatchText (effect, effGetVendorString) == "Vesker", "vendor", dispatchText (effect, effGetVendorString));
    check (dispatchText (effect, effGetEffectName) == "Tarvo2", "name", dispatchText (effect, effGetEffectName));
    check (dispatch (effect, effCanDo, 0, 0, (void*) "receiveVstMidiEvent") == 1, "receives MIDI");
    check (dispatch (effect, effGetNumMidiOutputChannels) == 0, "sends no MIDI");

    // Channel layouts: 1 in 1 out, 1 in 2 out, 2 in 2 out; not 2 in 1 out.
    struct Layout
    {
        int in, out;
        bool accepted;
    };
    for (const auto& l : { Layout { 1, 1, true }, Layout { 1, 2, true }, Layout { 2, 2, true }, Layout { 2, 1, false } })
    {
        VstSpeakerArrangement in {}, out {};
        in.type = l.in == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
        in.numChannels = l.in;
        out.type = l.out == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
        out.numChannels = l.out;
        const bool accepted = dispatch (effect, effSetSpeakerArrangement, 0, (VstIntPtr) &in, &out) != 0;
        check (accepted == l.accepted, "layout " + std::to_string (l.in) + " in " + std::to_string (l.out) + " out "
                                           + (l.accepted ? "accepted" : "refused"));
    }
    VstSpeakerArrangement stereoIn {}, stereoOut {};
    stereoIn.type = stereoOut.type = kSpeakerArrStereo;
    stereoIn.numChannels = stereoOut.numChannels = 2;
    dispatch (effect, effSetSpeakerArrangement, 0, (VstIntPtr) &stereoIn, &stereoOut);

    // Parameters: the count, names as on Linux, a text for each.
    check (effect->numParams == 167, "167 parameters", std::to_string (effect->numParams));
    struct Name
    {
        int index;
        const char* name;
    };
    for (const auto& n : { Name { 0, "VisibleVoice" }, Name { 1, "On1" }, Name { 2, "DelayTime1" }, Name { 27, "On2" },
                           Name { 135, "TempoSync" }, Name { 139, "LFO1Shape" }, Name { 158, "DryVolume" },
                           Name { 165, "InputVolume" }, Name { 166, "OutputVolume" } })
        check (dispatchText (effect, effGetParamName, n.index) == n.name, "parameter " + std::to_string (n.index) + " " + n.name,
               dispatchText (effect, effGetParamName, n.index));
    int withoutText = 0;
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto text = dispatchText (effect, effGetParamDisplay, i);
        withoutText += text.empty() || text.size() > 16 ? 1 : 0;
    }
    check (withoutText == 0, "every parameter has a value text of at most 16 characters", std::to_string (withoutText) + " have none");

    // The state chunk: JUCE's wrapped program text, and a round trip that restores every parameter.
    const auto first = getChunk (effect);
    const bool wrapped = first.size() > 10 && readLE32 (first.data()) == 0x21324356u
                         && readLE32 (first.data() + 4) + 10 == first.size();
    check (wrapped, "chunk: magic, length, the text, two zero bytes", std::to_string (first.size()) + " bytes");
    if (wrapped)
        check (std::string (reinterpret_cast<const char*> (first.data() + 8), 9) == "<Program ", "chunk holds a Program");
    for (int i = 0; i < kNumParameters; i += 7)
        effect->setParameter (effect, i, (float) ((i * 37) % 100) / 100.0f);
    std::vector<float> saved (kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
        saved[(size_t) i] = effect->getParameter (effect, i);
    auto chunk = getChunk (effect);
    for (int i = 0; i < kNumParameters; ++i)
        effect->setParameter (effect, i, 1.0f - saved[(size_t) i]);
    setChunk (effect, chunk);
    int differing = 0;
    for (int i = 0; i < kNumParameters; ++i)
        differing += std::fabs (effect->getParameter (effect, i) - saved[(size_t) i]) > 1e-6f ? 1 : 0;
    check (! chunk.empty() && differing == 0, "chunk round trip restores every parameter", std::to_string (differing) + " differ");
    setChunk (effect, first);

    // Audio: a tone in, finite and audible output.
    dispatch (effect, effMainsChanged, 0, 1);
    std::vector<float> inL (kBlockSize), inR (kBlockSize), outL (kBlockSize), outR (kBlockSize);
    double energy = 0.0;
    bool finite = true;
    for (int block = 0; block < 80; ++block)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            const double t = (double) (block * kBlockSize + i) / 44100.0;
            inL[(size_t) i] = inR[(size_t) i] = (float) (0.5 * std::sin (2.0 * 3.141592653589793 * 330.0 * t));
        }
        float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };
        effect->processReplacing (effect, ins, outs, kBlockSize);
        for (int i = 0; i < kBlockSize; ++i)
        {
            finite = finite && std::isfinite (outL[(size_t) i]) && std::isfinite (outR[(size_t) i]);
            energy += (double) outL[(size_t) i] * outL[(size_t) i] + (double) outR[(size_t) i] * outR[(size_t) i];
        }
    }
    const double rms = std::sqrt (energy / (2.0 * 80 * kBlockSize));
    check (finite && rms > 0.01, "processes a tone: finite, audible output", "rms " + std::to_string (rms));
    dispatch (effect, effMainsChanged, 0, 0);
    dispatch (effect, effClose);
    return finish();
}

int commandOpenClose (const std::wstring& path)
{
    const auto threadsBefore = threadIds();
    const auto p = load (path);
    AEffect* effect = openEffect (p);
    if (effect == nullptr)
        return finish();
    dispatch (effect, effMainsChanged, 0, 1);
    std::vector<float> silence (kBlockSize), outL (kBlockSize), outR (kBlockSize);
    float* ins[] = { silence.data(), silence.data() };
    float* outs[] = { outL.data(), outR.data() };
    effect->processReplacing (effect, ins, outs, kBlockSize);
    dispatch (effect, effMainsChanged, 0, 0);
    dispatch (effect, effClose);
    check (waitForThePluginsThreads (threadsBefore, p.module), "the plug-in's threads end when it is closed",
           std::to_string (pluginThreads (threadsBefore, imageOf (p.module))) + " still run");
    FreeLibrary (p.module);
    return finish();
}

/** One instance opened and closed; prints the program it started on, as "program: <name>". */
int commandProgram (const std::wstring& path)
{
    const auto threadsBefore = threadIds();
    const auto p = load (path);
    AEffect* effect = openEffect (p);
    if (effect == nullptr)
        return finish();
    std::printf ("program: %s\n", dispatchText (effect, effGetProgramName).c_str());
    std::fflush (stdout);
    dispatch (effect, effClose);
    check (waitForThePluginsThreads (threadsBefore, p.module), "the plug-in's threads end when it is closed",
           std::to_string (pluginThreads (threadsBefore, imageOf (p.module))) + " still run");
    FreeLibrary (p.module);
    return finish();
}

// ---------------------------------------------------------------------------------------------
// The editor in a window of the host's own, captured from the screen.

LRESULT CALLBACK hostWindowProc (HWND hwnd, UINT message, WPARAM w, LPARAM l)
{
    return DefWindowProcW (hwnd, message, w, l);
}

/** A host window for an editor: visible, without a frame (its client area is the capture), at
    x, y on the screen. */
HWND makeHostWindow (int x, int y, int width, int height)
{
    static const bool registered = []
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = hostWindowProc;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = L"Tarvo2TestHost";
        windowClass.hCursor = LoadCursor (nullptr, IDC_ARROW);
        return RegisterClassW (&windowClass) != 0;
    }();
    (void) registered;
    return CreateWindowExW (0, L"Tarvo2TestHost", L"Tarvo2 test host", WS_POPUP | WS_VISIBLE, x, y, width, height,
                            nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
}

/** What the host's own loop is doing: the message it dispatches, kIdling in effEditIdle, 0
    between the two. A timer of the host's that fires while this is another message than the
    timer's own was delivered by a loop of the plug-in's beneath that message. */
constexpr UINT kIdling = 0xffffffffu;
UINT hostIsDispatching = 0;

/** Runs the host's messages and idles the editor for a fixed time: a wait's step, or time by
    design where its caller says so; never a wait for an event, which pumpUntil is. */
void pump (AEffect* effect, int milliseconds)
{
    const DWORD end = GetTickCount() + (DWORD) milliseconds;
    while ((int) (end - GetTickCount()) > 0)
    {
        MSG msg;
        while (PeekMessageW (&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&msg);
            hostIsDispatching = msg.message;
            DispatchMessageW (&msg);
            hostIsDispatching = 0;
        }
        if (effect != nullptr)
        {
            hostIsDispatching = kIdling;
            dispatch (effect, effEditIdle);
            hostIsDispatching = 0;
        }
        Sleep (20); // the host's idle timer: time by design
    }
}

/** Dispatches the host's messages and idles the editor until the condition holds; false when it
    did not within the time (on a quiet machine; as many times longer as the time scale says). */
template <typename Condition>
bool pumpUntil (AEffect* effect, Condition condition, int quietMs)
{
    const DWORD end = GetTickCount() + scaledMs (quietMs);
    while (! condition())
    {
        if ((int) (end - GetTickCount()) <= 0)
            return false;
        pump (effect, 20); // the step between two looks, inside the wait
    }
    return true;
}

/** The screen's pixels under the rectangle, bottom-up rows of 24-bit pixels as a BMP file holds
    them, with the file's headers; no pixels when the capture failed. */
struct ScreenArea
{
    BITMAPINFO info {};
    std::vector<uint8_t> pixels;
};

ScreenArea captureScreenArea (const RECT& r)
{
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    HBITMAP bitmap = CreateCompatibleBitmap (screen, width, height);
    HGDIOBJ old = SelectObject (memory, bitmap);
    BitBlt (memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject (memory, old);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up, as BMP files store it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const int rowBytes = ((width * 3 + 3) / 4) * 4;
    std::vector<uint8_t> pixels ((size_t) rowBytes * (size_t) height);
    const int rows = GetDIBits (memory, bitmap, 0, (UINT) height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    if (rows != height)
        pixels.clear();
    return { info, std::move (pixels) };
}

/** True when the capture holds more than one colour (a window not yet painted shows one). */
bool showsSomething (const ScreenArea& area)
{
    for (size_t i = 3; i + 2 < area.pixels.size(); i += 3)
        if (std::memcmp (area.pixels.data() + i, area.pixels.data(), 3) != 0)
            return true;
    return false;
}

/** Writes a capture as a 24-bit BMP file. */
bool saveScreenArea (const ScreenArea& area, const std::wstring& path)
{
    if (area.pixels.empty())
        return false;
    const auto& info = area.info;
    const auto& pixels = area.pixels;
    BITMAPFILEHEADER file {};
    file.bfType = 0x4d42;
    file.bfOffBits = sizeof (BITMAPFILEHEADER) + sizeof (BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + (DWORD) pixels.size();
    FILE* out = _wfopen (path.c_str(), L"wb");
    if (out == nullptr)
        return false;
    bool ok = std::fwrite (&file, sizeof file, 1, out) == 1 && std::fwrite (&info.bmiHeader, sizeof (BITMAPINFOHEADER), 1, out) == 1
              && std::fwrite (pixels.data(), 1, pixels.size(), out) == pixels.size();
    ok = std::fclose (out) == 0 && ok;
    return ok;
}

int commandEditor (const std::wstring& path, const std::wstring& shotPath)
{
    const auto p = load (path);
    AEffect* effect = openEffect (p);
    if (effect == nullptr)
        return finish();
    check ((effect->flags & effFlagsHasEditor) != 0, "has an editor");
    // A known value for voice 1's Feedback knob, as in the Linux reference picture.
    effect->setParameter (effect, ParameterIndex::Feedback1, 0.0f);
    dispatch (effect, effMainsChanged, 0, 1);

    ERect* rect = nullptr;
    dispatch (effect, effEditGetRect, 0, 0, &rect);
    const int width = rect != nullptr ? rect->right - rect->left : 0;
    const int height = rect != nullptr ? rect->bottom - rect->top : 0;
    check (width == 780 && height == 515, "editor size 780 x 515", std::to_string (width) + " x " + std::to_string (height));

    // At the screen's corner: its client area is the capture.
    HWND window = makeHostWindow (0, 0, width > 0 ? width : 780, height > 0 ? height : 515);
    check (window != nullptr, "host window");
    if (window == nullptr)
        return finish();
    dispatch (effect, effEditOpen, 0, 0, window);
    ERect* openRect = nullptr;
    dispatch (effect, effEditGetRect, 0, 0, &openRect);
    HWND child = GetWindow (window, GW_CHILD);
    check (child != nullptr, "the editor is a child window of the host's");

    // Captured once the editor is painted: more than one colour, and the same in two captures in
    // a row.
    RECT area {};
    GetClientRect (window, &area);
    POINT origin { 0, 0 };
    ClientToScreen (window, &origin);
    const RECT screenArea { origin.x, origin.y, origin.x + area.right, origin.y + area.bottom };
    ScreenArea previous, shot;
    const bool painted = pumpUntil (effect, [&]
    {
        pump (effect, 100); // between two looks that must agree: time by design, inside the wait
        previous = std::move (shot);
        shot = captureScreenArea (screenArea);
        return showsSomething (shot) && shot.pixels == previous.pixels;
    }, 10000);
    check (painted, "the editor is painted (the same in two captures in a row)");
    check (saveScreenArea (shot, shotPath), "capture saved to " + narrow (shotPath));

    const auto childGone = [window] { return GetWindow (window, GW_CHILD) == nullptr; };
    dispatch (effect, effEditClose);
    check (pumpUntil (nullptr, childGone, 5000), "the editor's window is gone when it is closed");
    // Open and close once more: hosts reopen editors all the time. The second editor is a child
    // window of the editor's size again, and is gone again when closed.
    const auto reopened = dispatch (effect, effEditOpen, 0, 0, window);
    pumpUntil (effect, [window] { return GetWindow (window, GW_CHILD) != nullptr; }, 5000);
    HWND again = GetWindow (window, GW_CHILD);
    RECT againArea {};
    if (again != nullptr)
        GetClientRect (again, &againArea);
    dispatch (effect, effEditClose);
    const bool goneAgain = pumpUntil (nullptr, childGone, 5000);
    check (reopened != 0 && again != nullptr && againArea.right == 780 && againArea.bottom == 515 && goneAgain,
           "editor reopened and closed",
           "effEditOpen returned " + std::to_string ((long long) reopened) + ", "
               + (again != nullptr ? "child window " + std::to_string (againArea.right) + " x " + std::to_string (againArea.bottom)
                                   : std::string ("no child window"))
               + (goneAgain ? ", gone when closed" : ", still there when closed"));
    DestroyWindow (window);
    dispatch (effect, effMainsChanged, 0, 0);
    dispatch (effect, effClose);
    return finish();
}

// ---------------------------------------------------------------------------------------------
// A host that closes the editor and the instance from a timer of its own while a window of the
// plug-in's is up. The plug-in's dialogs run modal loops on the host's window thread, which
// deliver the host's timers too: the close then comes with the loop's frames beneath it.

struct VisibleWindows
{
    HWND host;
    std::vector<std::string> titles;
};

BOOL CALLBACK addVisibleWindow (HWND w, LPARAM data)
{
    auto& f = *reinterpret_cast<VisibleWindows*> (data);
    DWORD process = 0;
    GetWindowThreadProcessId (w, &process);
    if (w != f.host && process == GetCurrentProcessId() && IsWindowVisible (w))
    {
        wchar_t title[128] = {};
        GetWindowTextW (w, title, 127);
        f.titles.push_back ("\"" + narrow (title) + "\"");
    }
    return TRUE;
}

/** The host's visible top-level windows but its own editor window, by title. */
std::vector<std::string> otherVisibleWindows (HWND hostWindow)
{
    VisibleWindows found { hostWindow, {} };
    EnumWindows (addVisibleWindow, reinterpret_cast<LPARAM> (&found));
    return found.titles;
}

std::string joined (const std::vector<std::string>& items)
{
    std::string s;
    for (const auto& item : items)
        s += (s.empty() ? "" : ", ") + item;
    return s.empty() ? "none" : s;
}

bool visibleWindowTitled (const wchar_t* title)
{
    HWND w = FindWindowW (nullptr, title);
    return w != nullptr && IsWindowVisible (w);
}

struct TimerClose
{
    AEffect* effect = nullptr;
    const wchar_t* title = nullptr;
    bool closed = false;
    bool fromInsideAnotherMessage = false;
} timerClose;

/** The host's timer: once the plug-in's window is up, effEditClose and effClose. */
void CALLBACK closeFromTimer (HWND, UINT, UINT_PTR id, DWORD)
{
    if (timerClose.closed || timerClose.effect == nullptr || ! visibleWindowTitled (timerClose.title))
        return;
    KillTimer (nullptr, id);
    timerClose.fromInsideAnotherMessage = hostIsDispatching != WM_TIMER;
    timerClose.closed = true;
    dispatch (timerClose.effect, effEditClose);
    dispatch (timerClose.effect, effClose);
}

/** A click of the left button at (x, y) of the window, made with the system's own mouse. */
void clickAt (HWND w, int x, int y)
{
    POINT at { x, y };
    ClientToScreen (w, &at);
    SetCursorPos (at.x, at.y);
    INPUT inputs[2] {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput (2, inputs, sizeof (INPUT));
}

int commandModalClose (const std::wstring& path, const std::wstring& what)
{
    const bool browser = what == L"browser";
    if (! browser && what != L"alert")
    {
        check (false, "modal-close: unknown window \"" + narrow (what) + "\" (browser or alert)");
        return finish();
    }
    const auto threadsBefore = threadIds();
    const auto p = load (path);
    AEffect* effect = openEffect (p);
    if (effect == nullptr)
        return finish();
    dispatch (effect, effMainsChanged, 0, 1);
    ERect* rect = nullptr;
    dispatch (effect, effEditGetRect, 0, 0, &rect);

    HWND window = makeHostWindow (0, 0, 780, 515);
    dispatch (effect, effEditOpen, 0, 0, window);
    HWND editor = GetWindow (window, GW_CHILD);
    check (editor != nullptr, "the editor is open in the host's window");
    if (editor == nullptr)
        return finish();
    pumpUntil (effect, [editor] { return IsWindowVisible (editor) != 0; }, 5000);

    timerClose.effect = effect;
    timerClose.title = browser ? L"Save Preset" : L"Tarvo2";
    const UINT_PTR timer = SetTimer (nullptr, 0, 20, closeFromTimer);
    if (browser)
    {
        // The Save button of the top bar: the browser, modal, in a dialog of its own. A click
        // that went astray on a busy machine is made again.
        for (int attempt = 0; attempt < 3 && ! timerClose.closed; ++attempt)
        {
            clickAt (editor, 1 + 353 + 26, 1 + 4 + 10);
            pumpUntil (effect, [] { return timerClose.closed; }, 3000);
        }
    }
    else
    {
        // A rate the plug-in refuses while it is on: its alert comes at once.
        dispatch (effect, effSetSampleRate, 0, 0, nullptr, 1000000.0f);
        pumpUntil (effect, [] { return timerClose.closed; }, 5000);
    }
    if (! timerClose.closed)
        KillTimer (nullptr, timer);
    check (timerClose.closed, std::string ("the host's timer closed the editor and the instance with the ")
                                  + (browser ? "Save Preset browser" : "alert") + " up",
           timerClose.closed ? std::string() : "windows up: " + joined (otherVisibleWindows (window)));
    if (! timerClose.closed)
        return finish();
    if (browser)
        check (timerClose.fromInsideAnotherMessage, "the close came from inside the browser's modal loop");
    else
        check (! timerClose.fromInsideAnotherMessage, "the close came from the host's own loop");

    // Nothing of the plug-in is left once the host's loop has run: no window, no thread.
    const auto image = imageOf (p.module);
    const auto nothingLeft = [&]
    {
        return GetWindow (window, GW_CHILD) == nullptr && otherVisibleWindows (window).empty()
               && pluginThreads (threadsBefore, image) == 0;
    };
    pumpUntil (nullptr, nothingLeft, 10000);
    check (GetWindow (window, GW_CHILD) == nullptr, "the editor's window is gone");
    check (otherVisibleWindows (window).empty(), "no window of the plug-in is left on the screen",
           joined (otherVisibleWindows (window)));
    check (pluginThreads (threadsBefore, image) == 0, "the plug-in's threads have ended",
           std::to_string (pluginThreads (threadsBefore, image)) + " still run");
    DestroyWindow (window);
    // The host unloads the plug-in and goes on running its messages: for 200 ms, time by design,
    // in which a timer or message the plug-in left behind would come (and crash the host).
    FreeLibrary (p.module);
    pump (nullptr, 200);
    check (otherVisibleWindows (nullptr).empty(), "the host goes on with no window left", joined (otherVisibleWindows (nullptr)));
    return finish();
}

// ---------------------------------------------------------------------------------------------
// Several instances in one host, each editor in a window of the host's, each with an alert up
// (a refused sample rate's, which runs no modal loop). JUCE's modal windows and menus are the
// process's, and JUCE's wrapper ends the topmost modal window when it closes an editor: the
// host closes the first instance's editor, or the whole instance, from its own loop, and only
// that instance's alert goes; the others' stay up until their own instances close.

/** Runs the host's messages and idles every editor until the condition holds (pumpUntil for
    several instances). */
template <typename Condition>
bool pumpAllUntil (const std::vector<AEffect*>& effects, Condition condition, int quietMs)
{
    const DWORD end = GetTickCount() + scaledMs (quietMs);
    while (! condition())
    {
        if ((int) (end - GetTickCount()) <= 0)
            return false;
        for (AEffect* effect : effects)
        {
            hostIsDispatching = kIdling;
            dispatch (effect, effEditIdle);
            hostIsDispatching = 0;
        }
        pump (nullptr, 20); // the step between two looks, inside the wait
    }
    return true;
}

BOOL CALLBACK addAlert (HWND w, LPARAM data)
{
    DWORD process = 0;
    GetWindowThreadProcessId (w, &process);
    wchar_t title[64] = {};
    if (process == GetCurrentProcessId() && IsWindowVisible (w) && GetWindowTextW (w, title, 63) > 0
        && std::wcscmp (title, L"Tarvo2") == 0)
        reinterpret_cast<std::vector<HWND>*> (data)->push_back (w);
    return TRUE;
}

/** The plug-in's alerts on the screen: its visible top-level windows titled "Tarvo2". */
std::vector<HWND> alertsShown()
{
    std::vector<HWND> alerts;
    EnumWindows (addAlert, reinterpret_cast<LPARAM> (&alerts));
    return alerts;
}

bool alertShown (HWND alert)
{
    const auto alerts = alertsShown();
    return std::find (alerts.begin(), alerts.end(), alert) != alerts.end();
}

int commandInstancesClose (const std::wstring& path, int count, const std::wstring& what)
{
    const bool wholeInstance = what == L"instance";
    if (count < 2 || (! wholeInstance && what != L"editor"))
    {
        check (false, "instances-close: " + std::to_string (count) + " instances, close \"" + narrow (what)
                          + "\" (at least 2; editor or instance)");
        return finish();
    }
    const auto threadsBefore = threadIds();
    const auto p = load (path);
    if (p.module == nullptr)
        return finish();

    // Each editor in a window of its own, each a little lower than the one before.
    std::vector<AEffect*> effects;
    std::vector<HWND> windows;
    for (int n = 0; n < count; ++n)
    {
        AEffect* effect = openEffect (p);
        if (effect == nullptr)
            return finish();
        dispatch (effect, effMainsChanged, 0, 1);
        ERect* rect = nullptr;
        dispatch (effect, effEditGetRect, 0, 0, &rect);
        HWND window = makeHostWindow (0, 40 * n, 780, 515);
        dispatch (effect, effEditOpen, 0, 0, window);
        effects.push_back (effect);
        windows.push_back (window);
    }
    const auto editorOf = [&] (int n) { return GetWindow (windows[(size_t) n], GW_CHILD); };
    bool editorsOpen = true;
    for (int n = 0; n < count; ++n)
        editorsOpen = editorsOpen && editorOf (n) != nullptr;
    check (editorsOpen, std::to_string (count) + " editors open in the host's windows");
    if (! editorsOpen)
        return finish();
    pumpAllUntil (effects, [&] {
        for (int n = 0; n < count; ++n)
            if (! IsWindowVisible (editorOf (n)))
                return false;
        return true;
    }, 5000);

    // Each instance's alert, told from the others' by when it came.
    std::vector<HWND> alerts;
    for (int n = 0; n < count; ++n)
    {
        dispatch (effects[(size_t) n], effSetSampleRate, 0, 0, nullptr, 1000000.0f);
        HWND alert = nullptr;
        pumpAllUntil (effects, [&] {
            for (HWND w : alertsShown())
                if (std::find (alerts.begin(), alerts.end(), w) == alerts.end())
                    alert = w;
            return alert != nullptr;
        }, 5000);
        alerts.push_back (alert);
    }
    const bool allUp = std::find (alerts.begin(), alerts.end(), nullptr) == alerts.end();
    check (allUp, "each instance shows its alert", allUp ? std::string() : std::to_string (alertsShown().size()) + " alerts up");
    if (! allUp)
        return finish();

    // The first instance closed from the host's own loop, with every alert up.
    const std::vector<AEffect*> others (effects.begin() + 1, effects.end());
    dispatch (effects[0], effEditClose);
    if (wholeInstance)
        dispatch (effects[0], effClose);
    const std::string closed = wholeInstance ? "instance" : "editor";
    const bool firstGone = pumpAllUntil (others, [&] { return editorOf (0) == nullptr && ! alertShown (alerts[0]); },
                                         5000);
    check (firstGone, "the closed " + closed + "'s editor and alert are gone",
           firstGone ? std::string() : std::string (editorOf (0) != nullptr ? "its editor" : "its alert") + " is still there");
    // What a close of the wrong windows would take down goes within this: time by design.
    pumpAllUntil (others, [] { return false; }, 500);
    int othersUp = 0;
    for (int n = 1; n < count; ++n)
        othersUp += alertShown (alerts[(size_t) n]) ? 1 : 0;
    check (othersUp == count - 1, "the other instances' alerts stay up when one " + closed + " closes",
           std::to_string (othersUp) + " of " + std::to_string (count - 1) + " up");
    bool editorsStay = true;
    for (int n = 1; n < count; ++n)
        editorsStay = editorsStay && editorOf (n) != nullptr && IsWindowVisible (editorOf (n));
    check (editorsStay, "and so do their editors");

    // The others close as a host closes them; nothing of the plug-in is left after.
    if (! wholeInstance)
        dispatch (effects[0], effClose);
    for (AEffect* effect : others)
    {
        dispatch (effect, effEditClose);
        dispatch (effect, effClose);
    }
    const auto image = imageOf (p.module);
    const auto nothingLeft = [&] {
        for (HWND w : windows)
            if (GetWindow (w, GW_CHILD) != nullptr)
                return false;
        return alertsShown().empty() && pluginThreads (threadsBefore, image) == 0;
    };
    pumpUntil (nullptr, nothingLeft, 10000);
    check (alertsShown().empty(), "every alert has gone once every instance is closed",
           std::to_string (alertsShown().size()) + " still up");
    check (pluginThreads (threadsBefore, image) == 0, "the plug-in's threads have ended",
           std::to_string (pluginThreads (threadsBefore, image)) + " still run");
    for (HWND w : windows)
        DestroyWindow (w);
    FreeLibrary (p.module);
    pump (nullptr, 200); // a timer or message the plug-in left behind would come in this: time by design
    return finish();
}

// ---------------------------------------------------------------------------------------------
// Another program's window (the standalone program), found by its title.

HWND findWindow (const std::wstring& title, double seconds)
{
    const DWORD end = GetTickCount() + (DWORD) (seconds * 1000.0);
    for (;;)
    {
        HWND w = FindWindowW (nullptr, title.c_str());
        if (w != nullptr && IsWindowVisible (w))
            return w;
        if ((int) (end - GetTickCount()) <= 0)
            return nullptr;
        Sleep (100); // the step between two looks, inside the wait
    }
}

/** The file beside this program. */
std::wstring besideThisProgram (const wchar_t* name)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW (nullptr, path, MAX_PATH);
    std::wstring folder (path);
    return folder.substr (0, folder.find_last_of (L"\\/") + 1) + name;
}

/** The window's large and small icons as its own program sees them: the probe DLL beside this
    program (tests/win/window_probe.cpp) is hooked into the window's thread and asked. They must
    be the program's icon resource 101 at the system's icon sizes. */
void checkWindowIcons (HWND w)
{
    const auto probePath = besideThisProgram (L"tarvo2_window_probe.dll");
    const auto reportPath = probePath + L".txt";
    HMODULE probe = LoadLibraryW (probePath.c_str());
    const auto proc = probe != nullptr ? reinterpret_cast<HOOKPROC> (reinterpret_cast<void*> (GetProcAddress (probe, "tarvo2WindowProbe")))
                                       : nullptr;
    HHOOK hook = proc != nullptr ? SetWindowsHookExW (WH_GETMESSAGE, proc, probe, GetWindowThreadProcessId (w, nullptr)) : nullptr;
    check (hook != nullptr, "the probe is hooked into the window's thread", narrow (probePath));
    if (hook == nullptr)
        return;

    struct Icon
    {
        bool read = false;
        int width = 0, height = 0, same = 0;
    };
    // One question to the probe: its answer for the big and the small icon; false when it gave
    // none within 10 s (on a quiet machine).
    const auto ask = [&] (Icon (&icons)[2])
    {
        DeleteFileW (reportPath.c_str());
        PostMessageW (w, RegisterWindowMessageW (L"Tarvo2WindowProbe"), 0, 0);
        // The probe renames its report to this name once it is complete.
        FILE* in = nullptr;
        const DWORD end = GetTickCount() + scaledMs (10000);
        while (in == nullptr && (int) (end - GetTickCount()) > 0)
        {
            Sleep (50); // the step between two looks, inside the wait
            if (GetFileAttributesW (reportPath.c_str()) != INVALID_FILE_ATTRIBUTES)
                in = _wfopen (reportPath.c_str(), L"r");
        }
        if (in == nullptr)
            return false;
        for (auto& icon : icons)
        {
            char name[16] = {};
            icon = {};
            icon.read = in != nullptr && std::fscanf (in, "%15s %d %d %d", name, &icon.width, &icon.height, &icon.same) == 4;
        }
        if (in != nullptr)
            std::fclose (in);
        return true;
    };

    // The program sets its icons once its window is up, one after the other: a window that has
    // just appeared may not have both yet, so ask again for up to 5 s (on a quiet machine)
    // before judging.
    Icon icons[2];
    bool answered = ask (icons);
    const DWORD end = GetTickCount() + scaledMs (5000);
    while (answered && (icons[0].width == 0 || icons[1].width == 0) && (int) (end - GetTickCount()) > 0)
    {
        Sleep (500); // the step between two looks, inside the wait
        answered = ask (icons);
    }
    UnhookWindowsHookEx (hook);
    check (answered, "the probe answered from inside the program");
    if (! answered)
        return;

    struct
    {
        const char* name;
        int wantWidth, wantHeight;
    } kinds[] = { { "big", GetSystemMetrics (SM_CXICON), GetSystemMetrics (SM_CYICON) },
                  { "small", GetSystemMetrics (SM_CXSMICON), GetSystemMetrics (SM_CYSMICON) } };
    for (int k = 0; k < 2; ++k)
    {
        const auto& kind = kinds[k];
        const auto& icon = icons[k];
        const auto size = std::to_string (icon.width) + " x " + std::to_string (icon.height);
        check (icon.read && icon.width == kind.wantWidth && icon.height == kind.wantHeight,
               std::string ("the window's ") + kind.name + " icon is " + std::to_string (kind.wantWidth) + " x "
                   + std::to_string (kind.wantHeight),
               icon.width == 0 ? "no icon" : size);
        check (icon.read && icon.same == 1, std::string ("the window's ") + kind.name + " icon is the program's icon 101");
    }
}

/** Icon group 101 of a program or DLL, read as Windows reads it: one image for each size from 16
    to 256 pixels, each of that size and decoded (the 256-pixel one is a PNG). */
int commandIcons (const std::wstring& path)
{
    HMODULE module = LoadLibraryExW (path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    check (module != nullptr, "opens " + narrow (path) + " for its resources");
    if (module == nullptr)
        return finish();
    HRSRC groupFound = FindResourceW (module, MAKEINTRESOURCEW (101), MAKEINTRESOURCEW (14));
    auto* group = groupFound != nullptr ? static_cast<BYTE*> (LockResource (LoadResource (module, groupFound))) : nullptr;
    check (group != nullptr, "icon group 101");
    if (group == nullptr)
        return finish();
    for (const int size : { 16, 24, 32, 48, 64, 256 })
    {
        const int id = LookupIconIdFromDirectoryEx (group, TRUE, size, size, LR_DEFAULTCOLOR);
        HRSRC found = id > 0 ? FindResourceW (module, MAKEINTRESOURCEW (id), MAKEINTRESOURCEW (3)) : nullptr;
        auto* data = found != nullptr ? static_cast<BYTE*> (LockResource (LoadResource (module, found))) : nullptr;
        const DWORD bytes = found != nullptr ? SizeofResource (module, found) : 0;
        // The image's own width: a bitmap header's, or a PNG's IHDR.
        int width = 0;
        if (data != nullptr && bytes >= 24 && std::memcmp (data, "\x89PNG", 4) == 0)
            width = (int) ((uint32_t) data[16] << 24 | (uint32_t) data[17] << 16 | (uint32_t) data[18] << 8 | data[19]);
        else if (data != nullptr && bytes >= 40)
            width = (int) readLE32 (data + 4);
        HICON icon = data != nullptr ? CreateIconFromResourceEx (data, bytes, TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR)
                                     : nullptr;
        check (width == size && icon != nullptr, "icon 101 has a " + std::to_string (size) + "-pixel image that decodes",
               "image " + std::to_string (id) + " of " + std::to_string (width) + " pixels");
        if (icon != nullptr)
            DestroyIcon (icon);
    }
    FreeLibrary (module);
    return finish();
}

int commandWindow (const std::wstring& title, double seconds, const std::wstring& what)
{
    HWND w = findWindow (title, seconds);
    check (w != nullptr, "a window titled \"" + narrow (title) + "\" is shown");
    if (w == nullptr)
        return finish();
    if (what == L"show")
    {
        RECT r {};
        GetWindowRect (w, &r);
        std::printf ("window at %ld %ld size %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        const auto big = SendMessageW (w, WM_GETICON, ICON_BIG, 0);
        const auto small = SendMessageW (w, WM_GETICON, ICON_SMALL, 0);
        // Wine answers neither WM_GETICON nor the class icons for a window of another process
        // (it returns no icon even where the program set one), so the answer is shown, not
        // judged here: "icon" asks from inside the program.
        const bool hasIcon = big != 0 || small != 0 || GetClassLongPtrW (w, GCLP_HICON) != 0
                             || GetClassLongPtrW (w, GCLP_HICONSM) != 0;
        std::printf ("   the window's icon as another process sees it: %s\n", hasIcon ? "set" : "none reported");
    }
    else if (what == L"icon")
        checkWindowIcons (w);
    else if (what == L"close")
    {
        // Timed from the message to the window's end and to its program's end, as a user sees
        // it: the window must go at once, and the program with it.
        DWORD processId = 0;
        GetWindowThreadProcessId (w, &processId);
        HANDLE process = OpenProcess (SYNCHRONIZE, FALSE, processId);
        LARGE_INTEGER frequency {}, start {}, now {};
        QueryPerformanceFrequency (&frequency);
        const auto secondsSince = [&]
        {
            QueryPerformanceCounter (&now);
            return (double) (now.QuadPart - start.QuadPart) / (double) frequency.QuadPart;
        };
        QueryPerformanceCounter (&start);
        PostMessageW (w, WM_CLOSE, 0, 0);
        while (IsWindow (w) && secondsSince() * 1000.0 < scaledMs (20000))
            Sleep (10); // the step between two looks, inside the wait
        const double gone = secondsSince();
        check (! IsWindow (w), "the window closed");
        std::printf ("window gone %.2f s after the close message\n", gone);
        if (process != nullptr)
        {
            const bool ended = WaitForSingleObject (process, scaledMs (30000)) == WAIT_OBJECT_0;
            const double exited = secondsSince();
            CloseHandle (process);
            check (ended, "its program ended");
            if (ended)
                std::printf ("program ended %.2f s after the close message\n", exited);
        }
    }
    return finish();
}
} // namespace

int main()
{
    previousFilter = SetUnhandledExceptionFilter (reportCrash);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW (GetCommandLineW(), &argc);
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"plugin" && argc == 3)
        return commandPlugin (argv[2]);
    if (command == L"editor" && argc == 4)
        return commandEditor (argv[2], argv[3]);
    if (command == L"open-close" && argc == 3)
        return commandOpenClose (argv[2]);
    if (command == L"window" && argc == 5)
        return commandWindow (argv[2], _wtof (argv[3]), argv[4]);
    if (command == L"program" && argc == 3)
        return commandProgram (argv[2]);
    if (command == L"icons" && argc == 3)
        return commandIcons (argv[2]);
    if (command == L"modal-close" && argc == 4)
        return commandModalClose (argv[2], argv[3]);
    if (command == L"instances-close" && argc == 5)
        return commandInstancesClose (argv[2], _wtoi (argv[3]), argv[4]);
    std::fprintf (stderr, "usage: tarvo2_win_host plugin <dll> | editor <dll> <shot.bmp> | open-close <dll>"
                          " | program <dll>"
                          " | window <title> <seconds> show|close|icon | icons <exe or dll>"
                          " | modal-close <dll> browser|alert | instances-close <dll> <count> editor|instance\n");
    return 2;
}
