/*
 * Turns pointer positions on a track into a value and keeps the thumb in line with it. Input on
 * the track goes through OnTrackInput to SetValue, which snaps the value, moves the thumb and
 * tells the callback; Attach joins the widgets to this path once both are bound.
 */
#include "Src/FrontEnd/UIFrontEnd/Widgets/OptionSlider.h"

#include "Engine/UI/ScreenManager.h"

#include <algorithm>
#include <cmath>

bool OptionSlider::Bind(const char* screenName, const char* trackName, const char* thumbName)
{
    UI::Screen* screen = screenName != nullptr ? UI::ScreenManager::i().FindScreen(screenName) : nullptr;
    if (screen == nullptr || !m_track.Bind(screen, trackName) || !m_thumb.Bind(screen, thumbName)) return false;
    Attach();
    return true;
}

bool OptionSlider::BindSubItem(UI::CustomListBoxItemOld& row, const char* trackName, const char* thumbName)
{
    if (trackName == nullptr || thumbName == nullptr || !row.BindSubItem(m_track, trackName) ||
        !row.BindSubItem(m_thumb, thumbName))
        return false;
    Attach();
    return true;
}

void OptionSlider::Attach()
{
    m_track.BindInput([this](const Plat::InputEvent& event) { return OnTrackInput(event); });
    PlaceThumb(m_value);
}

// The stored value is not snapped again; new thresholds count from the next SetValue.
void OptionSlider::SetThresholds(float low, float high)
{
    m_low = low;
    m_high = high;
}

void OptionSlider::SetValue(float value)
{
    // Tested apart because clamp would let a value that is not a number through.
    float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (m_low > v) {
        v = 0.0f;
    } else if (v > m_high) {
        v = 1.0f;
    }
    PlaceThumb(v);
    // Runs before the value is stored, so GetValue inside the callback still returns the old one;
    // use the argument.
    if (m_callback && v != m_value) m_callback(*this, v);
    m_value = v;
}

void OptionSlider::PlaceThumb(float value)
{
    if (!m_track.IsBound() || !m_thumb.IsBound()) return;
    const UI::Rect2f track = m_track.GetRect();
    const UI::Rect2f thumb = m_thumb.GetRect();
    // With a track from 0.2 to 0.6, value 0.25 gives centre 0.3; a thumb 0.04 wide then starts at
    // 0.28.
    const float centre = track.left + value * (track.right - track.left);
    m_thumb.SetPosition({centre - (thumb.right - thumb.left) * 0.5f, thumb.top});
}

void OptionSlider::SetToolTip(const char* name, const std::u16string& text)
{
    m_thumb.SetToolTip(name, text);
    m_track.SetToolTip(name, text);
}

bool OptionSlider::OnTrackInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::PointerMove && event.kind != Plat::InputEventKind::Press) return false;
    if (!Plat::Input::IsKeyPressed(Plat::InputKey::MouseLeft) &&
        !Plat::Input::IsKeyPressed(Plat::InputKey::MouseRight)) {
        return false;
    }
    const UI::Point2f local = m_track.ConvertToWidgetCoords({event.x, event.y});
    SetValue(std::clamp(local.x, 0.0f, 1.0f));
    return true;
}
