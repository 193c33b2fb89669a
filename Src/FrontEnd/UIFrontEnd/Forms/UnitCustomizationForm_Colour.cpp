// The army painter's colour editor: slot buttons, spectrum and value bar,
// channel boxes and steps, random colours and presets.
#include <algorithm>
#include <cstdio>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Rect.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/UnitCustomizationForm.h"

namespace {

// Hue runs over six ramps of 256 steps, 0 to 1535. In each ramp one channel rises or falls while
// the other two stay at 0 and 255. Neighbouring ramps meet on the same colour: 255 and 256 are
// both full yellow, and both 0 and 1535 are pure red. The two conversions and the spectrum cursor
// rely on this range.
constexpr int32_t kHueMax = 1535;

// The picker's state, one set for the program.
PainterHsv g_picker;

// Channels count from the high end: 0 is bits 16 to 23, 1 is bits 8 to 15 and 2 is bits 0 to 7.
int32_t ChannelOf(uint32_t argb, int32_t channel)
{
    return static_cast<int32_t>((argb >> (16 - 8 * channel)) & 0xFFu);
}

// Replaces one channel and keeps all other bits, alpha included. For 0xFF102030, channel 1 and
// value 0x80 the shift is 8 and the result is 0xFF108030.
uint32_t WithChannel(uint32_t argb, int32_t channel, int32_t value)
{
    const uint32_t shift = static_cast<uint32_t>(16 - 8 * channel);
    return (argb & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) & 0xFFu) << shift;
}

std::u16string Decimal(int32_t value)
{
    // Sixteen characters hold any 32-bit number with its sign and terminator. The digits are
    // ASCII, so widening them one by one gives valid UTF-16.
    char text[16] = {};
    std::snprintf(text, sizeof text, "%d", value);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

float Clamp01(float value)
{
    // Written so that a coordinate that is not a number becomes 0.
    if (!(value > 0.0f)) return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

// Pointer movement, or a key or button event, while a mouse button is held.
bool IsDragEvent(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::PointerMove && event.kind != Plat::InputEventKind::Press) return false;
    return Plat::Input::IsKeyPressed(Plat::InputKey::MouseLeft) ||
           Plat::Input::IsKeyPressed(Plat::InputKey::MouseRight);
}

} // namespace

// Takes out brightness, then saturation, and reads the hue from what is left. (200, 150, 100)
// gives v 200 and scales to (255, 191, 127), so s is 128. Stretching gives (255, 127, 0), which is
// hue 127.
PainterHsv RgbToHsv(int32_t red, int32_t green, int32_t blue)
{
    const int32_t v = std::max({red, green, blue});
    // Black has no hue or saturation, and v is a divisor below.
    if (v == 0) return {};
    const int32_t r = red * 255 / v, g = green * 255 / v, b = blue * 255 / v;
    const int32_t s = 255 - std::min({r, g, b});
    // A grey has no hue, so it gets 0; s is a divisor in the stretch that follows.
    if (s == 0) return {0, 0, v};
    // After the stretch the largest channel is exactly 255 and the smallest exactly 0. The hue
    // branches compare with these two values, so the order of the integer multiplications and
    // divisions matters.
    const int32_t r2 = (r - (255 - s)) * 255 / s;
    const int32_t g2 = (g - (255 - s)) * 255 / s;
    const int32_t b2 = (b - (255 - s)) * 255 / s;
    int32_t hue = 0;
    if (r2 == 255) {
        hue = b2 == 0 ? g2 : kHueMax - b2;
    } else if (g2 == 255) {
        hue = r2 == 0 ? b2 + 512 : 511 - r2;
    } else {
        hue = r2 == 0 ? 1023 - g2 : r2 + 1024;
    }
    return {hue, s, v};
}

// Builds the pure hue, blends it towards white as saturation falls, then scales by value. Division
// truncates, so a round trip can lose a step: hue 127, s 128, v 200 gives (200, 149, 99), although
// those numbers came from (200, 150, 100).
PainterRgb HsvToRgb(int32_t h, int32_t s, int32_t v)
{
    int32_t c[3] = {};
    if (h < 256) {
        c[0] = 255, c[1] = h, c[2] = 0;
    } else if (h < 512) {
        c[0] = 511 - h, c[1] = 255, c[2] = 0;
    } else if (h < 768) {
        c[0] = 0, c[1] = 255, c[2] = h - 512;
    } else if (h < 1024) {
        c[0] = 0, c[1] = 1023 - h, c[2] = 255;
    } else if (h < 1280) {
        c[0] = h - 1024, c[1] = 0, c[2] = 255;
    } else {
        c[0] = 255, c[1] = 0, c[2] = kHueMax - h;
    }
    const int32_t d = 255 - s;
    for (int32_t& channel : c) {
        channel = channel + (255 - channel) * d / 255;
        channel = v * channel / 255;
    }
    return {c[0], c[1], c[2]};
}

// Returns the channel value, or -1 when a character is not a digit. In that case the box is cut
// back to the digits before it, so "12a" becomes "12", or set to "0" if the first character is the
// bad one. Empty text reads as 0.
int32_t ParseChannelText(UI::EditText& box, bool recapture, const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= u'0' && text[i] <= u'9') continue;
        if (i == 0) {
            box.SetText(std::u16string(u"0"));
        } else {
            box.SetCaretPos(i);
            box.SetText(text.substr(0, i));
        }
        return -1;
    }
    // Only digits: read without overflow, anything past 255 is 255.
    int32_t value = 0;
    for (char16_t c : text) {
        value = value * 10 + (c - u'0');
        // Stopping here keeps the number small however long the text is: "3000" ends at 300 and is
        // then shown as 255.
        if (value > 255) break;
    }
    if (value <= 255) return value;
    box.SetText(std::u16string(u"255"));
    if (recapture) box.StartCapturing();
    return 255;
}

PainterHsv UnitCustomizationForm::GetPickerHsv()
{
    return g_picker;
}

int32_t UnitCustomizationForm::GetCurrentSlot() const
{
    for (int32_t i = 0; i < kSlotCount; ++i) {
        if (m_slots[i].GetChecked()) return i;
    }
    return kNoSlot;
}

// Without a scheme, or for a slot outside 0 to kSlotCount - 1, this gives the default colour, so
// callers can always show something.
uint32_t UnitCustomizationForm::SlotColour(int32_t slot) const
{
    if (m_scheme == nullptr || slot < 0 || slot >= kSlotCount) return TeamColour::kDefaultColour;
    return m_scheme->GetUnitCustomization().GetColour(static_cast<uint32_t>(slot));
}

// Writes one channel by reading the slot's colour back and replacing eight bits. A full colour
// therefore takes three calls, and between them the slot holds a mixture of old and new channels.
void UnitCustomizationForm::StoreChannel(int32_t slot, Channel channel, int32_t value)
{
    if (m_scheme == nullptr || slot < 0 || slot >= kSlotCount) return;
    m_scheme->GetUnitCustomization().SetColour(static_cast<uint32_t>(slot),
                                               WithChannel(SlotColour(slot), channel, value));
    RepaintFill(slot);
}

void UnitCustomizationForm::RepaintFill(int32_t slot)
{
    if (slot == TeamColour::Primary) m_bannerColour.SetRectangleFill(SlotColour(slot), kSwatchSlot);
    if (slot == TeamColour::Secondary) m_badgeDisplay.SetRectangleFill(SlotColour(slot));
}

UI::EditText& UnitCustomizationForm::ChannelBox(Channel channel)
{
    return channel == Red ? m_red : channel == Green ? m_green : m_blue;
}

void UnitCustomizationForm::ShowSlotColour(int32_t slot)
{
    if (m_scheme == nullptr) return;
    UpdateColourCursors();
    UpdateColourTexts(true);
    if (slot == TeamColour::Primary || slot == TeamColour::Secondary) RepaintFill(slot);
}

void UnitCustomizationForm::OnSlotSelected(int32_t slot)
{
    if (m_scheme == nullptr) return;
    UpdateColourCursors();
    UpdateColourTexts(true);
    if (slot == TeamColour::Primary || slot == TeamColour::Secondary) RepaintFill(slot);
}

void UnitCustomizationForm::TintSpectrum()
{
    const uint32_t grey = static_cast<uint32_t>(g_picker.value);
    m_spectrum.SetTextureColour(0xFF000000u | grey << 16 | grey << 8 | grey);
}

// Takes fractions of the spectrum's size, 0 to 1 from the left and top. Half the cursor's size is
// subtracted so that its centre, not its corner, marks the point.
void UnitCustomizationForm::PlaceSpectrumCursor(float fx, float fy)
{
    const UI::Rect2f s = m_spectrum.GetRect();
    const UI::Rect2f c = m_spectrumCursor.GetRect();
    m_spectrumCursor.SetPosition({s.left + (s.right - s.left) * fx - (c.right - c.left) * 0.5f,
                                  s.top + (s.bottom - s.top) * fy - (c.bottom - c.top) * 0.5f});
}

void UnitCustomizationForm::PlaceValueCursor(float fy)
{
    const UI::Rect2f v = m_valueBar.GetRect();
    const UI::Rect2f c = m_valueCursor.GetRect();
    m_valueCursor.SetPosition({c.left, v.top + (v.bottom - v.top) * fy - (c.bottom - c.top) * 0.5f});
}

// Reloads g_picker from the checked slot's stored colour, so any finer hue or saturation held from
// a drag is replaced. Saturation and value are 255 at the top edge, hence the inverted fractions.
void UnitCustomizationForm::UpdateColourCursors()
{
    const uint32_t colour = SlotColour(GetCurrentSlot());
    g_picker = RgbToHsv(ChannelOf(colour, Red), ChannelOf(colour, Green), ChannelOf(colour, Blue));
    PlaceSpectrumCursor(static_cast<float>(g_picker.hue) / kHueMax, (255.0f - g_picker.saturation) / 255.0f);
    PlaceValueCursor((255.0f - g_picker.value) / 255.0f);
    TintSpectrum();
}

// The channel boxes show the stored colour; the other three texts show g_picker. Pass false while
// the picker is the source of the change, or while only some channels are stored, so that it is
// not overwritten from the slot.
void UnitCustomizationForm::UpdateColourTexts(bool recompute)
{
    const uint32_t colour = SlotColour(GetCurrentSlot());
    if (recompute) g_picker = RgbToHsv(ChannelOf(colour, Red), ChannelOf(colour, Green), ChannelOf(colour, Blue));
    m_red.SetText(Decimal(ChannelOf(colour, Red)));
    m_green.SetText(Decimal(ChannelOf(colour, Green)));
    m_blue.SetText(Decimal(ChannelOf(colour, Blue)));
    m_hueText.SetText(Decimal(g_picker.hue));
    m_saturationText.SetText(Decimal(g_picker.saturation));
    m_valueText.SetText(Decimal(g_picker.value));
}

void UnitCustomizationForm::UpdateSwatches()
{
    for (int32_t i = 0; i < kSlotCount; ++i) m_slots[i].SetTextureColour(SlotColour(i), kSwatchSlot);
    RepaintFill(TeamColour::Primary);
    RepaintFill(TeamColour::Secondary);
}

// Pushes g_picker into the checked slot. The picker itself is not recomputed: with the value
// dragged to 0 the slot turns black, and reading that back would lose the hue and saturation
// chosen before.
void UnitCustomizationForm::ApplyHsv()
{
    const PainterRgb rgb = HsvToRgb(g_picker.hue, g_picker.saturation, g_picker.value);
    const int32_t slot = GetCurrentSlot();
    if (slot != kNoSlot) {
        for (auto [channel, value] :
             {std::pair{Red, rgb.red}, std::pair{Green, rgb.green}, std::pair{Blue, rgb.blue}}) {
            StoreChannel(slot, channel, value);
            UpdateColourTexts(false);
            UpdateSwatches();
        }
    }
    TintSpectrum();
}

bool UnitCustomizationForm::OnSpectrumInput(const Plat::InputEvent& event)
{
    if (!IsDragEvent(event)) return false;
    const UI::Point2f at = m_spectrum.ConvertToWidgetCoords({event.x, event.y});
    const float x = Clamp01(at.x), y = Clamp01(at.y);
    // Truncated to a whole step: x 0.5 gives hue 767 and y 0.25 gives saturation 191. The cursor
    // is placed from the unrounded fractions and so stays under the pointer.
    g_picker.hue = static_cast<int32_t>(x * static_cast<float>(kHueMax));
    g_picker.saturation = static_cast<int32_t>(255.0f - y * 255.0f);
    PlaceSpectrumCursor(x, y);
    ApplyHsv();
    return true;
}

bool UnitCustomizationForm::OnValueInput(const Plat::InputEvent& event)
{
    if (!IsDragEvent(event)) return false;
    const float y = Clamp01(m_valueBar.ConvertToWidgetCoords({event.x, event.y}).y);
    g_picker.value = static_cast<int32_t>(255.0f - y * 255.0f);
    PlaceValueCursor(y);
    ApplyHsv();
    return true;
}

// A typed channel makes the stored colour the source, so the picker is recomputed from it. On -1
// nothing is stored here, because ParseChannelText has only corrected the box.
void UnitCustomizationForm::OnChannelEdited(Channel channel, UI::EditText& box, bool recapture,
                                            const std::u16string& text)
{
    const int32_t value = ParseChannelText(box, recapture, text);
    const int32_t slot = GetCurrentSlot();
    if (value == -1 || slot == kNoSlot) return;
    StoreChannel(slot, channel, value);
    UpdateColourCursors();
    UpdateColourTexts(true);
    UpdateSwatches();
}

void UnitCustomizationForm::StepChannel(Channel channel, bool up)
{
    const int32_t slot = GetCurrentSlot();
    int32_t value = ChannelOf(SlotColour(slot), channel);
    // Steps stop at the ends. WithChannel masks to eight bits, so 256 would otherwise be stored as
    // 0.
    if ((up && value == 255) || (!up && value == 0)) return;
    value += up ? 1 : -1;
    if (slot != kNoSlot) {
        StoreChannel(slot, channel, value);
        UpdateColourCursors();
        UpdateColourTexts(true);
        UpdateSwatches();
    }
    ChannelBox(channel).SetText(Decimal(value));
}

void UnitCustomizationForm::Randomize()
{
    if (m_scheme == nullptr) return;
    for (uint32_t slot = 0; slot < static_cast<uint32_t>(kSlotCount); ++slot) {
        // Separate statements fix the order of the draws as red, green, blue; inside one
        // expression the order would be unspecified.
        const uint32_t r = static_cast<uint32_t>(m_generator.GetRange(0, 255));
        const uint32_t g = static_cast<uint32_t>(m_generator.GetRange(0, 255));
        const uint32_t b = static_cast<uint32_t>(m_generator.GetRange(0, 255));
        m_scheme->GetUnitCustomization().SetColour(slot, 0xFF000000u | r << 16 | g << 8 | b);
    }
    UpdateSwatches();
    UpdateColourCursors();
    UpdateColourTexts(true);
}

// Copies the preset's red, green and blue but not its alpha. The picker is left alone until all
// three channels are stored, then recomputed once from the finished colour.
void UnitCustomizationForm::ApplyPresetColour(uint32_t colour)
{
    const int32_t slot = GetCurrentSlot();
    for (Channel channel : {Red, Green, Blue}) {
        StoreChannel(slot, channel, ChannelOf(colour, channel));
        if (channel != Blue) {
            UpdateColourTexts(false);
            UpdateSwatches();
        }
    }
    UpdateColourCursors();
    UpdateColourTexts(true);
    UpdateSwatches();
}
