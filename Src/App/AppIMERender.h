#pragma once
// The game's side of input-method support: the drawing object that the
// platform's IME service draws its candidate and composition windows with,
// and the look of those windows read from "Data:Ime.lua".
//
// The start-up step "IME" (AppInit::InitIME) hands a drawing object to the
// service and loads the look; its unload stops the service and deletes the
// object.
#include "Engine/Plat/Ime.h"

#include <cstddef>
#include <cstdint>

// Draws the IME's filled shapes through the device layer; text is left to
// the platform. Holds no state.
class AppIMERender final : public Plat::Render2DInterface {
public:
    // Room for this many points without allocating.
    static constexpr size_t kInlinePoints = 64;

    AppIMERender() = default;
    ~AppIMERender() = default;

    void DrawText(const char16_t* text, int32_t x, int32_t y, uint32_t colour, int32_t height) override;
    // Reports an empty size.
    void MeasureText(const char16_t* text, int32_t height, int32_t& width, int32_t& textHeight) override;
    void SetDrawArea(int32_t width, int32_t height) override;
    // One triangle fan of count points at depth 1, each in its own colour.
    // A count of 0 or less draws nothing; so does one beyond what a single
    // draw call can take (65535), with a trace.
    void DrawShape(const Plat::ShapePoint* points, int32_t count) override;
};

// The data file of the look.
inline constexpr const char* kImeSettingsFile = "Data:Ime.lua";

// Reads the look from kImeSettingsFile and hands each value to the IME
// service as it is read, then applies the changes. Every variable is
// required: a colour is a table of four numbers (red, green, blue, alpha,
// 0 to 255; more are ignored), a byte an integer from 0 to 255. False
// without a message when the file cannot be loaded; false with
// "GAME -- Unable to load Data:Ime.lua" at the first missing or invalid
// variable, the values before it staying set (but not applied).
bool LoadImeSettings();
