#pragma once
// The partset browser: a 240 x 288 panel that the core docks into the editor, showing the
// factory partsets and then the user's partset files of one kind. Selecting a partset loads
// it at once; OK, Return or a double-click keep the result, Cancel lets the core put the
// program back. It also deletes user partsets, hides and restores factory partsets and opens
// the kind's folder in the desktop's file browser. Message thread.
//
// Rows never delete themselves: every action that rebuilds the tree asks the panel, which
// rebuilds once the event that started it is over.

#include "presets/AlertAsker.h"
#include "presets/PartsetTreeView.h"
#include "presets/RootPartsetTreeViewItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

class IPresetFileHandler;
class ImageManager;
class PartsetDefinition;

class PartsetBrowserComponent : public juce::Component,
                                public juce::Button::Listener,
                                private juce::AsyncUpdater
{
public:
    static constexpr int kWidth = 240, kHeight = 288;
    /** Which browser closeBrowsers closes. */
    static constexpr int kCloseWhich = 2;

    /** deletedFactoryPartsets is the kind's list of hidden factory partsets, edited in place;
        the definition, the library-root text and the list outlive the panel. */
    PartsetBrowserComponent (PartsetDefinition& definition, int partsetId, IPresetFileHandler* handler,
                             const juce::String& libraryRoot, ImageManager* images,
                             juce::StringArray& deletedFactoryPartsets,
                             PresetBrowserAsker& asker = AlertAsker::getDefault());
    ~PartsetBrowserComponent() override;

    juce::StringArray& getDeletedFactoryPartsets() noexcept { return deletedFactoryPartsets; }
    const juce::String& getLibraryRoot() const noexcept { return libraryRoot; }
    IPresetFileHandler* getHandler() const noexcept { return handler; }
    ImageManager* getImages() const noexcept { return images; }
    int getPartsetId() const noexcept { return partsetId; }
    PartsetTreeView& getTree() noexcept { return tree; }
    RootPartsetTreeViewItem& getRootItem() noexcept { return *root; }
    juce::ImageButton& getOkButton() noexcept { return okButton; }
    juce::ImageButton& getCancelButton() noexcept { return cancelButton; }

    /** Asks, then hides the selected factory partsets and deletes the selected user partset
        files; a file that could not be deleted is reported. The tree is rebuilt afterwards. */
    void deleteSelectedPartsets();
    /** Shows every hidden factory partset of this kind again (tree rebuilt afterwards). */
    void restoreFactoryPartsets();
    /** Opens the kind's user folder in the desktop's file browser, when it exists. */
    void showInExplorer();
    /** Closes and reopens the root once the current event is over. */
    void requestRebuild();
    /** The rebuild now (what requestRebuild leads to). */
    void rebuildNow();
    /** Asks the core to close the browser once the current event is over (rows and keys:
        closing deletes the panel with its rows). */
    void closeLater (bool accepted);

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;

private:
    void handleAsyncUpdate() override { rebuildNow(); }

    PartsetDefinition& definition;
    const int partsetId;
    IPresetFileHandler* handler;
    const juce::String& libraryRoot;
    ImageManager* images;
    juce::StringArray& deletedFactoryPartsets;
    PresetBrowserAsker& asker;
    std::unique_ptr<juce::DropShadowEffect> shadow;
    PartsetTreeView tree;
    std::unique_ptr<RootPartsetTreeViewItem> root;
    juce::ImageButton okButton { "OK" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PartsetBrowserComponent)
};
