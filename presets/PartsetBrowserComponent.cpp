/*
 * Builds the partset panel and carries out what its rows and buttons ask for. Deleting and
 * restoring change the hidden list or the files first and then request a rebuild, which runs later
 * from the message loop and makes the root close and reopen. Closing goes to the handler, which
 * destroys the panel, so rows use the deferred closeLater while the buttons call the handler
 * directly as their last step. Safe pointers cover the places where the panel may vanish during a
 * question or before a posted call runs.
 */
#include "presets/PartsetBrowserComponent.h"

#include "core/CoreInterfaces.h"
#include "core/platform/SystemOpener.h"
#include "editor/toolkit/ImageManager.h"
#include "presets/NodePartsetTreeViewItem.h"
#include "presets/PartsetEntries.h"
#include "presets/PartsetMessages.h"
#include "presets/PartsetRegistry.h"

namespace
{
void setPartsetButtonImages (juce::ImageButton& button, ImageManager* images, int normal, int over, int down)
{
    // Without an image manager the buttons get null images but keep their place and their clicks.
    auto image = [images] (int id) { return images != nullptr ? images->getImage (id) : juce::Image(); };
    const juce::Colour none;
    button.setImages (false, true, true, image (normal), 1.0f, none, image (over), 1.0f, none, image (down), 1.0f, none);
}
} // namespace

PartsetBrowserComponent::PartsetBrowserComponent (PartsetDefinition& d, int id, IPresetFileHandler* h,
                                                  const juce::String& root_, ImageManager* i,
                                                  juce::StringArray& deleted, PresetBrowserAsker& a)
    : definition (d), partsetId (id), handler (h), libraryRoot (root_), images (i), deletedFactoryPartsets (deleted),
      asker (a), shadow (std::make_unique<juce::DropShadowEffect>()), tree (*this)
{
    // The component stores only the raw pointer, so the effect has to stay alive until it is
    // detached in the destructor.
    setComponentEffect (shadow.get());

    tree.setColour (juce::TreeView::backgroundColourId, juce::Colours::white);
    tree.setBounds (10, 10, 220, PartsetTreeView::heightWithoutBar());
    tree.setRootItemVisible (true);
    tree.setMultiSelectEnabled (true);
    addAndMakeVisible (tree);

    root = std::make_unique<RootPartsetTreeViewItem> (*this, definition.getCaption(), definition.getName(),
                                                      definition.getFactoryXml());
    root->setOpen (true);
    // The tree does not own its root item; the unique_ptr does.
    tree.setRootItem (root.get());

    setPartsetButtonImages (okButton, images, 10046, 10048, 10047);
    setPartsetButtonImages (cancelButton, images, 10049, 10051, 10050);
    okButton.setBounds (91, 259, 70, 20);
    cancelButton.setBounds (164, 259, 70, 20);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    okButton.addListener (this);
    cancelButton.addListener (this);

    setSize (kWidth, kHeight);
}

PartsetBrowserComponent::~PartsetBrowserComponent()
{
    // A pending rebuild is dropped first, then the effect and the root are each detached before
    // being freed, since the component and the tree hold plain pointers to them.
    cancelPendingUpdate();
    setComponentEffect (nullptr);
    shadow.reset();
    tree.setRootItem (nullptr);
    root.reset();
}

void PartsetBrowserComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF484848));
    g.fillRoundedRectangle (4.0f, 4.0f, (float) getWidth() - 8.0f, (float) getHeight() - 8.0f, 2.0f);
}

void PartsetBrowserComponent::buttonClicked (juce::Button* button)
{
    // The core deletes the panel inside closeBrowsers: nothing of it is used afterwards.
    if (handler != nullptr && (button == &okButton || button == &cancelButton))
        handler->closeBrowsers (kCloseWhich, button == &okButton);
}

void PartsetBrowserComponent::deleteSelectedPartsets()
{
    const int count = tree.getNumSelectedItems();
    if (count == 0)
        return;
    // What to remove is taken before asking: the rows may be rebuilt while the question is up.
    std::vector<PartsetEntry> chosen;
    // Names and aliases are copied, not row pointers; selected items that are not partset rows are
    // left out by the cast.
    for (int i = 0; i < count; ++i)
        if (auto* node = dynamic_cast<NodePartsetTreeViewItem*> (tree.getSelectedItem (i)))
            chosen.push_back ({ node->getName(), node->getAlias() });

    juce::Component::SafePointer<PartsetBrowserComponent> self (this);
    const bool confirmed = asker.confirm (count == 1 ? PartsetMessages::kConfirmRemoveOne
                                                     : PartsetMessages::kConfirmRemoveMany);
    // The null test comes first because the panel can be closed while the question is open, and
    // every member used below would be gone.
    if (self == nullptr || ! confirmed)
        return;

    juce::StringArray failed;
    for (const auto& entry : chosen)
        if (! PartsetEntries::remove (entry.alias, libraryRoot, deletedFactoryPartsets))
            failed.add (entry.name);
    // Requested before the report, so no member is needed once the message has been shown.
    requestRebuild();
    // The message text already ends in an opening quote, so failures A and B read "A", "B" after
    // it.
    if (! failed.isEmpty())
        asker.report (juce::String (PartsetMessages::kRemoveFailed) + failed.joinIntoString ("\", \"") + "\"");
}

void PartsetBrowserComponent::restoreFactoryPartsets()
{
    deletedFactoryPartsets.clear();
    requestRebuild();
}

void PartsetBrowserComponent::showInExplorer()
{
    const auto folder = PartsetEntries::userFolder (libraryRoot, definition.getName());
    if (folder == juce::File() || ! folder.isDirectory())
        return;
    // The system's file manager (Explorer on Windows), the path as one argument, never a
    // shell command line.
    SystemOpener::open (folder.getFullPathName());
}

// Several requests before the message loop runs lead to a single rebuild.
void PartsetBrowserComponent::requestRebuild() { triggerAsyncUpdate(); }

void PartsetBrowserComponent::rebuildNow()
{
    // A direct call also covers a request still waiting, which would otherwise rebuild a second
    // time.
    cancelPendingUpdate();
    // Opening a root that is already open changes nothing, so it has to be closed first.
    root->setOpen (false);
    root->setOpen (true);
}

void PartsetBrowserComponent::closeLater (bool accepted)
{
    juce::Component::SafePointer<PartsetBrowserComponent> self (this);
    // The posted call can run after the panel is gone, so it carries a safe pointer instead of
    // this.
    juce::MessageManager::callAsync ([self, accepted]
    {
        if (self != nullptr && self->handler != nullptr)
            self->handler->closeBrowsers (kCloseWhich, accepted);
    });
}
