#pragma once
// What the product editor remembers of the enumerated parameters that choose which of its
// panels and knobs are shown. Filled when the editor opens and kept up to date by
// UIEditor::parameterChanged; the visibility rules read it. Message thread only.

#include <array>

struct UIDisplayState
{
    int visibleVoice = 0;                  ///< "VisibleVoice": the voice page shown (0 to 4)
    std::array<int, 5> shiftMode {};       ///< "ShiftMode1" to "ShiftMode5"; 2 is diatonic
    int lfoPage = 0;                       ///< "LFO": the LFO box shown (0 to 3)
    std::array<bool, 4> lfoTempoSync {};   ///< "LFO1TempoSync" to "LFO4TempoSync"
    bool tempoSync = false;                ///< "TempoSync"
    bool bottomPanel = false;              ///< "BottomPanel": false the LFO and grain panel, true tracking
};
