#pragma once
// The slider of the options rows: a custom widget as the track and an art
// label as the thumb. The value runs from 0 to 1; values below the low
// threshold snap to 0 and above the high one to 1 (a value equal to a
// threshold stays). Dragging on the track with a mouse button held sets
// the value from the pointer's place across the track. The thumb is centred
// at the track's left edge plus the value times the track's width, also
// when the slider is attached. Main thread only.
//
// Sliders bind by (screen, track, thumb) names, or to the sub-items of a
// custom list's row.
#include <cstdint>
#include <functional>
#include <string>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"

class OptionSlider {
public:
    using Callback = std::function<void(OptionSlider& slider, float value)>;

    OptionSlider() = default;
    OptionSlider(const OptionSlider&) = delete;
    OptionSlider& operator=(const OptionSlider&) = delete;

    // Binds track and thumb on the screen of that name and attaches: the
    // track's input handler, and the thumb placed for the stored value.
    // False when the screen or a widget cannot be bound.
    bool Bind(const char* screenName, const char* trackName, const char* thumbName);
    // The same with the track and thumb sub-items of the row.
    bool BindSubItem(UI::CustomListBoxItemOld& row, const char* trackName, const char* thumbName);

    // Called when a new value differs from the stored one (not on Bind).
    void SetCallback(Callback callback) { m_callback = std::move(callback); }
    void SetThresholds(float low, float high);
    // Clamped to 0..1 (not a number: 0), then snapped.
    void SetValue(float value);
    float GetValue() const { return m_value; }
    void SetTag(int32_t tag) { m_tag = tag; }
    int32_t GetTag() const { return m_tag; }
    // The same tooltip on thumb and track.
    void SetToolTip(const char* name, const std::u16string& text);

    // The track's input handler: true when it used the event.
    bool OnTrackInput(const Plat::InputEvent& event);
    UI::CustomWidget& GetTrack() { return m_track; }
    UI::ArtLabel& GetThumb() { return m_thumb; }

private:
    void Attach();
    void PlaceThumb(float value);

    Callback m_callback;
    float m_value = 0.0f;
    float m_low = 0.0f;
    float m_high = 1.0f;
    int32_t m_tag = 0;
    UI::CustomWidget m_track;
    UI::ArtLabel m_thumb;
};
