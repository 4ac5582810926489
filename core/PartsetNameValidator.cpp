#include "core/PartsetNameValidator.h"

#include "presets/LibraryPaths.h"
#include "presets/PartsetMessages.h"

bool PartsetNameValidator::validate (const juce::String& name)
{
    if (name.isEmpty())
    {
        asker.report (PartsetMessages::kNoName);
        return false;
    }
    if (! LibraryPaths::isSingleComponent (name) || ! LibraryPaths::isSingleComponent (name + ".xml"))
    {
        asker.report (PartsetMessages::kBadName);
        return false;
    }
    const auto file = fileFor (name);
    if (file.exists() || file.isSymbolicLink())
        return asker.confirm (PartsetMessages::kNameExists);
    return true;
}
