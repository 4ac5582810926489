#include "core/platform/SystemOpener.h"

#if JUCE_WINDOWS

 #include "core/platform/PlatformFiles.h"
 #include "core/platform/WindowsCommandLine.h"

 #include <cwchar>
 #include <windows.h>
 #include <shellapi.h>

namespace SystemOpener
{
bool open (const juce::String& target)
{
    if (target.isEmpty())
        return false;
    // A folder is shown in Explorer ("explore" applies to folders only, so a folder name never
    // starts a program); a document or a web address opens in its default application.
    const bool folder = PlatformFiles::attributesOf (juce::File::isAbsolutePath (target) ? juce::File (target)
                                                                                        : juce::File())
                            .isFolder;
    auto shell = [&target] (const wchar_t* verb)
    {
        const auto result = ShellExecuteW (nullptr, verb, target.toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL);
        return reinterpret_cast<INT_PTR> (result) > 32;
    };
    // A system without the "explore" verb opens folders in its file manager too.
    return folder ? shell (L"explore") || shell (L"open") : shell (L"open");
}

bool startDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    // CreateProcessW may write into the command line: give it a copy of its own.
    const auto commandLine = WindowsCommandLine::join (arguments);
    juce::HeapBlock<wchar_t> text;
    const auto wide = commandLine.toWideCharPointer();
    const auto length = std::wcslen (wide);
    text.calloc (length + 1);
    std::wmemcpy (text.get(), wide, length);

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process {};
    if (! CreateProcessW (nullptr, text.get(), nullptr, nullptr, FALSE,
                          DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                          &process))
        return false;
    CloseHandle (process.hThread);
    CloseHandle (process.hProcess);
    return true;
}
} // namespace SystemOpener

#endif
