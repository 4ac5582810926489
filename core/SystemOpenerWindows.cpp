#include "core/SystemOpener.h"

// Windows: documents, folders and addresses open through the shell's default application
// (ShellExecute), which takes the target and the parameters as separate strings.
#if JUCE_WINDOWS

namespace SystemOpener
{
bool open (const juce::String& target)
{
    return target.isNotEmpty() && juce::Process::openDocument (target, {});
}

bool startDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;
    juce::StringArray parameters;
    for (int i = 1; i < arguments.size(); ++i)
        parameters.add (arguments[i].quoted());
    return juce::Process::openDocument (arguments[0], parameters.joinIntoString (" "));
}
} // namespace SystemOpener

#endif
