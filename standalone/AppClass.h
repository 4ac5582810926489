#pragma once
// The standalone program: one main window, opened centred at 780 x 515 content.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class StandaloneFilterWindow;

class AppClass : public juce::JUCEApplication
{
public:
    AppClass();
    ~AppClass() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** The window's outer size for the editor's content size: borders and title bar added. */
    static juce::Rectangle<int> outerBoundsFor (StandaloneFilterWindow& window);

private:
    std::unique_ptr<StandaloneFilterWindow> window;
};

/** The program's application factory, installed by its entry point. */
juce::JUCEApplicationBase* createApplication();
