#pragma once
// A radio that switches its parameter back to 0 when the lit one is clicked again. The product
// pairs two of them on one parameter (own values 1 and 2, last index 2).

#include "editor/widgets/SizeableRadioButton.h"

class ToggleRadio : public SizeableRadioButton
{
public:
    ToggleRadio();

protected:
    int indexAfterClick() const override;
    bool showsPress() const override { return isPressed(); }
};
