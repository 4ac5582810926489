#pragma once
// The editor the core opens until the product's own editor takes its place: the toolkit's
// frame alone (top bar, status bar, activity lights) at the product's size of 780 x 515.

#include "editor/EditorBase.h"

class FrameEditor final : public EditorBase
{
public:
    static constexpr int kWidth = 780, kHeight = 515;

    explicit FrameEditor (PluginCore* core);

    bool handleCommand (int, int) override { return false; }
    void parameterChanged (int, float) override {}
    void parameterStateChanged (int, const ClosedParameterInternal&) override {}
    void stateLoaded() override {}
};
