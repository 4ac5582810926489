#pragma once
// How the core, the browsers and the dialogs reach the editor's images.

class ImageManager;

class IImageManagerAccessor
{
public:
    virtual ~IImageManagerAccessor() = default;
    /** The editor's image manager; it lives as long as the editor. */
    virtual ImageManager* getImageManager() = 0;

protected:
    IImageManagerAccessor() = default;
};
