#pragma once
// The tree's names asked with the toolkit's modal name dialog.

#include "presets/TreeNameAsker.h"

class ImageManager;

class NameDialogAsker final : public TreeNameAsker
{
public:
    explicit NameDialogAsker (ImageManager* imageManager) : images (imageManager) {}

    bool askName (const juce::String& title, const juce::String& initialText, GenericNameDlg::Validator& validator,
                  juce::String& name) override;

private:
    ImageManager* images;
};
