/*
 * Holds the tree's visible texts as string literals, which live as long as the program, so their
 * pointers can be passed around and kept without copying.
 */
#pragma once
// The texts the preset library tree shows: its dialog titles, questions and failures.

namespace TreeMessages
{
static constexpr const char* kNewFolderTitle = "New Folder Name";
static constexpr const char* kRenameFolderTitle = "Rename Folder";
static constexpr const char* kNewCategoryTitle = "New Category Name";
static constexpr const char* kRenameCategoryTitle = "Rename Category";

static constexpr const char* kNoFolderName = "Please specify a name for this folder.";
// RenameFolderNameValidator hands this to the folder-name check it shares with "New Folder"; it
// asks for a new name because the folder already has one.
static constexpr const char* kNoNewFolderName = "Please specify a new name for this folder.";
static constexpr const char* kFolderExists = "A folder with that name already exists. Please choose another name.";
// The two slashes would make the name more than one path component, while "." and ".." stand for
// the folder itself and its parent. The backslashes in the literal are C++ escapes and are not all
// shown.
static constexpr const char* kBadFolderName
    = "A folder name cannot contain \"/\" or \"\\\", or be \".\" or \"..\". Please choose another name.";
static constexpr const char* kNoCategoryName = "Please specify a name for this category.";
// The category counterpart, handed over by RenameGroupNameValidator.
static constexpr const char* kNoNewCategoryName = "Please specify a new name for this category.";
static constexpr const char* kCategoryExists = "A category with that name already exists. Please choose another name.";
static constexpr const char* kBadCategoryName = "A category name cannot contain a comma. Please choose another name.";

static constexpr const char* kCreateFailed
    = "Folder could not be created. Please ensure that you have permission to create this folder.";
static constexpr const char* kRenameFailed
    = "Folder could not be renamed. Please ensure that you have permission to rename this folder.";
static constexpr const char* kDeleteFailed
    = "Folder could not be deleted. Please ensure that you have permission to delete this folder.";
static constexpr const char* kConfirmDeleteFolder = "Would you like to delete this folder and all of its contents?";
static constexpr const char* kConfirmDeleteCategory = "Would you like to delete this category?";

static constexpr const char* kCannotOpen = "Preset could not be copied, because it could not be opened.";
} // namespace TreeMessages
