/*
 * Fixes the editor's size, then runs the inherited processUIEvents() once at construction.
 */
#include "editor/FrameEditor.h"

FrameEditor::FrameEditor (PluginCore* core) : EditorBase (core)
{
    setSize (kWidth, kHeight);
    processUIEvents();
}
