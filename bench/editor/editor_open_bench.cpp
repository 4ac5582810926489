// How long the editor takes to open (the frame, the toolkit's pictures decoded, the caches
// filled) and what one timer tick of an idle editor costs. Prints figures; run under an X
// server (xvfb-run -a).

#include "core/PluginCore.h"
#include "editor/EditorBase.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/toolkit/ToolkitImages.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    PluginCore core;
    constexpr int rounds = 15;

    std::vector<double> open, images, ticks;
    for (int i = 0; i < rounds; ++i)
    {
        const double t0 = nowMs();
        std::unique_ptr<juce::AudioProcessorEditor> editor (core.createEditorIfNeeded());
        open.push_back (nowMs() - t0);

        auto* base = dynamic_cast<EditorBase*> (editor.get());
        base->stopTimer();
        const double t1 = nowMs();
        constexpr int tickCount = 200;
        for (int t = 0; t < tickCount; ++t)
        {
            base->getWidgetManager().pollWidgets();
            base->processUIEvents();
        }
        ticks.push_back ((nowMs() - t1) * 1000.0 / tickCount);

        const double t2 = nowMs();
        ImageManager m;
        ToolkitImages::registerBaseImages (m);
        images.push_back (nowMs() - t2);
    }

    std::printf ("editor open (frame, pictures, caches): median %.1f ms over %d opens\n", median (open), rounds);
    std::printf ("  of which the toolkit's pictures decoded: median %.1f ms\n", median (images));
    std::printf ("idle tick (poll widgets, carry out events): median %.1f us\n", median (ticks));
    return 0;
}
