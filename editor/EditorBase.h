#pragma once
// The toolkit's common plug-in editor. It owns the editor's services (widget registry, widget
// types, UI event queue, parameter bindings, images, state caches), builds the frame every
// product shares (a top bar with the program controls and the MIDI and options menus, a status
// bar with two activity lights and a label), listens to the core's three change broadcasters,
// polls the widgets and carries out queued UI events on its timer, shows the options and MIDI
// menus and turns Escape and Return into browser commands. A product editor derives from it and
// adds its own widgets inside the root container.
//
// The editor reaches the core only through the interface pointers taken at construction. Every
// operation runs on the message thread; the constructor takes JUCE's message-manager lock.

#include "core/CoreInterfaces.h"
#include "core/UICommandIds.h"
#include "editor/toolkit/IEditorParameterListener.h"
#include "editor/toolkit/IEventQueueAccessor.h"
#include "editor/toolkit/IImageManagerAccessor.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/MidiMappingCache.h"
#include "editor/toolkit/ParameterWidgetBindings.h"
#include "editor/toolkit/UIEventHandler.h"
#include "editor/toolkit/UIEventQueue.h"
#include "editor/toolkit/UIStateCache.h"
#include "editor/toolkit/WidgetFactory.h"
#include "editor/toolkit/WidgetManager.h"
#include "editor/toolkit/XEventsLeftInQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class PluginCore;
class Widget;

class EditorBase : public juce::AudioProcessorEditor,
                   public juce::ChangeListener,
                   public IEventQueueAccessor,
                   public IUICommandHandler,
                   public juce::Timer,
                   public IImageManagerAccessor,
                   public IEditorParameterListener
{
public:
    /** Widget ids of the frame. The command buttons' ids are also the commands they send. */
    enum FrameId : int
    {
        rootContainer = 100000,
        topBar = 100001,
        statusBar = 100002,
        programName = 100003,
        previousProgram = UICommand::previousProgram,
        nextProgram = UICommand::nextProgram,
        newProgram = UICommand::initialiseProgram,
        optionsButton = UICommand::optionsMenu,
        midiButton = UICommand::midiMenu,
        tempoField = 100013, // standalone program only
        midiLight = 100016,
        secondLight = 100017,
        statusLabel = 100018,
        compareButton = UICommand::compare,
        saveButton = UICommand::saveFromPresetBrowser,
        mainPanel = 100029,
        undoButton = 100032,
        redoButton = 100033
    };

    /** Images of the activity lights: lit and at rest. */
    static constexpr int kMidiLightOn = 10003, kMidiLightOff = 10004;
    static constexpr int kSecondLightOn = 10001, kSecondLightOff = 10002;
    /** How many timer ticks a light stays lit after the last report. */
    static constexpr int kLightTicks = 5;
    /** The timer's first interval after construction, then its interval after every tick. */
    static constexpr int kFirstTickMs = 10, kTickMs = 33;
    /** The editor's background. */
    static constexpr juce::uint32 kBackgroundColour = 0xffd8d8d8;
    /** What the status label shows while MIDI learn is on. */
    static constexpr const char* kLearnStatusText = "MIDI Learn: click a control, then move a MIDI controller.";

    /** The core's side as the editor sees it: plain pointers, none owned, any may be null. */
    struct CoreLinks
    {
        IParameterChangeNotifier* changeNotifier = nullptr;
        IGetParameterValue* parameterValues = nullptr;
        IUICommandHandler* commandHandler = nullptr;
        IGetStateValue* stateValues = nullptr;
        IParameterValueDescriber* valueDescriber = nullptr;
        IOptionsMenuExtender* menuExtender = nullptr;
        IPresetFileHandler* presetFiles = nullptr;
        IUndoHandler* undoHandler = nullptr;
        IQueryPreset* presetQuery = nullptr;
        /** The core's own broadcaster: a parameter value or the program name changed. */
        juce::ChangeBroadcaster* parameterBroadcaster = nullptr;

        /** Every interface of the core; all null for a null core. */
        static CoreLinks of (PluginCore* core);
    };

    /** Builds the editor and its frame on the core; the size is set by the subclass. */
    explicit EditorBase (PluginCore* core);
    /** Stops the timer first, then lets the core accept and close its browsers, then deletes the
        widgets (see the destructor's notes). */
    ~EditorBase() override;

    //==============================================================================
    /** Every UI command that the editor base does not carry out itself. */
    virtual bool handleCommand (int command, int argument) = 0;
    /** A program or host state was loaded (status flag 2). */
    virtual void stateLoaded() = 0;
    // parameterChanged and parameterStateChanged (IEditorParameterListener) are pure too: told
    // after the widgets bound to the parameter were.

    //==============================================================================
    /** UICommand::optionsMenu shows the options menu, UICommand::midiMenu the MIDI menu; every
        other command, and these two when their menu could not be shown, go to handleCommand. */
    bool handleUICommand (int command, int argument) override;

    /** False (nothing shown) without the core's state interface; true otherwise, also when the
        Options button is missing and nothing was shown. Modal: returns after the choice. */
    bool showOptionsMenu();
    /** The same for the MIDI menu, attached to the MIDI button. */
    bool showMidiMenu();

    /** The options menu as it would be shown now; items carry their menu ids. */
    juce::PopupMenu buildOptionsMenu();
    /** The MIDI menu for the given learn state. */
    static juce::PopupMenu buildMidiMenu (bool learning);

    //==============================================================================
    bool registerImage (int imageId, const void* pngData, int size);
    /** Registers the toolkit's pictures (10000 to 10091 but 10016 and 10017). */
    void registerBaseImages();

    /** Creates a widget through the widget manager (parameters: up to 16, ending at -1). */
    Widget* createWidget (int parentId, int typeId, int widgetId, const int parameters[16], int x, int y, int w, int h,
                          bool visible);
    /** The same, created hidden. */
    Widget* createWidget (int parentId, int typeId, int widgetId, const int parameters[16], int x, int y, int w, int h);

    void postSetVisible (int widgetId, bool visible);
    /** Carries out the queued UI events once. */
    void processUIEvents();

    /** The bound widgets first, then parameterChanged. */
    void dispatchParameterValue (int parameterIndex, float value);
    /** The bound widgets first, then parameterStateChanged. */
    void dispatchParameterState (int parameterIndex, const ClosedParameterInternal& state);

    /** Shows the status bar and the main panel (after a docked browser closed). */
    void showMainPanels();
    /** Shows or hides the main panel alone. */
    void setMainPanelVisible (bool visible);

    /** True in the standalone program: its frame also holds the tempo field. */
    bool isStandaloneProgram() const noexcept;

    /** The text of the status label 100018 (empty when it is missing). */
    void setStatusText (const juce::String& text);
    juce::String getStatusText() const;

    //==============================================================================
    UIEventQueue* getEventQueue() override { return &events; }
    ImageManager* getImageManager() override { return &images; }
    WidgetManager& getWidgetManager() noexcept { return widgets; }
    ParameterWidgetBindings& getBindings() noexcept { return bindings; }
    UIStateCache& getStateCache() noexcept { return stateCache; }
    MidiMappingCache& getMappingCache() noexcept { return mappingCache; }
    const CoreLinks& getCoreLinks() const noexcept { return coreLinks; }
    /** The widget types this editor creates, by type id. */
    const WidgetFactoryMap& getWidgetTypes() const noexcept { return widgetTypes; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    /** Escape and Return without modifiers close the browsers (not accepted, accepted). */
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Polls the widgets, carries out the queued events and starts the next 33 ms interval. */
    void timerCallback() override;
    /** Reads and clears the core's status flags 0, 1, 2 and acts on them. */
    void pollStatusFlags();

protected:
    /** For a processor that is not a PluginCore (tests, other shells): the core's side given
        piece by piece. */
    EditorBase (juce::AudioProcessor& processor, const CoreLinks& links);

    /** Adds a widget type; subclasses may add more before creating widgets. The first factory
        registered for a type id stays: registering an id again changes nothing. */
    void registerWidgetType (int typeId, WidgetFactoryFunction make) { widgetTypes.emplace (typeId, make); }

private:
    void construct();
    /** The toolkit's widget types (EditorFrame.cpp). */
    void registerToolkitWidgetTypes();
    /** The frame's widgets in table order (EditorFrame.cpp). */
    void buildFrame();
    /** The status label follows MIDI learn mode. */
    void showLearnState();
    void runOptionsChoice (int chosen);
    /** Without the core's state: false. Without the button: true, nothing shown. Otherwise shows
        the built menu attached to the button, acts on the choice (0 when dismissed) when the
        editor still exists, and returns true. */
    bool showMenuAt (int buttonId, const std::function<juce::PopupMenu()>& build, const std::function<void (int)>& act);

    WidgetManager widgets;
    UIEventQueue events;
    ParameterWidgetBindings bindings;
    ImageManager images;
    WidgetFactoryMap widgetTypes;
    CoreLinks coreLinks;
    juce::ChangeBroadcaster* stateBroadcaster = nullptr;
    juce::ChangeBroadcaster* learnBroadcaster = nullptr;
    Widget* root = nullptr;
    UIStateCache stateCache;
    MidiMappingCache mappingCache;
    UIEventHandler eventHandler { events, widgets, bindings };
    int shownLearnState = -1;
    /** Clicks and keys that JUCE's loop would leave waiting are taken at once. */
    juce::SharedResourcePointer<XEventsLeftInQueue::Watch> xEventsWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorBase)
};
