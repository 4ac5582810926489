#pragma once
// A panel that groups other widgets and draws behind them: its image, a framed dark field, or a
// plain fill. It takes no clicks itself; its children do. The FlashImage UI event swaps its
// image for a few timer ticks (the editor's status lights).

#include "editor/toolkit/IImageDisplay.h"
#include "editor/toolkit/Widget.h"

class KUVContainer : public Widget, public IImageDisplay
{
public:
    enum DrawMode
    {
        drawNothing = 0,
        drawImage = 1,
        drawFramedField = 3,
        drawDarkFill = 4,
        drawLightFill = 5
    };

    KUVContainer();

    /** Shows the image from now on (draw mode 1). */
    void setImage (int imageId);
    void setDrawMode (int mode);

    int getImage() const noexcept { return imageId; }
    int getDrawMode() const noexcept { return drawMode; }

    void showImage (int id) override { setImage (id); }
    void paint (juce::Graphics& g) override;

private:
    int imageId = 0;
    int drawMode = drawNothing;
};
