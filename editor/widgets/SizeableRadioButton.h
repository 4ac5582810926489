#pragma once
// A radio button whose size the layout chooses; in mapping mode the dark box covers all of it
// and the learnt controller is centred across its whole width.

#include "editor/widgets/KUVRadioButton.h"

class SizeableRadioButton : public KUVRadioButton
{
public:
    SizeableRadioButton();

protected:
    explicit SizeableRadioButton (bool ownSize);
};
