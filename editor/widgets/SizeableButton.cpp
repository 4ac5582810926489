/*
 * Makes the learn box and its caption follow the widget's size.
 */
#include "editor/widgets/SizeableButton.h"

SizeableButton::SizeableButton() : KUVButton (false)
{
    learnBox = { 0, 0, -1, -1, 0, -1, -1 };
}
