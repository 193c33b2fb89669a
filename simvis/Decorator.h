#pragma once
// Entity decorators: the small screen-space widgets drawn over an entity,
// a power bar (health, progress, ammunition) or a row of bonus icons
// (ranks, upgrades). The game rules create them on the entity's animator
// (SimVisAnimator::CreateDecorator) and set their values whenever those
// change; the DecoratorHandler draws those of the entities on screen.
//
// Colours and icon textures come from the decorator settings that the
// DecoratorHandler loads from "Data:Art\UI\InGameUI.lua" (a sandboxed Lua
// data file):
//   DecoratorSettings = {
//     Colours  = { { {r,g,b,a}, {r,g,b,a} }, ... },  -- pairs, 0..255 each
//     Textures = { { "first", "second" }, ... },     -- texture names
//     ControlGroup = { Font = "default", ColourTop = {r,g,b,a},
//                      ColourBottom = {r,g,b,a}, DropShadow = true,
//                      HeightOffset = 0 },
//   }
// Every key is optional. A colour counts only with exactly four numbers; a
// pair only when both of its colours (both textures) count. The list
// entries are read from 1 up to the first number that holds no table.
//
// Drawing is in normalised screen coordinates (-1..1, y up) with identity
// matrices; the caller sets the device states up (the decorator pass).
// Colours are ARGB. Main thread only.
#include "math/CameraDesc.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SimVisAnimator;
class Texture;
namespace vx {
class Shader;
struct ShaderNode;
} // namespace vx

// The shared shader of the bonus icons: alpha blending (factors 6 and 7)
// with one texture node as its output. Made with the DecoratorHandler and
// released with it; without a device it holds nothing.
class DecoratorIconShader {
public:
    DecoratorIconShader();
    ~DecoratorIconShader();
    DecoratorIconShader(const DecoratorIconShader&) = delete;
    DecoratorIconShader& operator=(const DecoratorIconShader&) = delete;

    vx::Shader* GetShader() const { return m_shader; }
    // Binds a texture (null unbinds) to the texture node.
    void BindTexture(const Texture* texture);

private:
    vx::Shader* m_shader = nullptr;
    vx::ShaderNode* m_textureNode = nullptr;
};

class DecoratorSettings {
public:
    struct ColourPair {
        uint32_t first = 0xffffffffu;
        uint32_t second = 0xff000000u;
    };
    struct TexturePair {
        std::unique_ptr<Texture> first;
        std::unique_ptr<Texture> second;
    };
    // The style of the control-group numbers drawn under selected units.
    struct TextStyle {
        std::string font = "default";
        uint32_t colourTop = 0xffffffffu;
        uint32_t colourBottom = 0xffffffffu;
        bool dropShadow = false;
        float heightOffset = 0.0f;
    };

    DecoratorSettings();
    ~DecoratorSettings();
    DecoratorSettings(const DecoratorSettings&) = delete;
    DecoratorSettings& operator=(const DecoratorSettings&) = delete;

    // Out of range: false and the pair (0xffffffff, 0xff000000).
    bool GetColours(int32_t index, ColourPair& out) const;
    // Out of range: false and two nulls.
    bool GetTextures(int32_t index, const Texture*& first, const Texture*& second) const;
    size_t GetColourCount() const { return m_colours.size(); }
    size_t GetTextureCount() const { return m_textures.size(); }
    const TextStyle& GetTextStyle() const { return m_text; }

    // The shader the bonus icons draw with (not owned; null: icons are not
    // drawn).
    void SetIconShader(DecoratorIconShader* shader) { m_iconShader = shader; }
    DecoratorIconShader* GetIconShader() const { return m_iconShader; }

private:
    friend bool LoadDecoratorSettings(DecoratorSettings& settings, const char* fileName);
    std::vector<ColourPair> m_colours;
    std::vector<TexturePair> m_textures;
    TextStyle m_text;
    DecoratorIconShader* m_iconShader = nullptr;
};

// Reads the settings file through the sandboxed data loader. False when the
// file cannot be loaded or holds no table "DecoratorSettings" (the settings
// are then unchanged); "Colours" and "Textures" each replace their list when
// present, "ControlGroup" sets what it names.
bool LoadDecoratorSettings(DecoratorSettings& settings, const char* fileName);

// The camera view a frame draws with and the window size in pixels.
struct DecoratorView {
    const CameraDesc* camera = nullptr;
    float windowWidth = 0.0f;
    float windowHeight = 0.0f;
};

class Decorator {
public:
    virtual ~Decorator() = default;
    Decorator(const Decorator&) = delete;
    Decorator& operator=(const Decorator&) = delete;

    virtual void SetRange(float start, float length)
    {
        m_rangeStart = start;
        m_rangeLength = length;
    }
    virtual void SetValue(float value) { m_value = value; }
    virtual void SetStyle(int32_t style) { m_style = style; }
    // The two flags come from the animator; neither kind uses them.
    virtual void Draw(const DecoratorSettings& settings, const DecoratorView& view, bool selected, bool hover) = 0;

    // clamp((value - range start) / range length, 0, 1); 0 for an empty
    // range.
    float GetFraction() const;
    float GetValue() const { return m_value; }
    float GetRangeStart() const { return m_rangeStart; }
    float GetRangeLength() const { return m_rangeLength; }
    int32_t GetStyle() const { return m_style; }

protected:
    Decorator() = default;

private:
    float m_value = 0.0f;
    float m_rangeStart = 0.0f;
    float m_rangeLength = 1.0f;
    int32_t m_style = 0;
};

// What both kinds share: where on screen the decorator sits. The animator
// (not owned; null: the ground centre is the origin) gives the ground
// centre each frame; its two ground half sizes are given at construction.
class PlacedDecorator : public Decorator {
public:
    static constexpr float kMinHalfWidth = 0.65f;

    float GetOuterHalfSize() const { return m_outerHalfSize; }
    float GetHalfWidth() const { return m_halfWidth; }
    float GetHeightOffset() const { return m_heightOffset; }

protected:
    // The two screen points, left and right, normalised and already raised
    // by the height offset, and the size of a pixel in normalised units.
    struct Placement {
        float leftX = 0.0f, leftY = 0.0f;
        float rightX = 0.0f, rightY = 0.0f;
        float pixelX = 0.0f, pixelY = 0.0f;
    };
    PlacedDecorator(const SimVisAnimator* animator, float halfSizeX, float halfSizeZ, float heightOffset);
    // False when the view cannot be drawn into (no camera, empty window).
    bool Place(const DecoratorView& view, Placement& out) const;

    const SimVisAnimator* m_animator;
    float m_outerHalfSize;
    float m_halfWidth;
    float m_heightOffset; // the derived kind clamps it
};

class PowerBarDecorator final : public PlacedDecorator {
public:
    static constexpr int32_t kContinuous = 0;
    static constexpr int32_t kSegmented = 1;
    // Segment counts beyond this draw nothing (a bar is a few dozen pixels).
    static constexpr float kMaxSegments = 4096.0f;

    // The height offset is clamped to 0..10.
    PowerBarDecorator(const SimVisAnimator* animator, float halfSizeX, float halfSizeZ, float heightOffset,
                      int32_t colourIndex, int32_t mode);

    void Draw(const DecoratorSettings& settings, const DecoratorView& view, bool selected, bool hover) override;
    // Fill and back colours for the current fraction.
    void GetColours(const DecoratorSettings& settings, uint32_t& fill, uint32_t& back) const;
    int32_t GetColourIndex() const { return m_colourIndex; }
    int32_t GetMode() const { return m_mode; }

private:
    int32_t m_colourIndex;
    int32_t m_mode;
};

class BonusDecorator final : public PlacedDecorator {
public:
    // Icons counted beyond this are not drawn (the row would leave the
    // screen long before).
    static constexpr int32_t kMaxIcons = 64;

    // The height offset is clamped to -10..10. Layout 0: the icons run
    // right from the left point; 1: left from the right point.
    BonusDecorator(const SimVisAnimator* animator, float halfSizeX, float halfSizeZ, float heightOffset,
                   int32_t textureIndex, int32_t layout);

    // Also sets the icon count: the value truncated towards zero.
    void SetValue(float value) override;
    void Draw(const DecoratorSettings& settings, const DecoratorView& view, bool selected, bool hover) override;
    int32_t GetIconCount() const { return m_iconCount; }
    int32_t GetTextureIndex() const { return m_textureIndex; }
    int32_t GetLayout() const { return m_layout; }

private:
    int32_t m_textureIndex;
    int32_t m_layout;
    int32_t m_iconCount = 0;
};

// Each byte of a + trunc((b - a) * t).
uint32_t DecoratorColourLerp(uint32_t a, uint32_t b, float t);

// One bar over a rectangle (normalised coordinates): the fill from the left
// edge over fraction of the width, with shading its lower corners darkened
// 75% towards black, with back the rest in the back colour (one triangle
// strip); then its black outline, a closed line strip of five vertices one
// pixel (pixelX, pixelY) outside the rectangle.
struct DecoratorRect {
    float left = 0.0f, bottom = 0.0f, right = 0.0f, top = 0.0f;
};
void DrawDecoratorBar(const DecoratorRect& rect, float pixelX, float pixelY, uint32_t fill, float fraction,
                      bool shading, bool back, uint32_t backColour);
