#include "MySlider.h"
#include "MyLookAndFeel.h"

MySlider::MySlider (const juce::String& componentName)
    : juce::Slider (componentName)
{
    setSliderSnapsToMousePosition (false);
    mouseDownScreenPosition = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    setMouseDragSensitivity (dragSensitivityPixels);
}

bool MySlider::isRotaryStyle (juce::Slider::SliderStyle style) noexcept
{
    return style == juce::Slider::Rotary
        || style == juce::Slider::RotaryHorizontalDrag
        || style == juce::Slider::RotaryVerticalDrag
        || style == juce::Slider::RotaryHorizontalVerticalDrag;
}

void MySlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    removeValuePopupShadow();

    // The framework keeps the mode only while a button is held.
    e.source.enableUnboundedMouseMovement (true, false);
    mouseDownScreenPosition = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    setMouseCursor (juce::MouseCursor::NoCursor);
}

void MySlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    e.source.enableUnboundedMouseMovement (false);

    if (isRotaryStyle (getSliderStyle()))
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (mouseDownScreenPosition);

    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MySlider::removeValuePopupShadow()
{
    // The base class has just opened the value popup (a bubble on the desktop, or in the
    // popup's parent) with a drop shadow. This version of the framework asks no
    // look-and-feel about the bubble's effect, so the panel's look is handed the bubble
    // here, before its first paint.
    auto* look = dynamic_cast<MyLookAndFeel*> (&getLookAndFeel());

    if (look == nullptr)
        return;

    std::function<void (juce::Component&)> handOver = [look, &handOver] (juce::Component& candidate)
    {
        if (auto* bubble = dynamic_cast<juce::BubbleComponent*> (&candidate))
            if (&bubble->getLookAndFeel() == look)
                look->setComponentEffectForBubbleComponent (*bubble);

        for (auto* child : candidate.getChildren())
            handOver (*child);
    };

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i))
            handOver (*window);

    // A popup given a parent component lives inside this slider's window.
    if (auto* top = getTopLevelComponent(); top != nullptr && ! top->isOnDesktop())
        handOver (*top);
}
