#pragma once
// An on/off button whose size the layout chooses; in mapping mode the dark box covers all of it
// and the learnt controller is centred across its whole width.

#include "editor/widgets/KUVButton.h"

class SizeableButton : public KUVButton
{
public:
    SizeableButton();
};
