#pragma once
// Widgets are made by integer type id: each editor keeps a map from type id to a function that
// allocates a widget of that class.

#include <map>
#include <new>

class Widget;

/** Allocates a new widget; null only when allocation fails. */
using WidgetFactoryFunction = Widget* (*)();

/** The widget types an editor can create, by type id. */
using WidgetFactoryMap = std::map<int, WidgetFactoryFunction>;

/** The type ids of the toolkit's and the product's widgets. Id 12 is not used. */
namespace WidgetTypeId
{
enum : int
{
    container = 0,
    rotary = 1,
    button = 2,
    command = 3,
    label = 4,
    programName = 5,
    cpuMeter = 6,
    vuMeter = 7,
    combo = 8,
    tempo = 9, // standalone program only
    polyMeter = 10,
    radioButton = 11,
    partsetOpen = 13,
    partsetSave = 14,
    paramDisplay = 15,
    undoRedoButton = 16,
    grid = 61680,
    pitchDisplay = 61681,
    sizeableRadioButton = 61682,
    sizeableButton = 61683,
    toggleRadio = 61684,
    colouredRotary = 61685
};
} // namespace WidgetTypeId

/** The factory function of a widget class, for WidgetFactoryMap entries. */
template <class WidgetClass>
Widget* createWidgetOfClass()
{
    return new (std::nothrow) WidgetClass();
}
