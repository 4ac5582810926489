#pragma once
// The process-wide text-entry flag: true while a friendly text field has the keyboard focus
// or a modal dialog runs. The VST wrapper's key forwarding reads it: while it is false the
// host keeps the space bar (transport), while it is true the editor takes it.

/** Sets or clears the flag (message thread). */
void setTextEntryActive (bool active) noexcept;

/** The flag; any thread may read it. */
bool isTextEntryActive() noexcept;
