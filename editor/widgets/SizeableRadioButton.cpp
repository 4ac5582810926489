#include "editor/widgets/SizeableRadioButton.h"

SizeableRadioButton::SizeableRadioButton() : SizeableRadioButton (false) {}

SizeableRadioButton::SizeableRadioButton (bool ownSize) : KUVRadioButton (ownSize)
{
    // The box reaches one pixel beyond the top and bottom edges (clipped by the widget).
    learnBox = { 0, -1, -1, -1, 0, 0, -1 };
}
