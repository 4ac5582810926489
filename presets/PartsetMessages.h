#pragma once
// The texts the partset browser and the partset save dialog show.

namespace PartsetMessages
{
static constexpr const char* kSaveTitle = "Save Partset";
static constexpr const char* kRestoreFactory = "Restore Factory Partsets";
static constexpr const char* kShowInExplorer = "Show In Explorer";
static constexpr const char* kDelete = "Delete";

static constexpr const char* kConfirmRemoveOne = "Are you sure you want to remove the selected partset?";
static constexpr const char* kConfirmRemoveMany = "Are you sure you want to remove the selected partsets?";
/** Followed by the partset's name and a closing quote. */
static constexpr const char* kRemoveFailed = "This partset file could not be deleted: \"";

static constexpr const char* kNoName = "Please specify a name for this partset.";
static constexpr const char* kBadName
    = "A partset name cannot contain \"/\" or \"\\\", or be \".\" or \"..\". Please choose another name.";
static constexpr const char* kNameExists = "A partset with that name already exists. Do you want to replace it?";
static constexpr const char* kSaveFailed = "Partset could not be saved because Tarvo2 cannot write to the specified file.";
} // namespace PartsetMessages
