#pragma once
// The editor's services and the core's interfaces that every widget is handed at creation.
// None of them is owned by the widget; any may be null (a widget tests before use).

class EditorBase;
class WidgetManager;
class ImageManager;
class IParameterChangeNotifier;
class IGetParameterValue;
class IGetStateValue;
class IUICommandHandler;
class IParameterValueDescriber;
class IUndoHandler;
class IQueryPreset;

struct WidgetContext
{
    EditorBase* editor = nullptr;
    WidgetManager* widgets = nullptr;
    ImageManager* images = nullptr;
    IParameterChangeNotifier* changeNotifier = nullptr;
    IGetParameterValue* parameterValues = nullptr;
    IGetStateValue* stateValues = nullptr;
    IUICommandHandler* commandHandler = nullptr;
    IParameterValueDescriber* valueDescriber = nullptr;
    IUndoHandler* undoHandler = nullptr;
    IQueryPreset* presetQuery = nullptr;
};
