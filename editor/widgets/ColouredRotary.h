#pragma once
// The product's knob: a KUVRotary drawn from the product's coloured film strip (image 12).

#include "editor/widgets/KUVRotary.h"

class ColouredRotary : public KUVRotary
{
public:
    static constexpr int kColouredStripImage = 12;

    ColouredRotary() : KUVRotary (kColouredStripImage) {}
};
