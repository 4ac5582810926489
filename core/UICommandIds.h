#pragma once
// The numbered commands that the editor's menus and buttons and the standalone window send to
// the core through IUICommandHandler::handleUICommand (command, argument). The argument is 0
// unless a command says otherwise. The core carries out the ones it knows and passes the rest
// to the processor, then to the open editor. A command button's widget id is the command it
// sends, so the editor's frame takes its button ids from here.

namespace UICommand
{
enum Id : int
{
    previousProgram = 100004,
    nextProgram = 100005,
    initialiseProgram = 100006,
    optionsMenu = 100007,             ///< carried out by the editor
    midiMenu = 100008,                ///< carried out by the editor
    startMidiLearn = 100009,
    stopMidiLearn = 100010,
    audioMidiSettings = 100011,       ///< the standalone program's device settings dialog
    aboutBox = 100019,
    manual = 100021,
    makerWebsite = 100024,
    compare = 100025,
    loadFromPresetBrowser = 100026,   ///< toggles the docked preset browser
    saveFromPresetBrowser = 100027,
    editProgramChangeList = 100028,
    openPartsetBrowser = 100030,      ///< argument: the partset kind; toggles its browser
    savePartset = 100031              ///< argument: the partset kind
};
} // namespace UICommand
