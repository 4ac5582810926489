#include "editor/widgets/ToggleRadio.h"

ToggleRadio::ToggleRadio() : SizeableRadioButton (true)
{
    learnBox = LearnBox(); // the box and band of the plain radio
}

int ToggleRadio::indexAfterClick() const
{
    return isSelected() ? 0 : getOwnValue();
}
