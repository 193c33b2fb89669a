// The terrain editor's images: the scenario's terrain image cut into the
// patches' colour textures (kept as the base image), the per-patch overlay
// images and textures (grid pattern, grid lines, impassability, terrain
// types, a caller's byte map), and the minimap and icon saved beside the
// scenario.
//
// Patch grid: C = (grid width - 1) / P columns and R rows over the playable
// area; with the border flag the grid is 2C x 2R and the playable patches
// are columns C/2 .. C/2 + C - 1, rows likewise. Overlay texel (x, y) of a
// patch with world corner (x0, z0) stands for the world point (x0 + x,
// z0 + y).
//
// Images are made and painted with or without a device; textures only
// with a render terrain on an open device.
#include "Simulation/TerrainEditor.h"

#include "Cross/RenderAnim/ImageConvert.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/TextureV3.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/Debug/Debug.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainMath.h"
#include "Simulation/WorldRules.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kMissingImageColour = 0xFFFF00FF;
// The base image and the overlay over the whole patch grid stay within
// this many pixels a side (the largest maps need 2048): settings from a
// file must not decide an allocation of gigabytes.
constexpr uint32_t kMaxImageSide = 4096;
// Grey at alpha 0x80 of colour and 0x40 of opacity, so terrain under the grid pattern still shows
// through.
constexpr uint32_t kGridPatternColour = 0x40808080;
constexpr const char* kNoTargetMinimap =
    "No renderable texture available to create minimap with - using resized base texture instead.\n"
    "   If this is a production scenario, please see a programmer! Most likely problem is an old video card.";
constexpr const char* kNoTargetIcon =
    "No renderable texture available to create icon with - using resized base texture instead.\n"
    "   If this is a production scenario, please see a programmer! Most likely problem is an old video card.";

MathPrim::Colour FactoryPixel(uint32_t argb)
{
    return MathPrim::Colour::FromARGB(argb);
}

// Replaces the top byte and keeps red, green and blue; the shift binds tighter than the or. With
// alpha 48, 0xFF800000 becomes 0x30800000. Alpha has to stay within 0 to 255, as higher bits fall
// off in the shift.
uint32_t WithAlpha(uint32_t argb, uint32_t alpha)
{
    return (argb & 0x00FFFFFFu) | alpha << 24;
}

// Gate for all texture work here: a bare height map gives a null render terrain, and a render
// terrain alone is not enough without an open device. Image painting does not pass through it.
bool HasDevice(const Terrain* render)
{
    return render && vxGetDevice();
}

// The rules' colour of a terrain-type code in a layer; 0 for a code they
// do not list.
uint32_t TypeColour(const std::vector<TerrainTypeInfo>& types, uint8_t code)
{
    // The first entry with the code wins, so duplicate codes take the earlier entry's colour.
    for (const TerrainTypeInfo& type : types) {
        if (type.code == code) return type.colour;
    }
    return 0;
}

// Whether a grid-line position m * N + 1 lies in [t, t + 1).
bool HoldsGridLine(double t, int32_t spacing)
{
    // Also keeps the division below from dividing by zero; such a spacing simply draws no lines.
    if (spacing <= 0) return false;
    const double m = std::ceil((t - 1.0) / spacing);
    return m * spacing + 1.0 < t + 1.0;
}

} // namespace

// The playable block sits in the middle of a bordered grid. With 16 patch columns and a border, c
// is 8 and c0 is 4, so columns 4 to 11 are playable; without a border every column is.
bool TerrainEditorImp::IsPlayablePatch(uint32_t column, uint32_t row) const
{
    const uint32_t c = PlayablePatchColumns(), r = PlayablePatchRows();
    const uint32_t c0 = m_border ? c / 2 : 0, r0 = m_border ? r / 2 : 0;
    return column >= c0 && column < c0 + c && row >= r0 && row < r0 + r;
}

uint32_t TerrainEditorImp::PlayablePatchColumns() const
{
    return m_border ? m_patchColumns / 2 : m_patchColumns;
}

uint32_t TerrainEditorImp::PlayablePatchRows() const
{
    return m_border ? m_patchRows / 2 : m_patchRows;
}

void TerrainEditorImp::CopyImageRect(const TerrainImage& source, int32_t x, int32_t y, int32_t width, int32_t height,
                                     TerrainImage& destination)
{
    const auto sw = static_cast<int32_t>(source.GetWidth()), sh = static_cast<int32_t>(source.GetHeight());
    // A negative start is clamped, not shifted: the first pixel copied still lands at the
    // destination's column 0 or row 0.
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The end is the nearest of the rectangle's end, the source's edge and the destination's size.
    // Cutting 128 pixels at x = 384 from a source 500 wide gives x1 = 500, so 116 pixels are
    // copied and the destination's last 12 columns keep what they had.
    const int32_t x1 = std::min({x + width, sw, x0 + static_cast<int32_t>(destination.GetWidth())});
    const int32_t y1 = std::min({y + height, sh, y0 + static_cast<int32_t>(destination.GetHeight())});
    for (int32_t row = y0; row < y1; ++row) {
        const MathPrim::Colour* from = &source.At(static_cast<uint32_t>(x0), static_cast<uint32_t>(row));
        std::copy(from, from + (x1 - x0), &destination.At(0, static_cast<uint32_t>(row - y0)));
    }
}

// Needs a base image, which the callers make sure of, and the patch texture size that
// BuildPatchTextures derived from it.
void TerrainEditorImp::CutPatchImage(uint32_t column, uint32_t row, TerrainImage& image) const
{
    image.Create(m_patchTextureWidth, m_patchTextureHeight, true);
    // Callers reuse one image for patch after patch, and the copy may stop short at the base
    // image's edge. Clearing first keeps the previous patch's pixels out of that margin.
    image.Fill(MathPrim::Colour{});
    CopyImageRect(*m_baseImage, static_cast<int32_t>(column * m_patchTextureWidth),
                  static_cast<int32_t>(row * m_patchTextureHeight), static_cast<int32_t>(m_patchTextureWidth),
                  static_cast<int32_t>(m_patchTextureHeight), image);
}

void TerrainEditorImp::UploadPatchTexture(uint32_t column, uint32_t row, TerrainImage& image)
{
    Terrain* render = Render();
    if (!HasDevice(render)) return;
    Texture* existing = render->GetPatchTexture(column, row);
    vx::Texture* device = existing ? existing->GetDeviceTexture() : nullptr;
    // The existing texture is refilled only if both sides match; the upload is tested last so that
    // it never runs on a texture of another size. A size mismatch or a failed upload falls through
    // to a new texture, which the render terrain then takes over.
    if (device && static_cast<uint32_t>(device->GetWidth()) == image.GetWidth() &&
        static_cast<uint32_t>(device->GetHeight()) == image.GetHeight() && Texture::UploadImage(image, device, 0))
        return;
    std::unique_ptr<Texture> texture = Texture::CreateFromImage(0, image, false, false, 0);
    if (!texture) dbFatalf("Couldn't build terrain texture.");
    texture->SetName("Terrain Subcanvas Texture");
    render->SetPatchTexture(column, row, std::move(texture));
}

// Picks and loads the image, resamples it to a size that suits the patch grid, keeps it as the
// base image, derives the patch texture size, and only then cuts and uploads. The later steps read
// members set by the earlier ones, so the order matters. Pixels set with SetBasePixel are lost
// here, because the image is replaced.
void TerrainEditorImp::BuildPatchTextures()
{
    if (!CheckConstructionData("Building the patch textures")) return;
    m_textureExtentX = static_cast<int32_t>(ArrayWidth()) - 1;
    m_textureExtentZ = static_cast<int32_t>(ArrayHeight()) - 1;
    // At least one of each, because both are divisors further down and an empty patch grid would
    // divide by zero.
    const uint32_t columns = std::max(m_patchColumns, 1u), rows = std::max(m_patchRows, 1u);

    std::vector<std::string> names;
    // Candidates go in by preference and the first that loads wins. The plain .tga is pushed last
    // in either case, so the list is never empty and names.back() in the trace below is that file.
    if (Terrain::IsDecaledTexture()) {
        const std::string decaled = m_scenarioPath + "_decaled" + (Terrain::IsSmallTexture() ? "_small" : "");
        names.push_back(decaled + ".jpg");
        names.push_back(decaled + ".tga");
    }
    names.push_back(m_scenarioPath + ".tga");
    std::unique_ptr<TerrainImage> image;
    for (const std::string& name : names) {
        std::unique_ptr<Image> loaded = LoadImageFile(name.c_str(), IMAGETYPE_RGBA32, 0);
        // The type test is what makes the downcast below valid, and the size test guarantees that
        // pixel (0, 0) exists when the background colour is read. An image that fails either is
        // skipped and the next name is tried.
        if (loaded && loaded->GetType() == IMAGETYPE_RGBA32 && loaded->GetWidth() && loaded->GetHeight()) {
            image.reset(static_cast<TerrainImage*>(loaded.release()));
            break;
        }
    }
    if (!image) {
        dbTracef("Couldn't find terrain texture %s.", names.back().c_str());
        image = std::make_unique<TerrainImage>();
        // Small but never empty, since columns and rows are at least 1; the resampling below
        // brings it to the normal size.
        image->Create(columns + 2, rows + 2, true);
        image->Fill(FactoryPixel(kMissingImageColour));
    }

    // Image pixels per cell: the whole part of the cell size, so 2.5 counts as 2. Negative sizes
    // become 0 before the cast, since converting a negative float to an unsigned integer is
    // undefined.
    const auto k = static_cast<uint32_t>(std::max(std::trunc(m_cellSize), 0.0f));
    const auto p = static_cast<uint32_t>(std::max(m_patchSize, 1));
    const auto side = [k, p](uint32_t patches) {
        // Worked out in 64 bits so that a product past 32 bits is still seen as too large instead
        // of wrapping to a small number. Cell size 2, patch size 16 and 6 patches want 192 pixels,
        // which becomes 256; anything from 4096 up becomes 4096.
        const uint64_t wanted = uint64_t{k} * p * patches;
        return wanted >= kMaxImageSide ? kMaxImageSide : NextPowerOfTwo(static_cast<uint32_t>(wanted));
    };
    const uint32_t width = side(columns), height = side(rows);
    if (width && height && (image->GetWidth() != width || image->GetHeight() != height)) {
        auto resampled = std::make_unique<TerrainImage>();
        resampled->Create(width, height, true);
        // If rescaling fails the loaded image stays at its own size. That is why the patch texture
        // size below comes from the base image and not from width and height.
        if (Rescale(*image, *resampled)) image = std::move(resampled);
    }
    m_baseImage = std::move(image);
    m_backgroundColour = m_baseImage->At(0, 0).ToARGB();
    // Rounded up so that the patches together cover the whole image. 256 pixels over 6 columns
    // give 43 each; the last patch starts at 215, gets 41 pixels of image, and CutPatchImage
    // leaves its remaining 2 columns zero.
    m_patchTextureWidth = (m_baseImage->GetWidth() + columns - 1) / columns;
    m_patchTextureHeight = (m_baseImage->GetHeight() + rows - 1) / rows;

    // Without a device the base image and sizes above are still set, so pixel access and the
    // overlays work; only the textures are skipped.
    if (HasDevice(Render())) {
        TerrainImage patch;
        for (uint32_t r = 0; r < m_patchRows; ++r) {
            for (uint32_t c = 0; c < m_patchColumns; ++c) {
                CutPatchImage(c, r, patch);
                UploadPatchTexture(c, r, patch);
            }
        }
    }
    Terrain::ClearTextureRebuild();
}

// Cuts the patches again from the base image in memory. Unlike BuildPatchTextures it reads no
// file, so pixels changed by SetBasePixel survive.
void TerrainEditorImp::RefreshPatchTextures()
{
    if (!CheckConstructionData("Refreshing the patch textures") || !m_baseImage || !HasDevice(Render())) return;
    TerrainImage patch;
    for (uint32_t r = 0; r < m_patchRows; ++r) {
        for (uint32_t c = 0; c < m_patchColumns; ++c) {
            CutPatchImage(c, r, patch);
            UploadPatchTexture(c, r, patch);
        }
    }
}

std::unique_ptr<TerrainImage> TerrainEditorImp::AssembleBaseImage() const
{
    const Terrain* render = Render();
    // Returns null without a warning, unlike the operations that go through CheckConstructionData.
    if (!m_hasConstructionData || !m_baseImage || !HasDevice(render)) return nullptr;
    auto assembled = std::make_unique<TerrainImage>();
    assembled->Create(m_baseImage->GetWidth(), m_baseImage->GetHeight(), true);
    for (uint32_t r = 0; r < m_patchRows; ++r) {
        for (uint32_t c = 0; c < m_patchColumns; ++c) {
            const Texture* texture = render->GetPatchTexture(c, r);
            std::unique_ptr<Image> pixels = texture ? TextureToImage(*texture, 0, false) : nullptr;
            // A patch with no texture, or one that cannot be read back as RGBA32, is passed over;
            // its area stays as Create left it and the rest is still assembled.
            if (!pixels || pixels->GetType() != IMAGETYPE_RGBA32) continue;
            const auto& from = static_cast<const TerrainImage&>(*pixels);
            // The pixels read back need not have the patch size, so they go through an image that
            // does. The CopyRect below can then take w x h from it without reading past its edge.
            TerrainImage rect;
            rect.Create(m_patchTextureWidth, m_patchTextureHeight, true);
            CopyImageRect(from, 0, 0, static_cast<int32_t>(m_patchTextureWidth),
                          static_cast<int32_t>(m_patchTextureHeight), rect);
            const uint32_t x = c * m_patchTextureWidth, y = r * m_patchTextureHeight;
            // Patches at the right and bottom may reach past the image because their size was
            // rounded up. With 256 pixels and patches of 43, column 5 starts at 215 and gets 41.
            // The inner min keeps the unsigned subtraction from wrapping when x lies beyond the
            // image; the width is then 0 and the patch is skipped.
            const uint32_t w =
                std::min(m_patchTextureWidth, assembled->GetWidth() - std::min(x, assembled->GetWidth()));
            const uint32_t h =
                std::min(m_patchTextureHeight, assembled->GetHeight() - std::min(y, assembled->GetHeight()));
            if (w && h) assembled->CopyRect(rect, 0, 0, x, y, w, h);
        }
    }
    return assembled;
}

void TerrainEditorImp::SetBasePixel(uint32_t column, uint32_t row, uint32_t colour)
{
    if (!CheckConstructionData("Editing the base image") || !m_baseImage) return;
    if (column >= m_baseImage->GetWidth() || row >= m_baseImage->GetHeight()) return;
    m_baseImage->At(column, row) = FactoryPixel(colour);
    // Keeps the rule set in BuildPatchTextures that the background colour is the base image's
    // pixel (0, 0).
    if (column == 0 && row == 0) m_backgroundColour = colour;
    // The edit itself is already made; only the texture update needs a device and a patch grid.
    // The grid test also keeps the "- 1" below from wrapping at zero patches.
    if (!HasDevice(Render()) || !m_patchColumns || !m_patchRows) return;
    // The patch's texture takes the whole patch again: the same texels
    // plus the one that changed.
    const uint32_t c = std::min(column / m_patchTextureWidth, m_patchColumns - 1);
    const uint32_t r = std::min(row / m_patchTextureHeight, m_patchRows - 1);
    TerrainImage patch;
    CutPatchImage(c, r, patch);
    UploadPatchTexture(c, r, patch);
}

const MathPrim::Colour& TerrainEditorImp::GetBasePixel(uint32_t column, uint32_t row) const
{
    // Static because a reference is returned and needs something lasting to refer to. A reference
    // into the base image, by contrast, holds only until that image is replaced or freed.
    static const MathPrim::Colour kNone{};
    if (!m_hasConstructionData || !m_baseImage || column >= m_baseImage->GetWidth() || row >= m_baseImage->GetHeight())
        return kNone;
    return m_baseImage->At(column, row);
}

// ---------------------------------------------------------------- overlays

TerrainImage& TerrainEditorImp::OverlayImage(uint32_t column, uint32_t row)
{
    const size_t count = size_t{m_patchColumns} * m_patchRows;
    // The images follow the patch grid lazily: the list is resized when the patch count differs,
    // and each image is made or resized on first use. There is no range check, so column and row
    // must lie inside the patch grid, and the overlay size must have been set by
    // BuildOverlayTextures.
    if (m_overlayImages.size() != count) m_overlayImages.resize(count);
    std::unique_ptr<TerrainImage>& image = m_overlayImages[column + size_t{row} * m_patchColumns];
    if (!image) image = std::make_unique<TerrainImage>();
    // An image that already has the right size is kept with its contents, which lets UploadOverlay
    // fetch here what a painter has just drawn.
    if (image->GetWidth() != m_overlayWidth || image->GetHeight() != m_overlayHeight)
        image->Create(m_overlayWidth, m_overlayHeight, true);
    return *image;
}

const TerrainImage* TerrainEditorImp::GetOverlayImage(uint32_t column, uint32_t row) const
{
    if (column >= m_patchColumns || row >= m_patchRows) return nullptr;
    const size_t i = column + size_t{row} * m_patchColumns;
    // The list may be empty or shorter than the patch grid, before the first overlay or after
    // ClearOverlay. This lookup gives null then and creates nothing, unlike OverlayImage.
    return i < m_overlayImages.size() ? m_overlayImages[i].get() : nullptr;
}

void TerrainEditorImp::UploadOverlay(uint32_t column, uint32_t row)
{
    Terrain* render = Render();
    // The painted image stays in m_overlayImages either way, so GetOverlayImage works without a
    // device.
    if (!HasDevice(render)) return;
    TerrainImage& image = OverlayImage(column, row);
    Texture* existing = render->GetPatchOverlayTexture(column, row);
    if (existing && existing->GetDeviceTexture() && Texture::UploadImage(image, existing->GetDeviceTexture(), 0))
        return;
    std::unique_ptr<Texture> texture = Texture::CreateFromImage(1, image, false, false, 0);
    if (!texture) dbFatalf("Couldn't build overlay texture.");
    render->SetPatchOverlayTexture(column, row, std::move(texture));
}

// Fixes the overlay size that the other painters rely on, which is why they call it first while
// m_overlayBuilt is false, then paints the grid pattern into every patch, border included.
void TerrainEditorImp::BuildOverlayTextures()
{
    const float g = static_cast<float>(m_patchSize) * m_cellSize;
    const auto side = [g](uint32_t patchPixels, float& texel) {
        // World units per overlay texel, held to at most 2. For a patch 32 units wide, 32 pixels
        // give 1 and stay 32; 8 pixels would give 4, so the texel becomes 2 and the side 16
        // pixels. Zero pixels avoid the division and give a side of 0.
        texel = patchPixels ? g / static_cast<float>(patchPixels) : 2.0f;
        if (texel > 2.0f) {
            texel = 2.0f;
            return static_cast<uint32_t>(std::trunc(g * 0.5f));
        }
        return patchPixels;
    };
    float ignored = 0.0f;
    const uint32_t columns = std::max(m_patchColumns, 1u), rows = std::max(m_patchRows, 1u);
    // Caps the overlay over the whole patch grid at kMaxImageSide: 64 columns allow 64 texels
    // each. The lower bound of 1 covers grids of more than 4096 patches. Only the horizontal texel
    // size is kept; the vertical one goes into `ignored`.
    m_overlayWidth = std::min(side(m_patchTextureWidth, m_overlayTexelSize), std::max(kMaxImageSide / columns, 1u));
    m_overlayHeight = std::min(side(m_patchTextureHeight, ignored), std::max(kMaxImageSide / rows, 1u));
    for (uint32_t r = 0; r < m_patchRows; ++r) {
        for (uint32_t c = 0; c < m_patchColumns; ++c) {
            TerrainImage& image = OverlayImage(c, r);
            for (uint32_t y = 0; y < m_overlayHeight; ++y) {
                for (uint32_t x = 0; x < m_overlayWidth; ++x) {
                    // A checkerboard of 2 x 2 texels shifted by one: x = 0 is in group 0, 1 and 2
                    // in group 1, 3 and 4 in group 2. Equal parity across and down gives the grey,
                    // the rest is fully transparent.
                    const bool same = ((x + 1) / 2) % 2 == ((y + 1) / 2) % 2;
                    image.At(x, y) = FactoryPixel(same ? kGridPatternColour : 0);
                }
            }
            UploadOverlay(c, r);
        }
    }
    m_overlayMode = Overlay_Grid;
    m_overlayBuilt = true;
}

void TerrainEditorImp::ShowGridLines()
{
    if (!m_overlayBuilt) BuildOverlayTextures();
    const float g = static_cast<float>(m_patchSize) * m_cellSize;
    const MathPrim::Colour line = FactoryPixel(WithAlpha(m_gridLineColour, 255));
    // Measured over the whole height array, border included, with the world's origin in the
    // middle: 257 vertices of cell size 2 start at -256. The impassability and type painters start
    // from the playable grid instead.
    const float left = -static_cast<float>(ArrayWidth() - 1) * m_cellSize / 2.0f;
    const float top = -static_cast<float>(ArrayHeight() - 1) * m_cellSize / 2.0f;
    for (uint32_t r = 0; r < m_patchRows; ++r) {
        for (uint32_t c = 0; c < m_patchColumns; ++c) {
            const double x0 = left + static_cast<float>(c) * g, z0 = top + static_cast<float>(r) * g;
            TerrainImage& image = OverlayImage(c, r);
            for (uint32_t y = 0; y < m_overlayHeight; ++y) {
                // The row is tested once, since its answer holds for every texel in it; a row on a
                // line is drawn solid.
                const bool rowLine = HoldsGridLine(z0 + y, m_gridLineSpacing);
                for (uint32_t x = 0; x < m_overlayWidth; ++x) {
                    const bool on = rowLine || HoldsGridLine(x0 + x, m_gridLineSpacing);
                    // Texels off the lines are written too, which wipes whatever overlay the image
                    // held before.
                    image.At(x, y) = on ? line : MathPrim::Colour{};
                }
            }
            UploadOverlay(c, r);
        }
    }
    m_overlayMode = Overlay_GridLines;
}

// Only for playable patches: column - c0 and row - r0 are unsigned and would wrap for a border
// patch on the low side.
void TerrainEditorImp::PaintImpassability(uint32_t column, uint32_t row)
{
    const uint32_t c0 = m_border ? PlayablePatchColumns() / 2 : 0, r0 = m_border ? PlayablePatchRows() / 2 : 0;
    const float g = static_cast<float>(m_patchSize) * m_cellSize;
    const float x0 = -static_cast<float>(m_gridWidth - 1) * m_cellSize / 2.0f + static_cast<float>(column - c0) * g;
    const float z0 = -static_cast<float>(m_gridHeight - 1) * m_cellSize / 2.0f + static_cast<float>(row - r0) * g;
    const float halfWidth = m_terrain.GetWidth() / 2.0f, halfDepth = m_terrain.GetDepth() / 2.0f;
    // Index of the 2-unit square at an offset from the terrain's corner, held inside the grid:
    // offset 7 gives square 3. The negated comparison sends negative offsets and NaN to 0, and the
    // cap at 1e9 comes before the cast because converting a float beyond the integer's range is
    // undefined.
    const auto square = [](float offset, uint32_t size) {
        const float s = std::trunc(offset / 2.0f);
        if (!(s > 0.0f) || size == 0) return 0u;
        return std::min(static_cast<uint32_t>(std::min(s, 1.0e9f)), size - 1);
    };
    const WorldRules& rules = GetWorldRules();
    TerrainImage& image = OverlayImage(column, row);
    for (uint32_t y = 0; y < m_overlayHeight; ++y) {
        for (uint32_t x = 0; x < m_overlayWidth; ++x) {
            const uint32_t sc = square(halfWidth + x0 + static_cast<float>(x), m_impassability.width);
            const uint32_t sr = square(halfDepth + z0 + static_cast<float>(y), m_impassability.height);
            const uint8_t v = m_impassability.data.empty() ? 0 : m_impassability.At(sc, sr);
            uint32_t colour = 0;
            // A stored 0 leaves the answer to the rules: dark red where they block the square,
            // grey where they do not. Other values show their own palette entry.
            if (v == 0) {
                colour = rules.IsSquareBlocked(static_cast<int32_t>(sc), static_cast<int32_t>(sr)) ? kImpassPalette[4]
                                                                                                   : kImpassPalette[5];
            } else {
                // Values past the palette (no editor writes them, a file may
                // hold them) show as the last entry.
                colour = kImpassPalette[std::min<uint32_t>(v, 5)];
            }
            // The palette's alpha is replaced by 96 or 48 in a checkerboard, so neighbouring
            // squares of the same value can be told apart.
            image.At(x, y) = FactoryPixel(WithAlpha(colour, (sc % 2) != (sr % 2) ? 96 : 48));
        }
    }
}

void TerrainEditorImp::ShowImpassability()
{
    // Asking again while this overlay is up does no work, so it does not repaint either.
    if (m_overlayMode == Overlay_Impassability) return;
    if (!m_overlayBuilt) BuildOverlayTextures();
    for (uint32_t r = 0; r < m_patchRows; ++r) {
        for (uint32_t c = 0; c < m_patchColumns; ++c) {
            // Border patches are not touched and keep what the previous overlay put there.
            if (!IsPlayablePatch(c, r)) continue;
            PaintImpassability(c, r);
            UploadOverlay(c, r);
        }
    }
    m_overlayMode = Overlay_Impassability;
}

// Like PaintImpassability it needs a playable patch, because the offsets from c0 and r0 are
// unsigned.
void TerrainEditorImp::PaintTerrainTypes(uint32_t column, uint32_t row, uint32_t layer)
{
    const uint32_t c0 = m_border ? PlayablePatchColumns() / 2 : 0, r0 = m_border ? PlayablePatchRows() / 2 : 0;
    const float g = static_cast<float>(m_patchSize) * m_cellSize;
    const float left = -static_cast<float>(m_gridWidth - 1) * m_cellSize / 2.0f;
    const float top = -static_cast<float>(m_gridHeight - 1) * m_cellSize / 2.0f;
    const float x0 = left - 1.0f + static_cast<float>(column - c0) * g;
    const float z0 = top - 1.0f + static_cast<float>(row - r0) * g;
    // Whole texels per cell for the shading pattern; at least 1 because it is a divisor below.
    const auto k = std::max(static_cast<int32_t>(std::trunc(m_cellSize)), 1);
    std::vector<TerrainTypeInfo> types;
    GetWorldRules().GetTerrainTypes(static_cast<int32_t>(layer), types);
    // A layer that does not exist still gets painted: every texel then has code 0 and takes the
    // colour the rules give that code.
    const TerrainByteGrid* grid = layer < m_typeLayers.size() ? &m_typeLayers[layer] : nullptr;
    // The playable cell under a point, the nearest one for a point outside.
    const auto cell = [this](float offset, uint32_t size) {
        const float at = std::floor(offset / m_cellSize);
        if (!(at > 0.0f) || size == 0) return 0u;
        return std::min(static_cast<uint32_t>(std::min(at, 1.0e9f)), size - 1);
    };
    TerrainImage& image = OverlayImage(column, row);
    for (uint32_t y = 0; y < m_overlayHeight; ++y) {
        for (uint32_t x = 0; x < m_overlayWidth; ++x) {
            uint8_t code = 0;
            if (grid && !grid->data.empty()) {
                // Samples the texel's middle on a pattern shifted back by one unit. With cell size
                // 2 in the first column the offset is x - 0.5: texel 0 falls outside and is
                // clamped to cell 0, texels 1 and 2 are in cell 0, texels 3 and 4 in cell 1.
                const uint32_t cx = cell(x0 + 0.5f + static_cast<float>(x) - left, grid->width);
                const uint32_t cz = cell(z0 + 0.5f + static_cast<float>(y) - top, grid->height);
                code = grid->data[cx + size_t{cz} * grid->width];
            }
            // The cast to signed comes before the subtraction, as x = 0 would wrap otherwise.
            // Division truncates toward zero, so with k = 2 texels 0 to 2 give 0 and texels 3 and
            // 4 give 1, matching the cells above.
            const int32_t px = (static_cast<int32_t>(x) - 1) / k, py = (static_cast<int32_t>(y) - 1) / k;
            // Comparing each remainder with 0 gets the parity right for negatives too: with k = 1,
            // texel 0 gives px = -1, whose remainder is -1 and counts as odd.
            const uint32_t alpha = (px % 2 == 0) == (py % 2 == 0) ? 59 : 16;
            image.At(x, y) = FactoryPixel(WithAlpha(TypeColour(types, code), alpha));
        }
    }
}

void TerrainEditorImp::ShowTerrainTypes(uint32_t layer)
{
    // There is no early return for an overlay already showing, so another layer or edited types
    // are painted on each call. The current layer is left unchanged.
    if (!m_overlayBuilt) BuildOverlayTextures();
    for (uint32_t r = 0; r < m_patchRows; ++r) {
        for (uint32_t c = 0; c < m_patchColumns; ++c) {
            if (!IsPlayablePatch(c, r)) continue;
            PaintTerrainTypes(c, r, layer);
            UploadOverlay(c, r);
        }
    }
    m_overlayMode = Overlay_TerrainTypes;
}

void TerrainEditorImp::ShowCurrentTerrainTypes()
{
    ShowTerrainTypes(m_currentTypeLayer);
}

bool TerrainEditorImp::ShowOverlayMap(const uint8_t* bytes, uint32_t width, uint32_t height, const uint32_t* palette)
{
    // A null palette is refused before anything is touched. Null bytes are accepted and paint the
    // whole area with palette entry 0.
    if (!palette) return false;
    if (!m_overlayBuilt) BuildOverlayTextures();
    const uint32_t columns = PlayablePatchColumns(), rows = PlayablePatchRows();
    const uint32_t c0 = m_border ? columns / 2 : 0, r0 = m_border ? rows / 2 : 0;
    // Map bytes per overlay texel over the whole playable area, 0 when there are no texels. A map
    // 64 wide over 4 columns of 32 texels gives 0.5; texel 5 of column 1 is number 37 and reads
    // byte column 18.
    const double sx = columns * m_overlayWidth != 0 ? double(width) / (double(columns) * m_overlayWidth) : 0.0;
    const double sy = rows * m_overlayHeight != 0 ? double(height) / (double(rows) * m_overlayHeight) : 0.0;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            TerrainImage& image = OverlayImage(c0 + c, r0 + r);
            for (uint32_t y = 0; y < m_overlayHeight; ++y) {
                const auto v = static_cast<uint64_t>(sy * (double(r) * m_overlayHeight + y));
                for (uint32_t x = 0; x < m_overlayWidth; ++x) {
                    const auto u = static_cast<uint64_t>(sx * (double(c) * m_overlayWidth + x));
                    const bool inside = bytes && u < width && v < height;
                    // The palette is indexed by a whole byte, so it must hold 256 entries. Its
                    // alpha is used as given, unlike in the other painters.
                    image.At(x, y) = FactoryPixel(palette[inside ? bytes[u + uint64_t{width} * v] : 0]);
                }
            }
            UploadOverlay(c0 + c, r0 + r);
        }
    }
    m_overlayMode = Overlay_Map;
    const Terrain* render = Render();
    // Without a render terrain the answer is false, although the images have been painted.
    return render && render->IsOverlayVisible();
}

void TerrainEditorImp::ClearOverlay()
{
    if (Terrain* render = Render()) {
        for (uint32_t r = 0; r < m_patchRows; ++r) {
            // Covers border patches too, since the grid pattern and grid lines are drawn there.
            for (uint32_t c = 0; c < m_patchColumns; ++c) render->SetPatchOverlayTexture(c, r, nullptr);
        }
    }
    // Destroys the images, so pointers obtained from GetOverlayImage end here.
    m_overlayImages.clear();
    m_overlayMode = Overlay_None;
    // Makes the next overlay call run BuildOverlayTextures, which works out the overlay size
    // afresh from the current settings.
    m_overlayBuilt = false;
}

void TerrainEditorImp::ShowOverlay(int32_t mode)
{
    switch (mode) {
    case Overlay_GridLines: ShowGridLines(); break;
    case Overlay_TerrainTypes: ShowCurrentTerrainTypes(); break;
    case Overlay_Impassability: ShowImpassability(); break;
    // The other modes change nothing, not even the current overlay: a byte map needs data that
    // only ShowOverlayMap receives, and removing an overlay is ClearOverlay's job.
    default: break;
    }
}

// ---------------------------------------------------------------- minimap and icon

std::unique_ptr<TerrainImage> TerrainEditorImp::RenderTopView(int32_t width, int32_t height, const char* noTargetTrace)
{
    const float worldWidth = m_terrain.GetWidth(), worldDepth = m_terrain.GetDepth();
    Terrain* render = Render();
    // Rendering needs the render target, its device texture and a device; if one is missing, the
    // base image is scaled down instead.
    if (m_renderTarget && m_renderTarget->GetDeviceTexture() && HasDevice(render)) {
        std::unique_ptr<Texture> view = render->RenderToTexture(m_renderTarget->GetDeviceTexture(), kRenderSize, width,
                                                                height, worldWidth, worldDepth, 0.0f, 0.0f, true);
        std::unique_ptr<Image> pixels = view ? TextureToImage(*view, 0, false) : nullptr;
        // Once the view has been tried, a failed read-back returns null and does not fall back to
        // the base image.
        if (!pixels || pixels->GetType() != IMAGETYPE_RGBA32) return nullptr;
        auto image = std::make_unique<TerrainImage>();
        image->Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), true);
        // Brings the result to exactly width x height, whatever size the texture was read back at.
        CopyImageRect(static_cast<const TerrainImage&>(*pixels), 0, 0, width, height, *image);
        return image;
    }
    dbTracef("%s", noTargetTrace);
    auto image = std::make_unique<TerrainImage>();
    image->Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), true);
    if (!m_baseImage || !Rescale(*m_baseImage, *image)) {
        dbTracef("Error: unable to generate minimap from the base texture");
        return nullptr;
    }
    return image;
}

std::unique_ptr<TerrainImage> TerrainEditorImp::BuildMinimapImage()
{
    if (!CheckConstructionData("Building the minimap")) return nullptr;
    const float width = m_terrain.GetWidth(), depth = m_terrain.GetDepth();
    // The longer side gets 256 pixels and the shorter one its share: a terrain of 512 x 256 gives
    // 256 x 128.
    int32_t w = kRenderSize, h = kRenderSize;
    if (depth < width) {
        h = static_cast<int32_t>(depth / width * kRenderSize);
    } else if (depth > width) {
        w = static_cast<int32_t>(width / depth * kRenderSize);
    }
    // A very narrow terrain can truncate to nothing: 1000 x 3 gives a height of 0.768, hence 0,
    // and no minimap.
    if (w <= 0 || h <= 0) return nullptr;
    return RenderTopView(w, h, kNoTargetMinimap);
}

bool TerrainEditorImp::SaveIconImage()
{
    if (!CheckConstructionData("Saving the icon")) return false;
    // Square whatever the terrain's proportions, unlike the minimap.
    std::unique_ptr<TerrainImage> icon = RenderTopView(kIconSize, kIconSize, kNoTargetIcon);
    if (!icon) return false;
    MathPrim::Colour* pixels = icon->GetPixels();
    // Forces the icon opaque, since the alpha of the rendered view or of the base image would
    // otherwise end up in the file.
    for (size_t i = 0; i < size_t{icon->GetWidth()} * icon->GetHeight(); ++i) pixels[i].a = 255;
    return SaveImageFile((m_scenarioPath + "_icon.tga").c_str(), *icon);
}

void TerrainEditorImp::WriteImages()
{
    // Without a device (tools, the simulation alone) the pictures are not
    // the scenario's own: nothing is written beside it.
    if (!HasDevice(Render()) || !m_baseImage) return;
    // Uses the name BuildPatchTextures falls back to, so edited pixels return at the next load
    // unless a decaled image is chosen first. The three pictures are independent: a failure in one
    // does not stop the next.
    SaveImageFile((m_scenarioPath + ".tga").c_str(), *m_baseImage);
    if (std::unique_ptr<TerrainImage> minimap = BuildMinimapImage())
        SaveImageFile((m_scenarioPath + "_mm.tga").c_str(), *minimap);
    SaveIconImage();
}
