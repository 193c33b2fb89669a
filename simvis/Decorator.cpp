/*
 * Reads the look of the unit decorations from a Lua file and draws them, as bars and icon rows, at
 * a place projected from an animator. Loading fills the settings with colour pairs, texture pairs
 * and a text style; the decorators later look these up by index at each draw. A draw first asks
 * the shared placement for the two projected ends of the row and the size of one pixel, then
 * chooses colours or a texture from its value, and sends immediate vertices to the device. Widths
 * of bars come from world sizes, while heights, gaps, outlines and icons are measured in pixels.
 * Bars fall back to built-in colours when the settings hold none, but icons need their textures
 * and shader.
 */
#include "simvis/Decorator.h"

#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "math/NumberParse.h"
#include "simvis/SimVisAnimator.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr uint32_t kBlack = 0xff000000u;
constexpr int32_t kTriangleStrip = 4;
constexpr int32_t kLineStrip = 2;
// Each step of the height offset raises the decorator by this many pixels.
constexpr float kPixelsPerHeightStep = 6.0f;

// A colour table: exactly four numbers under "1".."4" (0..255 each).
bool ReadDecoratorColour(LuaConfig& config, const char* name, uint32_t& out)
{
    // Checked before the push, so this early return leaves the config's table stack as it was.
    if (config.GetType(name) != LuaConfig::TypeTable) return false;
    config.PushTable(name);
    int entries = 0;
    bool numbers = true;
    // The count is needed besides the four keys: a table with a fifth entry would pass the key
    // checks alone.
    for (LuaConfig::Iterator it = config.IterateBegin(); it != config.IterateEnd(); ++it) ++entries;
    uint32_t colour = 0;
    const int shifts[4] = {16, 8, 0, 24}; // red, green, blue, alpha into ARGB
    for (int i = 0; i < 4 && numbers; ++i) {
        const std::string key = std::to_string(i + 1);
        if (config.GetType(key.c_str()) != LuaConfig::TypeNumber) {
            numbers = false;
            // Leaves the loop rather than the function, so that PopTable still runs.
            break;
        }
        // Held to a byte before it becomes one: NaN (which a plain clamp
        // lets through) gives 0.
        const uint32_t channel = ClampNumberToInt<uint32_t>(config.GetNumber(key.c_str()), 0u, 255u, 0u);
        // For example, {255, 128, 0, 255} gives 0xffff8000.
        colour |= channel << shifts[i];
    }
    config.PopTable();
    if (entries != 4 || !numbers) return false;
    // Written only on success, so a caller's default survives a missing or malformed table.
    out = colour;
    return true;
}

// The caller owns the texture. A missing, non-string or empty entry gives null silently; only a
// file that fails to load is traced.
std::unique_ptr<Texture> LoadDecoratorTexture(LuaConfig& config, const char* name)
{
    std::string path;
    if (config.GetType(name) != LuaConfig::TypeString || !config.GetString(name, path) || path.empty()) return nullptr;
    std::unique_ptr<Texture> texture = Texture::LoadFromFile(path.c_str(), false);
    if (!texture) dbTracef("DECORATOR -- unable to load texture '%s'", path.c_str());
    return texture;
}

// Calls read(key) for "1", "2", ... while the key holds a table.
template <typename Read>
void ForEachListedTable(LuaConfig& config, Read read)
{
    for (int index = 1;; ++index) {
        const std::string key = std::to_string(index);
        // The first gap ends the list: with "1", "2" and "4" present, "4" is never read. The
        // callback runs inside the pushed table and must pop whatever it pushes itself.
        if (config.GetType(key.c_str()) != LuaConfig::TypeTable) return;
        config.PushTable(key.c_str());
        read();
        config.PopTable();
    }
}

// Font and colours keep their present values when their entries are missing or of the wrong type.
// The shadow and the height offset are always overwritten with what the config returns.
void ReadDecoratorTextStyle(LuaConfig& config, DecoratorSettings::TextStyle& style)
{
    std::string font;
    if (config.GetType("Font") == LuaConfig::TypeString && config.GetString("Font", font)) style.font = font;
    ReadDecoratorColour(config, "ColourTop", style.colourTop);
    ReadDecoratorColour(config, "ColourBottom", style.colourBottom);
    style.dropShadow = config.GetBoolean("DropShadow");
    style.heightOffset = static_cast<float>(config.GetNumber("HeightOffset"));
}

vx::ImmediateVertex DecoratorVertex(float x, float y, uint32_t colour)
{
    vx::ImmediateVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.diffuse = colour;
    return vertex;
}

} // namespace

// --- Icon shader -------------------------------------------------------------

DecoratorIconShader::DecoratorIconShader()
{
    m_shader = vxCreateShader();
    // Without a shader the object stays usable: BindTexture does nothing, and BonusDecorator::Draw
    // returns before it draws.
    if (!m_shader) return;
    m_shader->Invalidate();
    m_shader->SetBlendFactors(6, 7);
    m_textureNode = m_shader->CreateNode(2);
    m_shader->SetRoot(m_textureNode);
    m_shader->Invalidate();
}

DecoratorIconShader::~DecoratorIconShader()
{
    if (m_shader) m_shader->Release();
}

// A null texture clears the slot. Decorators reach this shader through the settings and may want
// different textures, so each binds its own just before drawing.
void DecoratorIconShader::BindTexture(const Texture* texture)
{
    if (!m_shader || !m_textureNode) return;
    m_shader->Invalidate();
    m_shader->SetTexture(m_textureNode, texture ? texture->GetDeviceTexture() : nullptr);
    m_shader->Invalidate();
}

// --- Settings -----------------------------------------------------------------

DecoratorSettings::DecoratorSettings() = default;
// Defined here, where Texture is a complete type, because the texture pairs delete their textures.
DecoratorSettings::~DecoratorSettings() = default;

// out is written in both cases; an index outside the list gives a default pair and false.
bool DecoratorSettings::GetColours(int32_t index, ColourPair& out) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_colours.size()) {
        out = ColourPair{};
        return false;
    }
    out = m_colours[static_cast<size_t>(index)];
    return true;
}

// The settings keep ownership. The pointers hold only until the textures are loaded again or the
// settings are destroyed.
bool DecoratorSettings::GetTextures(int32_t index, const Texture*& first, const Texture*& second) const
{
    first = second = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= m_textures.size()) return false;
    first = m_textures[static_cast<size_t>(index)].first.get();
    second = m_textures[static_cast<size_t>(index)].second.get();
    return true;
}

bool LoadDecoratorSettings(DecoratorSettings& settings, const char* fileName)
{
    // All the failures that return false come before the first change, so the settings then keep
    // their former content. After that, each section is optional, and a missing one leaves its
    // part as it was.
    if (!fileName) return false;
    LuaConfig config("DecoratorSettings");
    if (!LuaConfigSave::LoadLua(config, fileName)) {
        dbTracef("DECORATOR -- unable to load settings '%s'", fileName);
        return false;
    }
    if (config.GetType("DecoratorSettings") != LuaConfig::TypeTable) {
        dbTracef("DECORATOR -- '%s' holds no table DecoratorSettings", fileName);
        return false;
    }
    config.PushTable("DecoratorSettings");
    if (config.GetType("Colours") == LuaConfig::TypeTable) {
        std::vector<DecoratorSettings::ColourPair> colours;
        config.PushTable("Colours");
        ForEachListedTable(config, [&] {
            DecoratorSettings::ColourPair pair;
            // A pair with a bad colour is dropped and the later ones move up. Indices start at 0:
            // if entry "2" of three is bad, entry "3" is found at index 1.
            if (ReadDecoratorColour(config, "1", pair.first) && ReadDecoratorColour(config, "2", pair.second))
                colours.push_back(pair);
        });
        config.PopTable();
        settings.m_colours = std::move(colours);
    }
    if (config.GetType("Textures") == LuaConfig::TypeTable) {
        std::vector<DecoratorSettings::TexturePair> textures;
        config.PushTable("Textures");
        ForEachListedTable(config, [&] {
            DecoratorSettings::TexturePair pair;
            pair.first = LoadDecoratorTexture(config, "1");
            if (pair.first) pair.second = LoadDecoratorTexture(config, "2");
            // A first texture whose second fails goes again with the pair.
            if (pair.first && pair.second) textures.push_back(std::move(pair));
        });
        config.PopTable();
        // Replaces the whole list and frees the former textures, even when the new list is empty.
        settings.m_textures = std::move(textures);
    }
    if (config.GetType("ControlGroup") == LuaConfig::TypeTable) {
        config.PushTable("ControlGroup");
        ReadDecoratorTextStyle(config, settings.m_text);
        config.PopTable();
    }
    config.PopTable();
    return true;
}

// --- Drawing helpers ------------------------------------------------------------

uint32_t DecoratorColourLerp(uint32_t a, uint32_t b, float t)
{
    // The four bytes, alpha included, are blended separately, since a blend of the whole number
    // would carry from one channel into the next. The cast cuts toward zero: from 255 to 0 at t =
    // 0.75 the change is -191, which gives 64. A t outside 0..1 is held to the byte range.
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xffu);
        const int cb = static_cast<int>((b >> shift) & 0xffu);
        const int c = std::clamp(ca + static_cast<int>(static_cast<float>(cb - ca) * t), 0, 255);
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

void DrawDecoratorBar(const DecoratorRect& rect, float pixelX, float pixelY, uint32_t fill, float fraction,
                      bool shading, bool back, uint32_t backColour)
{
    // The fraction is expected in 0..1, as GetFraction gives it; it is not clamped here.
    const float split = rect.left + fraction * (rect.right - rect.left);
    // The lower edge is the fill taken three quarters of the way to black, so 0xff00ff00 becomes
    // 0xff004000. The fill's own alpha is put back, because the blend also moves alpha toward
    // black's 255.
    const uint32_t lower =
        shading ? (DecoratorColourLerp(fill, kBlack, 0.75f) & 0x00ffffffu) | (fill & 0xff000000u) : fill;
    // The split edge appears twice, once in the fill colours and once in the back colour. The
    // triangles between the two copies have no area, so the colour changes sharply instead of
    // fading. Without the back, only the first four vertices are drawn.
    vx::ImmediateVertex strip[8] = {
        DecoratorVertex(rect.left, rect.top, fill),
        DecoratorVertex(rect.left, rect.bottom, lower),
        DecoratorVertex(split, rect.top, fill),
        DecoratorVertex(split, rect.bottom, lower),
        DecoratorVertex(split, rect.top, backColour),
        DecoratorVertex(split, rect.bottom, backColour),
        DecoratorVertex(rect.right, rect.top, backColour),
        DecoratorVertex(rect.right, rect.bottom, backColour),
    };
    vxDrawPrimitives(nullptr, kTriangleStrip, strip, back ? 8 : 4);

    // The outline lies one pixel outside the rectangle, and its fifth point repeats the first to
    // close the line strip.
    const float x0 = rect.left - pixelX, x1 = rect.right + pixelX;
    const float y0 = rect.bottom - pixelY, y1 = rect.top + pixelY;
    const vx::ImmediateVertex outline[5] = {
        DecoratorVertex(x0, y0, kBlack), DecoratorVertex(x1, y0, kBlack), DecoratorVertex(x1, y1, kBlack),
        DecoratorVertex(x0, y1, kBlack), DecoratorVertex(x0, y0, kBlack),
    };
    vxDrawPrimitives(nullptr, kLineStrip, outline, 5);
}

// --- Decorator ------------------------------------------------------------------

float Decorator::GetFraction() const
{
    // Only a length of exactly 0 stops here. A negative length counts downward: start 10, length
    // -10 and value 5 give 0.5.
    if (!(m_rangeLength != 0.0f)) return 0.0f;
    const float fraction = (m_value - m_rangeStart) / m_rangeLength;
    // Tested before the clamp, which would let NaN through to the vertex positions.
    if (std::isnan(fraction)) return 0.0f;
    return std::clamp(fraction, 0.0f, 1.0f);
}

// Half sizes of 2 and 4 give an outer size of 4, used to move below the entity, and a half width
// of 3 unless kMinHalfWidth is larger. The animator is not owned and is read again at each Place,
// so it must outlive the decorator; null stands for the world origin.
PlacedDecorator::PlacedDecorator(const SimVisAnimator* animator, float halfSizeX, float halfSizeZ, float heightOffset)
    : m_animator(animator), m_outerHalfSize(std::max(halfSizeX, halfSizeZ)),
      m_halfWidth(std::max((halfSizeX + halfSizeZ) * 0.5f, kMinHalfWidth)), m_heightOffset(heightOffset)
{}

bool PlacedDecorator::Place(const DecoratorView& view, Placement& out) const
{
    if (!view.camera) return false;
    const CameraDesc& camera = *view.camera;
    const float viewportWidth = camera.viewport.x1 - camera.viewport.x0;
    const float viewportHeight = camera.viewport.y1 - camera.viewport.y0;
    const float pixelsWide = view.windowWidth * viewportWidth;
    const float pixelsHigh = view.windowHeight * viewportHeight;
    // Written as negated comparisons so that NaN fails as well as zero and negative sizes. Up to
    // here out is untouched.
    if (!(pixelsWide > 0.0f) || !(pixelsHigh > 0.0f)) return false;
    // The projected range is taken as 2 units across the viewport. A window 1600 wide with a
    // viewport over half of it has 800 pixels, each 0.0025 wide.
    out.pixelX = 2.0f / pixelsWide;
    out.pixelY = 2.0f / pixelsHigh;

    // Right and up: the first two columns of the view rotation.
    const Math::Matrix43f& frame = camera.view;
    const Math::Vector3f right{frame.m[0][0], frame.m[1][0], frame.m[2][0]};
    const Math::Vector3f up{frame.m[0][1], frame.m[1][1], frame.m[2][1]};
    const Math::Vector3f centre = m_animator ? m_animator->GetGroundCentre() : Math::Vector3f{0.0f, 0.0f, 0.0f};
    // Moved along the camera's up axis rather than the world's, so the row sits below the entity
    // on screen from any viewing angle.
    const Math::Vector3f anchor = centre - up * m_outerHalfSize;
    Math::Vector3f left, rightPoint;
    CameraDesc::ProjectPoint(left, camera, anchor - right * m_halfWidth);
    CameraDesc::ProjectPoint(rightPoint, camera, anchor + right * m_halfWidth);
    // Added after the projection, so it stays the same number of pixels at any distance: an offset
    // of 2 raises the row by 12.
    const float raise = m_heightOffset * kPixelsPerHeightStep * out.pixelY;
    out.leftX = left.x;
    out.leftY = left.y + raise;
    out.rightX = rightPoint.x;
    out.rightY = rightPoint.y + raise;
    return true;
}

// --- Power bar --------------------------------------------------------------------

PowerBarDecorator::PowerBarDecorator(const SimVisAnimator* animator, float halfSizeX, float halfSizeZ,
                                     float heightOffset, int32_t colourIndex, int32_t mode)
    : PlacedDecorator(animator, halfSizeX, halfSizeZ, std::clamp(heightOffset, 0.0f, 10.0f)),
      m_colourIndex(colourIndex), m_mode(mode)
{}

// A colour index other than 0 gives fixed colours whatever the value is. Index 0 makes the fill
// follow the fraction.
void PowerBarDecorator::GetColours(const DecoratorSettings& settings, uint32_t& fill, uint32_t& back) const
{
    DecoratorSettings::ColourPair pair;
    if (m_colourIndex != 0) {
        if (settings.GetColours(m_colourIndex, pair)) {
            fill = pair.first;
            back = pair.second;
        } else {
            fill = 0xffcdcdcdu;
            back = 0xff5f5f00u;
        }
        return;
    }
    const bool hasDefault = settings.GetColours(0, pair);
    const float fraction = GetFraction();
    // Red below a quarter, yellow from exactly 0.25 and the normal fill from 0.5 on. Only that
    // last fill comes from the settings; the back colour does so at every level.
    if (fraction < 0.25f)
        fill = 0xffff0000u;
    else if (fraction < 0.5f)
        fill = 0xffffff00u;
    else
        fill = hasDefault ? pair.first : 0xff00ff00u;
    back = hasDefault ? pair.second : 0xff005f00u;
}

void PowerBarDecorator::Draw(const DecoratorSettings& settings, const DecoratorView& view, bool selected, bool hover)
{
    (void)selected, (void)hover;
    Placement place;
    if (!Place(view, place)) return;
    uint32_t fill = 0, back = 0;
    GetColours(settings, fill, back);
    // Both edges use the left end's height, so the bar stays level even if the right end projects
    // higher or lower. It is two pixels high.
    const DecoratorRect bar{place.leftX, place.leftY, place.rightX, place.leftY + 2.0f * place.pixelY};
    const float width = bar.right - bar.left;

    if (m_mode == kContinuous) {
        DrawDecoratorBar(bar, place.pixelX, place.pixelY, fill, GetFraction(), true, true, back);
        return;
    }
    if (m_mode != kSegmented) return;

    // The segments: the range length is taken as the range's end here. An
    // empty or reversed range, or counts no bar could show (a value beyond
    // the end, or so far below it that the empty segments run into the
    // thousands), draw nothing rather than divide by zero or loop for ages.
    const float segments = GetRangeLength() - GetRangeStart();
    if (!(segments > 0.0f) || segments > kMaxSegments) return;
    const float empty = std::trunc(segments - GetValue());
    if (!(empty >= 0.0f) || empty > kMaxSegments) return;
    // With start 0, length 10 and value 4 there are 4 full and 6 empty segments.
    const float full = std::clamp(std::trunc(GetValue()), 0.0f, segments);
    const float step = width / segments;
    // Segments narrower than a pixel could not be told apart, so one solid bar covers the full
    // part: 40 of 100 segments on a bar 50 pixels wide cover 20 pixels. The empty part is not
    // drawn.
    if (step < place.pixelX) {
        const DecoratorRect covered{bar.left, bar.bottom, bar.left + full * step, bar.top};
        if (full > 0.0f) DrawDecoratorBar(covered, place.pixelX, place.pixelY, fill, 1.0f, true, false, back);
        return;
    }
    const int fullCount = static_cast<int>(full);
    // A value below 0 makes empty larger than the bar: with 10 segments and a value of -5 it is
    // 15. The limit cuts it to 10, so the row never runs past the right end.
    const int emptyCount = static_cast<int>(std::min(empty, segments - full));
    for (int i = 0; i < fullCount + emptyCount; ++i) {
        const float x = bar.left + static_cast<float>(i) * step;
        const bool filled = i < fullCount;
        // Each segment gives up its last pixel to stay apart from the next. Only filled ones are
        // shaded; empty ones are flat in the back colour.
        DrawDecoratorBar({x, bar.bottom, x + step - place.pixelX, bar.top}, place.pixelX, place.pixelY,
                         filled ? fill : back, 1.0f, filled, false, back);
    }
}

// --- Bonus icons ----------------------------------------------------------------------

BonusDecorator::BonusDecorator(const SimVisAnimator* animator, float halfSizeX, float halfSizeZ, float heightOffset,
                               int32_t textureIndex, int32_t layout)
    : PlacedDecorator(animator, halfSizeX, halfSizeZ, std::clamp(heightOffset, -10.0f, 10.0f)),
      m_textureIndex(textureIndex), m_layout(layout)
{}

// The fraction is cut toward zero, so 2.7 gives 2 icons and -1.5 gives -1. The limit also ensures
// that Draw can negate the count without overflow.
void BonusDecorator::SetValue(float value)
{
    Decorator::SetValue(value);
    // Out-of-range values (and NaN) would not fit an int: the row is capped
    // when drawn anyway.
    const float count = std::isnan(value) ? 0.0f : std::clamp(std::trunc(value), -1.0e6f, 1.0e6f);
    m_iconCount = static_cast<int32_t>(count);
}

void BonusDecorator::Draw(const DecoratorSettings& settings, const DecoratorView& view, bool selected, bool hover)
{
    (void)selected, (void)hover;
    if (m_iconCount == 0) return;
    const Texture* first = nullptr;
    const Texture* second = nullptr;
    // Both textures must be there, although one draw uses only one of them.
    if (!settings.GetTextures(m_textureIndex, first, second) || !first || !second) return;
    DecoratorIconShader* shader = settings.GetIconShader();
    if (!shader || !shader->GetShader()) return;
    Placement place;
    if (!Place(view, place)) return;

    // The sign picks the picture and the size the number: 3 shows three of the first, -2 two of
    // the second.
    const Texture* texture = m_iconCount > 0 ? first : second;
    float textureWidth = static_cast<float>(texture->GetFullWidth());
    float textureHeight = static_cast<float>(texture->GetFullHeight());
    // If either stored size is 0, both are taken from the device texture, so that width and height
    // come from the same source.
    if (vx::Texture* device = texture->GetDeviceTexture(); device && (textureWidth == 0.0f || textureHeight == 0.0f)) {
        textureWidth = static_cast<float>(device->GetWidth());
        textureHeight = static_cast<float>(device->GetHeight());
    }
    // One texel covers one pixel, so icons keep their size at any distance: 64 texels at 0.0025
    // per pixel are 0.16 wide.
    const float iconWidth = textureWidth * place.pixelX;
    const float iconHeight = textureHeight * place.pixelY;
    const int count = std::min(m_iconCount < 0 ? -m_iconCount : m_iconCount, kMaxIcons);
    shader->BindTexture(texture);
    for (int i = 0; i < count; ++i) {
        float left = 0.0f, bottom = 0.0f;
        if (m_layout == 0) {
            left = place.leftX + static_cast<float>(i) * iconWidth;
            bottom = place.leftY;
        } else {
            // Other layouts grow leftward from the right end. The i + 1 is there because left is
            // the icon's left edge: the first icon then ends exactly at rightX.
            left = place.rightX - static_cast<float>(i + 1) * iconWidth;
            bottom = place.rightY;
        }
        vx::ImmediateVertex quad[4] = {
            DecoratorVertex(left, bottom + iconHeight, 0xffffffffu),
            DecoratorVertex(left, bottom, 0xffffffffu),
            DecoratorVertex(left + iconWidth, bottom + iconHeight, 0xffffffffu),
            DecoratorVertex(left + iconWidth, bottom, 0xffffffffu),
        };
        // v is 0 on the upper edge and 1 on the lower, since y grows upward here while the
        // texture's rows run down.
        quad[0].u = 0.0f, quad[0].v = 0.0f;
        quad[1].u = 0.0f, quad[1].v = 1.0f;
        quad[2].u = 1.0f, quad[2].v = 0.0f;
        quad[3].u = 1.0f, quad[3].v = 1.0f;
        vxDrawPrimitives(shader->GetShader(), kTriangleStrip, quad, 4);
    }
}
