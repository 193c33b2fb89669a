/*
 * Records what the painter tells the preview, without drawing. BindDisplay has to come before
 * BindHandlers, which does nothing without a display. SetupLight and Stop bracket the time in
 * which Update adds to the run time; the setters work in either state.
 */
#include "Src/FrontEnd/UnitCustomizationPreviewWidget.h"

#include "Engine/UI/Widget.h"

UnitCustomizationPreviewWidget::UnitCustomizationPreviewWidget() = default;

// Defined here because unique_ptr needs the complete UI::CustomWidget to delete it.
UnitCustomizationPreviewWidget::~UnitCustomizationPreviewWidget() = default;

void UnitCustomizationPreviewWidget::BindDisplay(UI::Screen* screen, const char* widgetName)
{
    m_display = std::make_unique<UI::CustomWidget>();
    // A replaced display loses its handlers, so BindHandlers is due again after each bind.
    m_handlers = false;
    if (!m_display->Bind(screen, widgetName)) m_display.reset();
}

void UnitCustomizationPreviewWidget::BindHandlers()
{
    if (m_display == nullptr) return;
    // Nothing is drawn yet; input is not taken, so the screen's own handler
    // sees every event.
    m_display->BindInput([](const Plat::InputEvent&) { return false; });
    m_handlers = true;
}

void UnitCustomizationPreviewWidget::SetupLight()
{
    m_running = true;
    m_runTime = 0.0f;
}

void UnitCustomizationPreviewWidget::Stop()
{
    m_running = false;
}

void UnitCustomizationPreviewWidget::SetModel(const char* name)
{
    m_model = name != nullptr ? name : "";
}

void UnitCustomizationPreviewWidget::SetBadge(const char* name)
{
    m_badge = name != nullptr ? name : "";
}

void UnitCustomizationPreviewWidget::SetBanner(const char* name)
{
    m_banner = name != nullptr ? name : "";
}

void UnitCustomizationPreviewWidget::SetCustomization(const TeamColour::UnitCustomization& customization)
{
    m_customization = customization;
    // Equal colours count too: the number is of calls, not of changes.
    ++m_customizationCount;
}

void UnitCustomizationPreviewWidget::Update(float frameTime)
{
    // Written so that a time that is not a number advances by nothing.
    if (m_running && frameTime > 0.0f) m_runTime += frameTime;
}

void UnitCustomizationPreviewWidget::OnTopMost(bool topMost)
{
    m_topMost = topMost;
}
