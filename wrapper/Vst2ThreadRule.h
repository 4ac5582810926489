#pragma once
// The thread rule of the plug-in's VST 2.4 entry, in one place. Every other file of the entry
// refers here instead of stating its own part of it.
//
// Hosts call a plug-in from several threads, and not all of them as the VST 2.4 rules ask: they
// make instances on loader threads while another thread idles open editors, switch the plug-in
// off and on from their main thread while the audio thread finishes a block, answer the
// plug-in's notices by closing it, or close it while a callback on another thread waits for the
// closing thread. The entry keeps JUCE's wrapper safe from all of this with one record per
// instance (Vst2Instance), holding one state under one lock, and these rules:
//
// | Host call                             | Threads hosts use          | What it goes through             | May wait for                       | Calls the host           | Touches the editor |
// |---------------------------------------|----------------------------|----------------------------------|------------------------------------|--------------------------|--------------------|
// | VSTPluginMain                         | main, loader, scanner      | the life lock                    | another making or close            | version queries only     | no                 |
// | effClose                              | main, any                  | the close (below)                | the instance's blocks, the scope;  | never: nothing of the    | Linux: closes it   |
// |                                       |                            |                                  | never for calls in JUCE on other   | instance's reaches the   | in the scope       |
// |                                       |                            |                                  | threads (they run JUCE's close)    | host from its start      |                    |
// | effMainsChanged, effSetSampleRate,    | main, audio device thread  | a restart: the instance's        | the instance's blocks and other    | JUCE's queries           | no                 |
// | effSetBlockSize, effSetProcessPrecision,|                          | restart lock, its block gate shut| restarts of the instance           |                          |                    |
// | effSetSpeakerArrangement              |                            |                                  |                                    |                          |                    |
// | effEditGetRect, effEditOpen, the      | main (GUI)                 | the editor scope, waited for     | the thread inside the scope        | JUCE's queries           | yes                |
// | host's content scale                  |                            | (Vst2EditorThread); an open from |                                    |                          |                    |
// | (effVendorSpecific "PreS" "AeCs")     |                            | inside JUCE runs once the thread |                                    |                          |                    |
// |                                       |                            | has left JUCE                    |                                    |                          |                    |
// | effEditClose                          | main (GUI)                 | the editor scope: the close runs | the thread inside to run it, or to | JUCE's queries           | yes: ends only its |
// |                                       |                            | on the thread inside (its modal  | leave the scope (when it runs no   |                          | own editor's modal |
// |                                       |                            | loop's messages) or here         | messages)                          |                          | windows and menus  |
// | effEditIdle                           | main or a timer thread     | the editor scope when free       | nothing                            | JUCE's queries           | yes                |
// | effEditKeyDown, effEditKeyUp          | main (GUI)                 | the scope when free, else JUCE's | JUCE's message-manager lock        | no                       | yes                |
// |                                       |                            | message-manager lock             |                                    |                          |                    |
// | processReplacing,                     | audio                      | the block gate (atomics only)    | never: no lock, no allocation      | JUCE's time query        | no                 |
// | processDoubleReplacing,               |                            |                                  |                                    |                          |                    |
// | effProcessEvents                      |                            |                                  |                                    |                          |                    |
// | setParameter, getParameter            | any, audio among them      | the record's user count (atomic) | never                              | no                       | no                 |
// | every other dispatcher call           | any                        | a call in flight                 | nothing                            | JUCE's queries           | no                 |
//
// JUCE's queries are the host calls that JUCE's wrapper needs an answer to (the time, the host's
// version and abilities, a window size); they go to the host at once, on the thread that asks.
// The notices, which answer nothing (audioMasterAutomate, BeginEdit, EndEdit, UpdateDisplay,
// IOChanged), are never made from inside JUCE's code nor from JUCE's own threads: JUCE's calls
// put them in the instance's queue, and they are delivered on the host's own thread at the end
// of the next host call that is outside JUCE again (Vst2Notices). A host that answers one by
// closing the instance, or whose callback waits for the thread that closes it, therefore never
// waits for itself: the close neither waits for a delivery under way nor makes one after it.
//
// An editor's close (effEditClose, or effClose with the editor open) ends that editor's own modal
// windows and menus and no other instance's: JUCE's modal stack and menus are the process's, so
// JUCE's own calls that would end them all are redirected to the closing editor's while the
// entry calls JUCE to open, close or delete an editor (Vst2EditorClosing). While another thread
// is inside the scope in a modal loop (another instance's dialog or menu, opened from an idle
// call), that thread runs the close from its loop's messages, and the loop stays up; the closing
// thread waits for that, or for the scope to be free, whichever comes first.
//
// The close: new calls are refused from its start (they do nothing, blocks play silence), the
// notices not yet delivered are dropped and JUCE's calls to the host for the instance answered
// 0, the editor goes (Linux), and JUCE's own close runs at once unless a call of another thread
// is still inside JUCE for the instance: then the last of those threads runs it once it has left
// JUCE, and effClose returns without waiting. That call may be an idle call whose modal loop
// (another instance's dialog or menu, since JUCE's messages are every editor's) waits for the
// user's answer. When the closing thread is itself inside JUCE for it (a host that closes from
// one of JUCE's queries), JUCE's close runs when that thread has left JUCE. So does an editor's close
// or open from inside JUCE (a host that answers JUCE's request to size its window, made while
// JUCE's editor frame is on the stack, by closing the editor and opening it again): JUCE's open
// deletes the editor still there, and would delete it beneath that frame. On Windows, where the host's window thread runs the plug-in's own modal
// loops (a dialog, a question, a menu) from its messages, a close that comes from inside one is
// put off until the loop has unwound (Vst2ModalClose). A record stays in memory for good and is only used again for another
// instance once nobody uses it, so a call that comes back from the host, or a block that a host
// still makes after the close, only ever finds a closed record (or none) and returns.
//
// Lock order, outermost first; nothing waits for an outer one while it holds an inner one, and
// no lock is held while the entry calls the host:
//   1. the life lock (making and closing JUCE's instances, Vst2Entry.cpp)
//   2. the editor scope (Vst2EditorThread)
//   3. an instance's restart lock (Vst2Instance::restartLock)
//   4. an instance's state lock (Vst2Instance::lock)
//   5. the registry's lock (Vst2Instances), and the list of what waits for a thread to leave
//      JUCE (Vst2Instance::whenThisThreadLeavesJuce); neither is held while anything else runs
// The audio thread takes none of them.
