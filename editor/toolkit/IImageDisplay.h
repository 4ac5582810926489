#pragma once
// A widget that can show one registered image (the toolkit's container). The FlashImage UI
// event works on widgets of this kind only.

class IImageDisplay
{
public:
    virtual ~IImageDisplay() = default;
    /** Shows the image of that id over the whole widget (the container's image draw mode). */
    virtual void showImage (int imageId) = 0;

protected:
    IImageDisplay() = default;
};
