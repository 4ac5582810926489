/*
 * Connects the editor to the core and carries changes between the two. Both constructors end in
 * construct(), which prepares the widget context and the frame before the listeners, caches and
 * binding targets that work on them. After that, work arrives in two ways: change messages refresh
 * a cache or read the status flags, and timer ticks poll the widgets, carry out queued events and
 * update the learn text. Light flashes are only queued when the flags are read; processUIEvents
 * carries them out. The destructor detaches the listeners and stops the timer before the widgets
 * are deleted.
 */
#include "editor/EditorBase.h"

#include "core/PluginCore.h"
#include "editor/toolkit/KUVLookAndFeel.h"
#include "editor/toolkit/ModalOwners.h"
#include "editor/toolkit/ToolkitImages.h"
#include "editor/toolkit/Widget.h"

EditorBase::CoreLinks EditorBase::CoreLinks::of (PluginCore* c)
{
    CoreLinks links;
    if (c == nullptr)
        return links;
    links.changeNotifier = c;
    links.parameterValues = &c->getParameterValues();
    links.commandHandler = c;
    links.stateValues = c;
    links.valueDescriber = c;
    links.menuExtender = c;
    links.presetFiles = c;
    links.undoHandler = c;
    links.presetQuery = c;
    // The same base-class pointer that JUCE hands to changeListenerCallback, so the source can be
    // compared with it there.
    links.parameterBroadcaster = static_cast<juce::ChangeBroadcaster*> (c);
    return links;
}

EditorBase::EditorBase (PluginCore* c) : juce::AudioProcessorEditor (c), coreLinks (CoreLinks::of (c))
{
    construct();
}

EditorBase::EditorBase (juce::AudioProcessor& p, const CoreLinks& links) : juce::AudioProcessorEditor (p), coreLinks (links)
{
    construct();
}

// Runs inside the base constructor, before the subclass part exists: a virtual call made here does
// not reach the subclass, and its own widget types and widgets can only be added afterwards.
void EditorBase::construct()
{
    // Off the message thread, JUCE components may be touched only while this lock is held, so it
    // covers the whole method.
    const juce::MessageManagerLock mml;

    // Every editor draws with the toolkit's look; the first one made installs it.
    useKuvLookAndFeel();
    // Its alerts and dialogs block it alone.
    ModalOwners::addEditor (*this);
    // Must come before buildFrame, which creates its widgets by these type ids.
    registerToolkitWidgetTypes();

    if (coreLinks.stateValues != nullptr)
    {
        // Both broadcasters are fetched once and kept, so the destructor removes the listener from
        // the very objects it was added to.
        stateBroadcaster = coreLinks.stateValues->getStateBroadcaster();
        learnBroadcaster = coreLinks.stateValues->getMidiLearnBroadcaster();
    }

    WidgetContext context;
    context.editor = this;
    context.images = &images;
    context.changeNotifier = coreLinks.changeNotifier;
    context.parameterValues = coreLinks.parameterValues;
    context.stateValues = coreLinks.stateValues;
    context.commandHandler = coreLinks.commandHandler;
    context.valueDescriber = coreLinks.valueDescriber;
    context.undoHandler = coreLinks.undoHandler;
    context.presetQuery = coreLinks.presetQuery;
    // The widgets get their types, bindings and links to the core from here, so this comes before
    // buildFrame creates the first one.
    widgets.setContext (&widgetTypes, &bindings, context);

    registerBaseImages();
    buildFrame();

    if (coreLinks.parameterBroadcaster != nullptr)
        coreLinks.parameterBroadcaster->addChangeListener (this);
    if (stateBroadcaster != nullptr)
        stateBroadcaster->addChangeListener (this);
    // The frame exists by now. Each cache is set up only when the links it reads from are there;
    // presetQuery may still be null.
    if (coreLinks.parameterValues != nullptr)
        stateCache.initialise (this, &bindings, &widgets, coreLinks.parameterValues, coreLinks.presetQuery);
    if (learnBroadcaster != nullptr)
        learnBroadcaster->addChangeListener (this);
    if (coreLinks.parameterValues != nullptr && coreLinks.stateValues != nullptr)
        mappingCache.initialise (this, coreLinks.parameterValues, coreLinks.stateValues);

    bindings.setTargets (&widgets, this);

    startTimer (kFirstTickMs);
}

EditorBase::~EditorBase()
{
    ModalOwners::removeEditor (*this);
    if (learnBroadcaster != nullptr)
        learnBroadcaster->removeChangeListener (this);
    if (stateBroadcaster != nullptr)
        stateBroadcaster->removeChangeListener (this);
    if (coreLinks.parameterBroadcaster != nullptr)
        coreLinks.parameterBroadcaster->removeChangeListener (this);

    // The timer stops before anything is taken apart: closing a browser may run the message
    // loop (its own modal loops, deleting components), and a tick in there would poll widgets
    // and carry out events on an editor that is half gone.
    stopTimer();
    // Closes menus that are still open before the button they are attached to is deleted.
    juce::PopupMenu::dismissAllActiveMenus();

    // Done while the widget tree is still whole, and after the timer has stopped.
    if (coreLinks.stateValues != nullptr)
        coreLinks.stateValues->acceptAndCloseBrowsers();

    // root only points at a child that deleteAllChildren deletes. Cleared first, it is skipped by
    // any resized() call that comes during the deletion.
    root = nullptr;
    deleteAllChildren();
}

//==============================================================================
bool EditorBase::handleUICommand (int command, int argument)
{
    if (command == UICommand::optionsMenu && showOptionsMenu())
        return true;
    if (command == UICommand::midiMenu && showMidiMenu())
        return true;
    return handleCommand (command, argument);
}

//==============================================================================
bool EditorBase::registerImage (int imageId, const void* pngData, int size)
{
    return images.registerPng (imageId, pngData, size);
}

void EditorBase::registerBaseImages() { ToolkitImages::registerBaseImages (images); }

Widget* EditorBase::createWidget (int parentId, int typeId, int widgetId, const int parameters[16], int x, int y,
                                  int w, int h, bool visible)
{
    return widgets.createWidget (parentId, typeId, widgetId, parameters, x, y, w, h, visible);
}

Widget* EditorBase::createWidget (int parentId, int typeId, int widgetId, const int parameters[16], int x, int y,
                                  int w, int h)
{
    return createWidget (parentId, typeId, widgetId, parameters, x, y, w, h, false);
}

// Only queues the change; the widget keeps its state until processUIEvents runs, normally on the
// next timer tick.
void EditorBase::postSetVisible (int widgetId, bool visible) { events.post (UIEvent::setVisible (widgetId, visible)); }

void EditorBase::processUIEvents() { eventHandler.processUIEvents(); }

void EditorBase::dispatchParameterValue (int parameterIndex, float value)
{
    bindings.notifyValueChanged (parameterIndex, value);
    parameterChanged (parameterIndex, value);
}

void EditorBase::dispatchParameterState (int parameterIndex, const ClosedParameterInternal& state)
{
    bindings.notifyStateChanged (parameterIndex, state);
    parameterStateChanged (parameterIndex, state);
}

void EditorBase::showMainPanels()
{
    if (auto* w = widgets.findWidget (statusBar))
        w->setVisible (true);
    setMainPanelVisible (true);
}

void EditorBase::setMainPanelVisible (bool visible)
{
    // buildFrame creates no widget with this id, so the call does nothing until a subclass has
    // made one.
    if (auto* w = widgets.findWidget (mainPanel))
        w->setVisible (visible);
}

//==============================================================================
void EditorBase::paint (juce::Graphics& g) { g.fillAll (juce::Colour (kBackgroundColour)); }

bool EditorBase::keyPressed (const juce::KeyPress& key)
{
    // With a modifier the key is not used here: Shift+Return returns false, and JUCE offers it to
    // the next component.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    const bool escape = key.isKeyCode (juce::KeyPress::escapeKey);
    const bool enter = key.isKeyCode (juce::KeyPress::returnKey);
    if (! escape && ! enter)
        return false;
    // The second argument is the accept flag: Return passes true, Escape false. The key counts as
    // used even when there is no link to close browsers with.
    if (coreLinks.presetFiles != nullptr)
        coreLinks.presetFiles->closeBrowsers (0, enter);
    return true;
}

void EditorBase::resized()
{
    if (root != nullptr)
        root->setBounds (0, 0, getWidth(), getHeight());
    // The bar sits at x 1, so two pixels less than the editor leaves a one-pixel margin on each
    // side: 780 gives 778, the width buildFrame starts with. The status bar is not moved or
    // stretched here.
    if (auto* bar = widgets.findWidget (topBar))
        bar->setBounds (bar->getX(), bar->getY(), getWidth() - 2, bar->getHeight());
}

//==============================================================================
void EditorBase::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // With a null source ruled out, a broadcaster that is missing, and therefore null, cannot
    // match below.
    if (source == nullptr)
        return;
    if (source == coreLinks.parameterBroadcaster)
        stateCache.refresh();
    else if (source == stateBroadcaster)
        pollStatusFlags();
    else if (source == learnBroadcaster)
        mappingCache.refresh();
}

void EditorBase::pollStatusFlags()
{
    if (coreLinks.stateValues == nullptr)
        return;
    // Reading a flag clears it, so each is read once. All three are taken before stateLoaded runs,
    // so a flag raised during that call is kept for a later poll.
    const bool midiArrived = coreLinks.stateValues->fetchAndClearStateFlag (0);
    const bool secondActivity = coreLinks.stateValues->fetchAndClearStateFlag (1);
    const bool stateWasLoaded = coreLinks.stateValues->fetchAndClearStateFlag (2);

    if (stateWasLoaded)
        stateLoaded();
    // A light's event still queued takes the new one and starts counting again, so the light
    // stays lit until kLightTicks ticks after the last report.
    if (midiArrived)
        events.post (UIEvent::flashImage (midiLight, kMidiLightOn, kMidiLightOff, kLightTicks));
    // At 33 ms a tick, five ticks keep a light on for about 165 ms.
    if (secondActivity)
        events.post (UIEvent::flashImage (secondLight, kSecondLightOn, kSecondLightOff, kLightTicks));
}

void EditorBase::timerCallback()
{
    // Polling comes first, so that events the widgets post while being polled can be carried out
    // in the same tick.
    widgets.pollWidgets();
    processUIEvents();
    showLearnState();
    // Replaces the first 10 ms interval by 33 ms. The interval is started again after the work is
    // done, so a slow tick delays the next one.
    startTimer (kTickMs);
}

void EditorBase::showLearnState()
{
    if (coreLinks.stateValues == nullptr)
        return;
    // shownLearnState starts at -1, which matches neither 0 nor 1, so the first tick always writes
    // the label. Later ticks write it only when the mode changes, and a text set by other code
    // stays until then.
    const int learning = coreLinks.stateValues->isMidiLearnActive() ? 1 : 0;
    if (learning == shownLearnState)
        return;
    shownLearnState = learning;
    setStatusText (learning != 0 ? juce::String (kLearnStatusText) : juce::String());
}
