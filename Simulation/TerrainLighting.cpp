// The render terrain's second picture: the light baked from the sun into
// the lighting texture, the fog-of-war textures the game refreshes, the
// projected distance fog, and the overlay shader that multiplies them over
// the ground (Terrain.h).
//
// Light grid -> lighting texture. ComputeShadows marches the sun's rays
// along x, row by row, in one pass per row: each vertex gets a diffuse
// intensity I and the height r of the ray over it. The lighting pass turns
// every record into a light level k = trunc(7 I) and a shadow level s =
// trunc(7 clamp((r - ground) 0.75 + 0.5, 0, 1)) and writes colour table
// entry (k, s): rows 0..3 are the full light column, row 7 (the ray two
// thirds of a unit or more above the ground) the ambient colour alone.
//
// Texel layouts (rows `pitch` bytes apart, little-endian):
//   lighting, 32 bits   bytes blue, green, red, alpha (the table colour)
//   lighting, 16 bits   A4R4G4B4: alpha bits 12-15, red 8-11, green 4-7,
//                       blue 0-3 (the top four bits of each channel)
//   fog of war, 8 bits  the brightness (255 seen, 0 never seen)
//   fog of war, 16 bits R5G6B5 grey: (b >> 3) << 11 | (b >> 2) << 5 | b >> 3
//   fog of war, 32 bits bytes b, b, b, 0
// Under the border flag the texels outside the playable block are the grey
// 112 (0x738E, 0x00707070): explored but not seen.
#include "Simulation/Terrain.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/View.h"
#include "Engine/Debug/Debug.h"
#include "Engine/MathBox/MathBox.h"
#include "Simulation/TerrainDeviceCodes.h"
#include "math/CameraDesc.h"
#include "math/ColourPack.h"

#include <algorithm>
#include <cstring>

using namespace TerrainDevice;

namespace {

constexpr float kUnderwaterFade = 0.125f; // light is gone 8 units under water
// A lit vertex on the brink of a shadow gets its ray height set this far below its ground: -0.1 *
// 0.75 + 0.5 = 0.425, so s = trunc(2.975) = 2, still in the fully lit rows.
constexpr float kShadowEdgeDrop = 0.1f;
// Sets how wide the shadow's soft edge is. A ray exactly at the ground gives q = 0.5 and s = 3,
// the last fully lit row; 2/3 of a unit above it, q reaches 1 and s = 7.
constexpr float kShadowScale = 0.75f;
// Added before truncation, so that a product meant to be whole but rounded a hair low, such as
// 2.9999998, still gives level 3 and not 2.
constexpr float kLevelBias = 0.00001f;
constexpr float kLightingNearOffset = 0.0005f;
constexpr float kProjectedFogStart = 55.0f;
constexpr float kProjectedFogMinLength = 10.0f;
// The three greys are one brightness in the three fog layouts and must change together: 112 >> 3 =
// 14 and 112 >> 2 = 28, so 14 << 11 | 28 << 5 | 14 = 0x738E.
constexpr uint8_t kExploredGrey = 112;
constexpr uint16_t kExploredGrey16 = 0x738E;
constexpr uint32_t kExploredGrey32 = 0x00707070u;
// Writing byte by byte fixes the texel layout whatever the machine's byte order, and sets no
// alignment demand on the address.
void StoreU16(uint8_t* at, uint16_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void StoreU32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t LoadU32(const uint8_t* at)
{
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// The cast drops the bits above the channel, so no mask is needed. In an ARGB colour the shifts
// are 24 for alpha, 16 for red, 8 for green and 0 for blue.
uint8_t ChannelOf(uint32_t colour, int shift)
{
    return static_cast<uint8_t>(colour >> shift);
}

// Fills `rows` rows of `pitch` bytes with one 16 or 32-bit value per texel.
template <class Store, class T>
void FillTexels(uint8_t* pixels, int32_t pitch, int32_t texels, int32_t rows, int32_t bytes, T value, Store store)
{
    for (int32_t y = 0; y < rows; ++y) {
        // Rows advance by the pitch, not by texels * bytes, so padding at the end of a row is left
        // as it was. The offset is widened to size_t before the multiplication.
        uint8_t* row = pixels + static_cast<size_t>(y) * pitch;
        for (int32_t x = 0; x < texels; ++x) store(row + static_cast<size_t>(x) * bytes, value);
    }
}

} // namespace

// --- Construction ----------------------------------------------------------------

void Terrain::BuildShaders()
{
    m_overlayShader = vxCreateShader();
    if (m_overlayShader) {
        vx::Shader& s = *m_overlayShader;
        s.Invalidate();
        m_lightingNode = s.CreateNode(kNodeTexture);
        m_fogOfWarNode = s.CreateNode(kNodeTexture);
        m_projectedFogNode = s.CreateNode(kNodeTexture);
        // Clamping matters most for the fog ramp: depths before the fog's start or past its end
        // run off the two texels and must hold the end values, not wrap round.
        for (vx::ShaderNode* node : {m_lightingNode, m_fogOfWarNode, m_projectedFogNode})
            s.SetAddressMode(node, kAddressClamp);
        s.SetTexCoordSource(m_lightingNode, kCoordsUv0);
        s.SetTexCoordSource(m_fogOfWarNode, kCoordsUv0);
        // The ramp is looked up by position, not by the mesh's texture coordinates;
        // DrawLightingPass supplies the matrix that turns depth into u.
        s.SetTexCoordSource(m_projectedFogNode, kCoordsPosition);
        m_multiplyNode = s.CreateNode(kNodeOperation);
        s.SetOperation(m_multiplyNode, kOperationMultiply);
        s.SetChild(m_multiplyNode, 0, m_lightingNode);
        s.SetChild(m_multiplyNode, 1, m_fogOfWarNode);
        m_fogNode = s.CreateNode(kNodeOperation);
        s.SetOperation(m_fogNode, kOperationMultiply);
        s.SetChild(m_fogNode, 0, m_multiplyNode);
        s.SetChild(m_fogNode, 1, m_projectedFogNode);
        s.SetRoot(m_fogNode);
        // Source times destination colour, plus nothing: the result multiplies the ground already
        // in the frame buffer, so white leaves it unchanged and black blots it out.
        s.SetBlendFactors(vx::Blend_DestColour, vx::Blend_Zero);
        s.Invalidate();

        // The distance fog ramp: opaque white to transparent white.
        std::unique_ptr<Image> ramp = Image::CreateOfType(IMAGETYPE_RGBA32);
        ramp->Create(2, 1, true);
        StoreU32(ramp->GetPixelData(), 0xFFFFFFFFu);
        StoreU32(ramp->GetPixelData() + 4, 0x00FFFFFFu);
        m_projectedFogTexture = Texture::CreateFromImage(kFormatRgba, *ramp, false, false, 0);
        if (m_projectedFogTexture) {
            m_projectedFogTexture->SetName("Terrain Projected Fog Texture");
            s.SetTexture(m_projectedFogNode, m_projectedFogTexture->GetDeviceTexture());
        }
    }

    // One constant colour with the same multiplying blend and no textures. BuildLightingTexture
    // sets the colour from the ambient light.
    m_flatShader = vxCreateShader();
    if (m_flatShader) {
        m_flatShader->Invalidate();
        m_flatColourNode = m_flatShader->CreateNode(kNodeColour);
        m_flatShader->SetColourSource(m_flatColourNode, kColourConstant);
        m_flatShader->SetRoot(m_flatColourNode);
        m_flatShader->SetBlendFactors(vx::Blend_DestColour, vx::Blend_Zero);
        m_flatShader->Invalidate();
    }
    if (vxGetDevice()) m_nullDestAlpha = CreateSolidTexture(0xFFFFFFFFu);
    if (m_nullDestAlpha) m_nullDestAlpha->SetName("Terrain NULL Dest Alpha Texture");
}

// Drops the old textures first, then makes the new ones with a texel per cell of the height array,
// one less each way than its vertices. It must run again after the array changes size. Without a
// device, or with a grid too small to have a cell, there is nothing to make and that counts as
// success.
bool Terrain::CreateLightingTextures()
{
    m_lightingTexture.reset();
    m_fogOfWarTextures[0].reset();
    m_fogOfWarTextures[1].reset();
    if (!vxGetDevice() || GetArrayWidth() < 2 || GetArrayHeight() < 2) return true;
    const auto w = static_cast<int32_t>(GetArrayWidth() - 1);
    const auto h = static_cast<int32_t>(GetArrayHeight() - 1);

    m_lightingTexture = Texture::Create(kFormatRgba, w, h, false, 0, false);
    {
        LockedLevel level(m_lightingTexture ? m_lightingTexture->GetDeviceTexture() : nullptr);
        if (!level.Data()) {
            dbTracef("Could not lock lighting texture\n");
            m_lightingTexture.reset();
            return false;
        }
        vx::PixelFormat format;
        if (!m_lightingTexture->GetDeviceTexture()->GetPixelFormat(&format))
            dbFatalf("Could not create lighting texture");
        // White is neutral under the multiplying blend, so the ground shows at full brightness
        // until the first lighting build replaces it.
        if (format.bitsPerPixel == 32)
            FillTexels(level.Data(), level.Pitch(), w, h, 4, 0xFFFFFFFFu, StoreU32);
        else if (format.bitsPerPixel == 16)
            FillTexels(level.Data(), level.Pitch(), w, h, 2, uint16_t{0xFFFF}, StoreU16);
        else
            dbFatalf("Lighting texture format was not 16 or 32 bit! Bit depth: %d bit", format.bitsPerPixel);
    }
    m_lightingTexture->SetName("TERRAIN LIGHTING TEXTURE");
    if (m_overlayShader) m_overlayShader->SetTexture(m_lightingNode, m_lightingTexture->GetDeviceTexture());

    static const char* const kNames[2] = {"TERRAIN/OBJECT FOG OF WAR TEXTURE 1", "TERRAIN/OBJECT FOG OF WAR TEXTURE 2"};
    static const char* const kFailures[2] = {"Could not lock FoW texture 1\n", "Could not lock FoW texture 2\n"};
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<Texture>& texture = m_fogOfWarTextures[i];
        texture = Texture::Create(kFormatLuminance, w, h, false, 0, false);
        vx::Texture* device = texture ? texture->GetDeviceTexture() : nullptr;
        {
            LockedLevel level(device);
            if (!level.Data()) {
                dbTracef("%s", kFailures[i]);
                // A failure here drops this fog texture alone; the lighting texture made above
                // stays in place.
                texture.reset();
                return false;
            }
            // Clears whole rows, padding included, using the device's own height. A byte of 255
            // reads as fully seen whatever the texel depth, so the format need not be asked for.
            std::memset(level.Data(), 255, static_cast<size_t>(device->GetHeight()) * level.Pitch());
        }
        texture->SetName(kNames[i]);
        // The overlay starts with the first of the pair; WriteFogOfWarTexture then binds whichever
        // one it has written.
        if (i == 0 && m_overlayShader) m_overlayShader->SetTexture(m_fogOfWarNode, device);
    }
    return true;
}

// --- Sun and shadows ---------------------------------------------------------------

void Terrain::SetSunDirection(const Math::Vector3f& direction)
{
    m_sunDirection = direction;
    // The march divides by x: a sun straight along y keeps a steep but
    // finite slope, which shadows nothing.
    if (m_sunDirection.x == 0.0f) m_sunDirection.x = 1e-10f;
    m_sunDirection = m_sunDirection.Normalised();
    ApplySunLight();
}

void Terrain::SetSunColour(uint32_t colour)
{
    // The colours enter through the colour table and not through the light grid, so a change needs
    // a new lighting texture but no new shadow march. The rebuild waits for the next
    // DrawLightingPass, which lets several setters share one.
    if (colour != m_sunColour) m_lightingDirty = true;
    m_sunColour = colour;
    ApplySunLight();
}

void Terrain::SetAmbientColour(uint32_t colour)
{
    if (colour != m_ambientColour) m_lightingDirty = true;
    m_ambientColour = colour;
    ApplySunLight();
}

void Terrain::ApplySunLight()
{
    // Unpacks ARGB into floats from 0 to 1 in the order red, green, blue, alpha, hence the shifts
    // 16, 8, 0, 24.
    const auto toFloats = [](uint32_t c, float out[4]) {
        out[0] = ChannelOf(c, 16) / 255.0f;
        out[1] = ChannelOf(c, 8) / 255.0f;
        out[2] = ChannelOf(c, 0) / 255.0f;
        out[3] = ChannelOf(c, 24) / 255.0f;
    };
    // Without a light manager or a registered sun light that part is skipped; the ambient colour
    // below is still set.
    if (LightManager* lights = LightManager::Instance(); lights && m_sunLight != LightManager::kInvalidId) {
        lights->SetLightDirection(m_sunLight, m_sunDirection);
        float sun[4];
        toFloats(m_sunColour, sun);
        lights->SetLightColour(m_sunLight, sun);
    }
    float ambient[4];
    toFloats(m_ambientColour, ambient);
    vxSetAmbientColour(ambient);
}

// Carries a ray along each row in the direction the light travels and lets it drop by the slope.
// Ground at or above the ray is lit and restarts it at its own height. With slope -0.5, cell size
// 2 and heights 5, 3, 3: the ray starts at 5, passes the second vertex at 4 (1 above ground, so s
// = 7, full shadow) and meets the third at 3, which is lit again.
void Terrain::ComputeShadows()
{
    m_lightingDirty = true;
    const uint32_t width = GetArrayWidth();
    const uint32_t height = GetArrayHeight();
    // The flag above is set even on this early return. The size test keeps the row indexing below
    // inside a light grid that was not sized for the current height array.
    if (width == 0 || height == 0 || m_lightGrid.size() != size_t{width} * height) return;
    const Math::Vector3f sun = m_sunDirection;
    const float slope = sun.y / sun.x;
    const float cell = TerrainHM::GetCellSize();
    const float water = GetWaterHeight();
    // Any column could serve as the zero of x, since base is always worked out with the same x;
    // the middle keeps the products small.
    const auto half = static_cast<int32_t>(width / 2);
    const bool upward = sun.x > 0.0f;
    // The diffuse light of each of the 256 normal codes, once per march:
    // the direction is the way the light travels and the normals point up,
    // so ground facing the sun has a negative product.
    float diffuseOfCode[256];
    for (int code = 0; code < 256; ++code) {
        const Math::Vector3f normal = DecodeNormal(static_cast<uint8_t>(code));
        // For a light direction of (0.6, -0.8, 0), level ground gives 0.8. Ground turned away from
        // the sun gives a negative value, which is cut to 0.
        diffuseOfCode[code] = std::max(0.0f, -(sun.x * normal.x + sun.y * normal.y + sun.z * normal.z));
    }
    const int32_t step = upward ? 1 : -1;
    // The march must start at the edge where the light enters, since a vertex can be shadowed only
    // by those already passed.
    const int32_t first = upward ? 0 : static_cast<int32_t>(width) - 1;
    for (uint32_t i = 0; i < height; ++i) {
        LightRecord* row = &m_lightGrid[size_t{i} * width];
        int32_t j = first;
        // Solved so that the ray passes through the first vertex's own ground, which means nothing
        // beyond the grid casts a shadow into it.
        float base = GetHeightAt(static_cast<uint32_t>(j), i) - static_cast<float>(j - half) * cell * slope;
        bool previousLit = true;
        for (uint32_t n = 0; n < width; ++n, j += step) {
            const auto column = static_cast<uint32_t>(j);
            const float ground = GetHeightAt(column, i);
            float diffuse = diffuseOfCode[GetNormalCodeAt(column, i)];
            if (water > ground) {
                // Fades linearly with depth: with the water at 4 and the ground at 0, t = 4 *
                // 0.125 = 0.5 and half the diffuse light is left.
                const float t = (water - ground) * kUnderwaterFade;
                diffuse = t >= 1.0f ? 0.0f : diffuse * (1.0f - std::max(t, 0.0f));
            }
            const float x = static_cast<float>(j - half) * cell;
            const float ray = x * slope + base;
            const bool lit = ground >= ray;
            // True at the step from light into shadow. The n > 0 test is needed because rounding
            // can put the ray a hair above the first vertex, and the one before it would lie
            // outside the row.
            if (!lit && previousLit && n > 0) {
                const auto previous = static_cast<uint32_t>(j - step);
                row[previous].shadowHeight = GetHeightAt(previous, i) - kShadowEdgeDrop;
            }
            row[column] = LightRecord{std::max(diffuse, 0.0f), ray};
            // Done after the record is stored, so the record keeps the height of the incoming ray
            // and not that of the restarted one.
            if (ray <= ground) base = ground - x * slope;
            previousLit = lit;
        }
    }
}

// --- Lighting texture ----------------------------------------------------------------

uint32_t Terrain::LitColour(uint32_t sun, uint32_t ambient)
{
    uint32_t lit = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const uint32_t sum = uint32_t{ChannelOf(sun, shift)} + ChannelOf(ambient, shift);
        lit |= std::min(sum, 255u) << shift;
    }
    return lit;
}

void Terrain::BuildLightColourTable(uint32_t lit, uint32_t ambient, uint32_t table[kLightLevels * kLightLevels])
{
    const auto channel = [](uint32_t c, int shift) { return ChannelOf(c, shift) / 255.0f; };
    for (int32_t s = 0; s < kLightLevels; ++s) {
        // Rows 0 to 3 give f = 1, then the light falls by a quarter per row: row 5 gives 0.5 and
        // row 7 gives 0.
        const float f = 1.0f - std::clamp((static_cast<float>(s) - 3.0f) * 0.25f, 0.0f, 1.0f);
        for (int32_t k = 0; k < kLightLevels; ++k) {
            // t is the share of the lit colour, the rest being ambient. Entry k = 7, s = 5 has t =
            // 0.5, halfway between the two; k = 0 is pure ambient in every row.
            const float t = (static_cast<float>(k) / 7.0f) * f;
            const auto mix = [&](int shift) { return t * channel(lit, shift) + (1.0f - t) * channel(ambient, shift); };
            PackColourARGB(table[s * kLightLevels + k], mix(16), mix(8), mix(0), mix(24));
        }
    }
}

// Turns the light grid into texels through m_lightColours, so the table must be built first.
// Returns false with the pixels untouched for another bit depth or when the light grid does not
// match the height array.
bool Terrain::FillLightingTexels(uint8_t* pixels, int32_t pitch, int32_t bitsPerPixel) const
{
    if (bitsPerPixel != 16 && bitsPerPixel != 32) return false;
    const uint32_t width = GetArrayWidth();
    if (width < 2 || GetArrayHeight() < 2 || m_lightGrid.size() != size_t{width} * GetArrayHeight()) return false;
    const uint32_t texelsX = width - 1;
    const uint32_t texelsY = GetArrayHeight() - 1;
    for (uint32_t i = 0; i < texelsY; ++i) {
        uint8_t* row = pixels + static_cast<size_t>(i) * pitch;
        for (uint32_t j = 0; j < texelsX; ++j) {
            // The texel takes the record of the vertex at its cell's lower column and row; the
            // grid is indexed with the vertex width, one more than the texels in a row. The last
            // column and row of vertices get no texel.
            const LightRecord& record = m_lightGrid[j + size_t{i} * width];
            const float ground = GetHeightAt(j, i);
            const auto k = static_cast<int32_t>(7.0f * std::clamp(record.intensity, 0.0f, 1.0f) + kLevelBias);
            const float q = std::clamp((record.shadowHeight - ground) * kShadowScale + 0.5f, 0.0f, 1.0f);
            const auto s = static_cast<int32_t>(7.0f * q + kLevelBias);
            const uint32_t colour = m_lightColours[s * kLightLevels + k];
            if (bitsPerPixel == 32) {
                StoreU32(row + size_t{j} * 4, colour);
            } else {
                // Keeps the high four bits of each channel: 0xFF8040C0 becomes 0xF84C.
                const auto top = [&](int shift) { return uint32_t{ChannelOf(colour, shift)} >> 4; };
                StoreU16(row + size_t{j} * 2,
                         static_cast<uint16_t>(top(24) << 12 | top(16) << 8 | top(8) << 4 | top(0)));
            }
        }
    }
    return true;
}

// A 3 x 3 blur for 32-bit texels with weights of 1/4 for the centre, 1/8 for the edges and 1/16
// for the corners. The outermost texels lack neighbours and keep their values; below three texels
// either way there is no interior and nothing happens.
void Terrain::BlurLightingTexels(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                                 std::vector<uint32_t>& scratch)
{
    if (width < 3 || height < 3) return;
    scratch.resize(size_t{width} * height);
    const auto at = [&](uint32_t x, uint32_t y) { return LoadU32(pixels + size_t{y} * pitch + size_t{x} * 4); };
    for (uint32_t y = 1; y + 1 < height; ++y) {
        for (uint32_t x = 1; x + 1 < width; ++x) {
            const uint32_t corners[4] = {at(x - 1, y - 1), at(x + 1, y - 1), at(x - 1, y + 1), at(x + 1, y + 1)};
            const uint32_t edges[4] = {at(x, y - 1), at(x - 1, y), at(x + 1, y), at(x, y + 1)};
            const uint32_t centre = at(x, y);
            uint32_t out = 0xFF000000u;
            for (int shift : {16, 8, 0}) {
                // Each term is shifted before it is added, so the fractions are lost and an even
                // area darkens slightly: white gives 63 + 4 * 15 + 4 * 31 = 247.
                uint32_t sum = uint32_t{ChannelOf(centre, shift)} >> 2;
                for (int n = 0; n < 4; ++n)
                    sum += (uint32_t{ChannelOf(corners[n], shift)} >> 4) + (uint32_t{ChannelOf(edges[n], shift)} >> 3);
                out |= std::min(sum, 255u) << shift;
            }
            scratch[x + size_t{y} * width] = out;
        }
    }
    // Written back after the whole picture has been read; storing in place during the first pass
    // would blur later texels with already blurred neighbours.
    for (uint32_t y = 1; y + 1 < height; ++y)
        for (uint32_t x = 1; x + 1 < width; ++x)
            StoreU32(pixels + size_t{y} * pitch + size_t{x} * 4, scratch[x + size_t{y} * width]);
}

void Terrain::BuildLightingTexture()
{
    // The ambient colour's own alpha is overridden so that both ends of the mix are opaque, and
    // with them the table.
    BuildLightColourTable(LitColour(m_sunColour, m_ambientColour), m_ambientColour | 0xFF000000u, m_lightColours);
    vx::Texture* device = m_lightingTexture ? m_lightingTexture->GetDeviceTexture() : nullptr;
    if (device) {
        LockedLevel level(device);
        if (level.Data()) {
            vx::PixelFormat format;
            if (!device->GetPixelFormat(&format)) dbFatalf("Could not get the RGBA format of the lighting texture");
            FillLightingTexels(level.Data(), level.Pitch(), format.bitsPerPixel);
            // The blur reads four bytes per texel, so a 16-bit texture stays unblurred.
            if (format.bitsPerPixel == 32)
                BlurLightingTexels(level.Data(), level.Pitch(), GetArrayWidth() - 1, GetArrayHeight() - 1,
                                   m_lightScratch);
        }
    }
    // Halves each ambient channel in one shift. The mask removes the low bit that slides in from
    // the channel above: 0x503141 >> 1 = 0x2818A0, masked to 0x281820.
    m_flatColour = 0xFF000000u | ((m_ambientColour >> 1) & 0x007F7F7Fu);
    if (m_flatShader) m_flatShader->SetConstantColour(m_flatColourNode, m_flatColour);
    m_lightingDirty = false;
}

void Terrain::DrawLightingPass(const CameraDesc& camera)
{
    // The pushed-out near plane keeps the second pass from fighting the
    // first in the depth buffer. A bake draws with its own top-down
    // projection, which a camera view would replace.
    vx::View view;
    const bool ownView = !m_baking;
    if (ownView) {
        view.SetFromCamera(camera);
        view.SetNearFar(camera.near + kLightingNearOffset, camera.far);
        view.Apply();
    }
    // The colour and shadow changes made since the last pass are baked here, before the overlay
    // samples the texture.
    if (m_lightingDirty) BuildLightingTexture();

    if (m_overlayShader) {
        if (vxIsFogEnabled()) {
            vx::FogDesc fog;
            vxGetFog(&fog);
            const float start = std::max(fog.start, kProjectedFogStart);
            // At least 10 units between start and end keep k at 0.05 or less. Fog from 20 to 100
            // becomes 55 to 100, so k = 0.5 / 45, and u runs from 0.25 to 0.75, the centres of the
            // ramp's two texels.
            const float end = std::max(fog.end, start + kProjectedFogMinLength);
            const float k = end != start ? 0.5f / (end - start) : 1e8f;
            // u = 0.25 + (z - start) k: texel 0 of the ramp at the fog's
            // start, texel 1 at its end.
            float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            // u depends on z alone, so x and y are taken out of it. v needs no care, as the ramp
            // is one texel high.
            matrix[0] = 0.0f;
            matrix[4] = 0.0f;
            matrix[8] = k;
            matrix[12] = 0.25f - start * k;
            m_overlayShader->SetTextureMatrix(m_projectedFogNode, matrix);
            m_overlayShader->SetOperation(m_fogNode, kOperationMultiply);
        } else {
            // The operation is node state that outlasts the draw, so both branches have to set it.
            m_overlayShader->SetOperation(m_fogNode, kOperationPass);
        }
        if (m_patchIndexSet) {
            for (uint32_t i = 0; i < m_gridH; ++i) {
                for (uint32_t j = 0; j < m_gridW; ++j) {
                    if (m_cullingEnabled && !m_visible.GetBit(static_cast<int32_t>(j), static_cast<int32_t>(i)))
                        continue;
                    vx::VertexSet* vertices = m_patchVertexSets[PatchIndex(j, i)];
                    if (!vertices) continue;
                    // A single index set serves the patches in turn. The shader and vertex set are
                    // attached for one draw and taken off again, so it keeps no pointer to either
                    // between draws.
                    m_patchIndexSet->SetShader(m_overlayShader);
                    m_patchIndexSet->SetVertexSet(vertices);
                    vxDrawPrimSet(m_patchIndexSet);
                    m_patchIndexSet->SetShader(nullptr);
                    m_patchIndexSet->SetVertexSet(nullptr);
                }
            }
        }
    }
    if (ownView) view.Restore();
}

// --- Fog of war ------------------------------------------------------------------------

Texture* Terrain::GetFogOfWarTexture() const
{
    // The low bit picks one of the pair, so an index of any value stays within the array.
    return m_fogOfWarTextures[m_fogOfWarIndex & 1].get();
}

// The same 3 x 3 weights as the lighting blur, on one byte per texel. Here the shift comes after
// the sum, so an even area keeps its value: 16 * 255 >> 4 = 255. A lone 255 among zeros spreads to
// 63 at the centre, 31 at the edges and 15 at the corners. The outermost texels are not changed.
void Terrain::BlurFogOfWar(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                           std::vector<uint32_t>& scratch)
{
    if (width < 3 || height < 3) return;
    scratch.resize(size_t{width} * height);
    const auto at = [&](uint32_t x, uint32_t y) { return uint32_t{pixels[size_t{y} * pitch + x]}; };
    for (uint32_t y = 1; y + 1 < height; ++y) {
        for (uint32_t x = 1; x + 1 < width; ++x) {
            const uint32_t edges = at(x, y - 1) + at(x - 1, y) + at(x + 1, y) + at(x, y + 1);
            const uint32_t corners = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
            scratch[x + size_t{y} * width] = (4 * at(x, y) + 2 * edges + corners) >> 4;
        }
    }
    for (uint32_t y = 1; y + 1 < height; ++y)
        for (uint32_t x = 1; x + 1 < width; ++x)
            pixels[size_t{y} * pitch + x] = static_cast<uint8_t>(scratch[x + size_t{y} * width]);
}

// Converts the game's visibility grid to brightness and writes it in the texture's layout. Returns
// false, with the pixels untouched, for bad sizes or a layout it cannot write; when there is
// nothing to hide or no means to convert, it fills the texture with 255 and returns true.
bool Terrain::WriteFogOfWarTexels(uint8_t* pixels, int32_t type, int32_t pitch, int32_t tw, int32_t th,
                                  const uint8_t* grid, int32_t width, int32_t height, int32_t value1, int32_t value2)
{
    if (!pixels || tw <= 0 || th <= 0 || pitch <= 0) return false;
    const bool allVisible = m_fogOfWarOff || !grid || width <= 0 || height <= 0 || !MathBox::s_pMathBox;
    if (allVisible) {
        if (!m_fogOfWarOff && grid && width > 0 && height > 0)
            dbTracef("TERRAIN -- No processor math library: the fog of war shows everything.");
        std::memset(pixels, 255, static_cast<size_t>(th) * pitch);
        return true;
    }

    const bool eightBit = type == kFormatLuminance || type == kFormatPalette;
    // The RGB type does not tell the texel size, so the pitch does: for 128 texels a pitch of 256
    // means 16 bits and 512 means 32. Rows with padding match neither and are refused.
    const bool colour16 = type == kFormatRgb && pitch == 2 * tw;
    const bool colour32 = type == kFormatRgb && pitch == 4 * tw;
    if (type == kFormatRgb && !colour16 && !colour32) {
        // Traced once per terrain, since the texture is refreshed again and again and the mismatch
        // would repeat.
        if (!m_fogStrideTraced)
            dbTracef("TERRAIN -- FoW texture stride does not match any assumed types. Stride: %d, FoW width: %d, FoW "
                     "tex width: %d\n",
                     pitch, width, tw);
        m_fogStrideTraced = true;
        return false;
    }
    if (!eightBit && type != kFormatRgb) {
        dbTracef("TERRAIN -- FoW texture is not luminance, paletted, or RGB. This is not good. Type: %d, Stride: %d, "
                 "FoW width: %d, FoW tex width: %d\n",
                 type, pitch, width, tw);
        return false;
    }
    if (eightBit && pitch < tw) return false;

    // The grid lands in the playable block; what does not fit in it is cut
    // off rather than written past the texture.
    const int32_t x0 = HasBorder() ? tw / 4 : 0;
    const int32_t y0 = HasBorder() ? th / 4 : 0;
    const int32_t columns = std::min(width, tw - x0);
    const int32_t rows = std::min(height, th - y0);
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    // This buffer is shared with the lighting blur, which resizes it to suit itself. It is grown
    // here when too small and otherwise left larger than needed.
    if (m_lightScratch.size() < cells) m_lightScratch.resize(cells);
    MathBox::s_pMathBox->ConvertFogOfWarGrid(grid, cells, value1, value2, m_lightScratch.data());
    const auto brightness = [&](int32_t x, int32_t y) {
        // The brightness is the top byte of each converted value; rows are spaced by the grid's
        // width, even when fewer columns are copied.
        return static_cast<uint8_t>(m_lightScratch[static_cast<size_t>(x) + static_cast<size_t>(y) * width] >> 24);
    };

    // The whole texture is greyed first and the playable block then written over it, which spares
    // working out the four strips around it.
    if (HasBorder()) {
        if (eightBit)
            FillTexels(pixels, pitch, tw, th, 1, kExploredGrey, [](uint8_t* at, uint8_t v) { *at = v; });
        else if (colour16)
            FillTexels(pixels, pitch, tw, th, 2, kExploredGrey16, StoreU16);
        else
            FillTexels(pixels, pitch, tw, th, 4, kExploredGrey32, StoreU32);
    }
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y0 + y) * pitch;
        for (int32_t x = 0; x < columns; ++x) {
            const uint8_t b = brightness(x, y);
            const auto texel = static_cast<size_t>(x0 + x);
            if (eightBit)
                row[texel] = b;
            else if (colour16)
                StoreU16(row + texel * 2, static_cast<uint16_t>((b >> 3) << 11 | (b >> 2) << 5 | (b >> 3)));
            else
                StoreU32(row + texel * 4, uint32_t{b} | uint32_t{b} << 8 | uint32_t{b} << 16);
        }
    }
    // Must come last: the blur reuses m_lightScratch and overwrites the converted grid that
    // brightness() reads. It handles bytes, so the 16 and 32-bit layouts are left sharp. Under the
    // border flag it also softens the seam between the block and the grey.
    if (eightBit && m_fogOfWarBlur)
        BlurFogOfWar(pixels, pitch, static_cast<uint32_t>(tw), static_cast<uint32_t>(th), m_lightScratch);
    return true;
}

void Terrain::WriteFogOfWarTexture(uint32_t index, const uint8_t* grid, int32_t width, int32_t height, int32_t value1,
                                   int32_t value2)
{
    // Without a device texture this returns before the overlay is touched, so its present fog
    // texture stays bound.
    Texture* texture = m_fogOfWarTextures[index & 1].get();
    vx::Texture* device = texture ? texture->GetDeviceTexture() : nullptr;
    if (!device) return;
    {
        // The lock is confined to this block so that it is over before the texture is bound below.
        // The result of the write is not used: a refused layout leaves the old texels, and the
        // texture is bound all the same.
        LockedLevel level(device);
        if (level.Data())
            WriteFogOfWarTexels(level.Data(), device->GetFormat(), level.Pitch(), device->GetWidth(),
                                device->GetHeight(), grid, width, height, value1, value2);
    }
    if (m_overlayShader) m_overlayShader->SetTexture(m_fogOfWarNode, device);
}
