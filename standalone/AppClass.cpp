/*
 * Starts and ends the standalone program: initialise() builds the main window, sizes it and shows
 * it, and shutdown() destroys it. A window without a core ends the start early with exit code 1.
 */
#include "standalone/AppClass.h"

#include "standalone/StandaloneFilterWindow.h"

#include <iostream>

AppClass::AppClass() = default;
AppClass::~AppClass() = default;

void AppClass::initialise (const juce::String&)
{
    window = std::make_unique<StandaloneFilterWindow> ("Tarvo2", juce::Colour (255, 128, 64));
    if (window->getCore() == nullptr)
    {
        // The window has already asked to quit; there is nothing to show.
        std::cerr << "Tarvo2 could not be initialised." << std::endl;
        setApplicationReturnValue (1);
        return;
    }

    const auto bounds = outerBoundsFor (*window);
    window->centreWithSize (bounds.getWidth(), bounds.getHeight());
    window->setVisible (true);
}

void AppClass::shutdown()
{
    // The window goes here, while JUCE's GUI is still up, not in the destructor.
    window.reset();
}

juce::Rectangle<int> AppClass::outerBoundsFor (StandaloneFilterWindow& w)
{
    const auto border = w.getBorderThickness();
    // A border of 4 on each side and a title bar of 26 around 780 x 515 give 788 x 549.
    return { StandaloneFilterWindow::kContentWidth + border.getLeftAndRight(),
             StandaloneFilterWindow::kContentHeight + border.getTopAndBottom() + w.getTitleBarHeight() };
}

const juce::String AppClass::getApplicationName() { return "Tarvo2"; }
const juce::String AppClass::getApplicationVersion() { return "2.2.3"; }
bool AppClass::moreThanOneInstanceAllowed() { return true; }
void AppClass::anotherInstanceStarted (const juce::String&) {}

juce::JUCEApplicationBase* createApplication() { return new AppClass(); }
