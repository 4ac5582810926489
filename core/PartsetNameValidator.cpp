#include "core/PartsetNameValidator.h"

#include "core/SafeFileWriter.h"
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
    // A partset the save would refuse (read-only) is named before anything is asked; the
    // dialog stays open for another name.
    if (const auto refused = SafeFileWriter::checkBeforeSaving (file); refused.failed())
    {
        asker.report (SafeFileWriter::saveFailedMessage ("Partset", file, refused));
        return false;
    }
    if (file.exists() || file.isSymbolicLink())
        return asker.confirm (PartsetMessages::kNameExists);
    return true;
}
