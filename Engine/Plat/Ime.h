#pragma once
// Input-method (IME) support: the candidate list, the composition string and
// the input-mode symbol that an input method shows while the player types
// text. The platform draws those windows itself through a drawing object
// that the game supplies (Render2DInterface), in the look the game sets.
//
// Linux has no input method to host here: the service keeps the drawing
// object and the look the game gives it, so the game's side (the drawing
// object, the look read from its data file) runs and can be checked. The
// look is set field by field and takes effect with ApplyChanges, as a
// platform that re-creates its windows only then would need.
//
// Main thread only.
#include <cstdint>

namespace Plat {

// One corner of a filled shape: screen position and colour (0..1 each).
struct ShapePoint {
    float x = 0.0f;
    float y = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
};

// The drawing the platform asks of the game for its IME windows. The
// platform does not own the object and never deletes it through this
// interface (hence no virtual destructor).
class Render2DInterface {
public:
    // Draws text at (x, y) in a colour (0xAARRGGBB) with a height in pixels.
    virtual void DrawText(const char16_t* text, int32_t x, int32_t y, uint32_t colour, int32_t height) = 0;
    // The size in pixels that DrawText would cover.
    virtual void MeasureText(const char16_t* text, int32_t height, int32_t& width, int32_t& textHeight) = 0;
    // The drawing area of the IME windows in pixels.
    virtual void SetDrawArea(int32_t width, int32_t height) = 0;
    // Fills the shape given by count points as one triangle fan.
    virtual void DrawShape(const ShapePoint* points, int32_t count) = 0;

protected:
    ~Render2DInterface() = default;
};

// A colour of the look: red, green, blue, alpha, each 0..1.
struct ImeColour {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
    bool operator==(const ImeColour&) const = default;
};

// The look of the IME windows.
struct ImeLook {
    ImeColour symbolColor;
    ImeColour symbolColorText;
    uint8_t symbolHeight = 0;
    uint8_t symbolTranslucence = 0;
    uint8_t symbolPlacement = 0;
    ImeColour candColorBase;
    ImeColour candColorBorder;
    ImeColour candColorText;
    ImeColour compColorInput;
    ImeColour compColorTargetConv;
    ImeColour compColorConverted;
    ImeColour compColorTargetNotConv;
    ImeColour compColorInputErr;
    uint8_t compTranslucence = 0;
    ImeColour compColorText;
    bool operator==(const ImeLook&) const = default;
};

namespace Ime {

// Starts the service with the game's drawing object (not owned; it must
// outlive Shutdown). False, with nothing changed, for a null object or
// while the service runs already.
bool Initialize(Render2DInterface* renderer);
// Stops the service and forgets the drawing object and the look; safe when
// not running.
void Shutdown();
bool IsInitialized();
Render2DInterface* GetRenderer();

// Makes the look set so far the one in use. Does nothing while the service
// is not running.
void ApplyChanges();

// The look as set (pending) and the look in use (as of the last
// ApplyChanges).
const ImeLook& GetPendingLook();
const ImeLook& GetAppliedLook();

// Setters of the pending look; they do nothing while the service is not
// running.
void SetSymbolColor(const ImeColour& colour);
void SetSymbolColorText(const ImeColour& colour);
void SetSymbolHeight(uint8_t height);
void SetSymbolTranslucence(uint8_t translucence);
void SetSymbolPlacement(uint8_t placement);
void SetCandColorBase(const ImeColour& colour);
void SetCandColorBorder(const ImeColour& colour);
void SetCandColorText(const ImeColour& colour);
void SetCompColorInput(const ImeColour& colour);
void SetCompColorTargetConv(const ImeColour& colour);
void SetCompColorConverted(const ImeColour& colour);
void SetCompColorTargetNotConv(const ImeColour& colour);
void SetCompColorInputErr(const ImeColour& colour);
void SetCompTranslucence(uint8_t translucence);
void SetCompColorText(const ImeColour& colour);

} // namespace Ime
} // namespace Plat
