/*
 * Turns the minimap's state into vertices and draws one frame of it. CreateMiniMapResources makes
 * the textures and the two shaders beforehand. DrawMiniMapFrame then draws the terrain quad
 * through the matrix stack, and after it, in one batch, the blips, view area, circles and pings,
 * whose points are already transformed here to screen-local units. The blips are the costly part,
 * so their vertices live on between frames and a cache tells which of them changed. Missing
 * shaders, pictures or image files lead to a plainer drawing or a skipped part.
 */
#include "Src/GameObj/GUI/MiniMapDraw.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageConvert.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/SimTerrain.h"
#include "Simulation/ScenarioInfo.h"
#include "math/CameraDesc.h"
#include "math/Matrix33f.h"
#include "math/Matrix44f.h"
#include "math/NumberParse.h"
#include "math/Vector2f.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kMiniMapWarning = DB_CODE("MMAP");
constexpr float kMiniMapPi = 3.14159265f;
constexpr float kMapQuarterTurn = 0.7853982f; // pi / 4: the map is a diamond
constexpr float kViewGroundTilt =
    kMiniMapPi / 5.0f; // the view area's ground never meets the eye flatter than 36 degrees
// In metres: ComputeViewFootprint widens an edge of the view area that is shorter than this.
constexpr float kViewMinSpread = 20.0f;
constexpr uint32_t kMapOutlineBlack = 0xFF000000u;
constexpr uint32_t kMapVertexWhite = 0xFFFFFFFFu;
// One generated pixel per metre; a terrain larger than this is sampled more
// coarsely rather than making an image of hundreds of megabytes.
constexpr int32_t kMapMaxGeneratedSide = 4096;
// vxDrawPrimitives takes a 16-bit count: a long triangle list is drawn in
// parts of whole blips (12 vertices, two of them make a multiple of 6).
constexpr size_t kMapMaxVerticesPerDraw = 65532;
// The icon and terrain shaders' blend factors (source, destination).
constexpr int32_t kMapBlendSourceAlpha = vx::Blend_SrcAlpha;
constexpr int32_t kMapBlendInverseSourceAlpha = vx::Blend_InvSrcAlpha;
// As the terrain's destination factor this drops what was on the screen beneath the map, where the
// icons blend with it.
constexpr int32_t kMapBlendZero = vx::Blend_Zero;

// For vertices made a few at a time; the blips use PutBlipCorner instead. Fields not named here
// keep the values a new MiniMapVertex has.
MiniMapVertex MakeMapVertex(float x, float y, uint32_t colour, float u = 0.0f, float v = 0.0f)
{
    MiniMapVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.diffuse = colour;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// A blip's corner, every field written in place: a vertex made aside and
// copied in stalls on its own stores (two 8-byte writes read back as one
// 16-byte load), which made the blips' rebuild about four times slower.
static_assert(sizeof(MiniMapVertex) == 40, "PutBlipCorner writes every field of the vertex");
void PutBlipCorner(MiniMapVertex& out, float x, float y, uint32_t colour)
{
    out.x = x;
    out.y = y;
    out.z = 0.0f;
    out.nx = 0.0f;
    out.ny = 0.0f;
    out.nz = 0.0f;
    out.diffuse = colour;
    out.specular = 0;
    out.u = 0.0f;
    out.v = 0.0f;
}

// The corner of a vertex PutBlipCorner wrote before: its other fields are
// the same zeros.
void MoveBlipCorner(MiniMapVertex& out, float x, float y, uint32_t colour)
{
    out.x = x;
    out.y = y;
    out.diffuse = colour;
}

// Two triangles of the square (x0, y0) - (x1, y1); `Put` is PutBlipCorner,
// or MoveBlipCorner over a square written before.
template <void (*Put)(MiniMapVertex&, float, float, uint32_t) = PutBlipCorner>
MiniMapVertex* PutBlipSquare(MiniMapVertex* out, float x0, float y0, float x1, float y1, uint32_t colour)
{
    Put(out[0], x0, y0, colour);
    Put(out[1], x1, y0, colour);
    Put(out[2], x1, y1, colour);
    Put(out[3], x0, y0, colour);
    Put(out[4], x1, y1, colour);
    Put(out[5], x0, y1, colour);
    return out + 6;
}

// std::round (halves away from zero) without the library call, to the bit:
// the fraction of a float below 2^23 is exact, and larger ones, infinities
// and NaN are their own rounding.
float RoundHalfAwayFromZero(float value)
{
    const float magnitude = std::fabs(value);
    // Written as a negated comparison so that NaN, for which the comparison is false, also returns
    // here and never reaches the integer conversion below.
    if (!(magnitude < 8388608.0f)) return value;
    const float whole = static_cast<float>(static_cast<int32_t>(magnitude));
    // Without a branch: the fraction is as often above a half as below.
    const uint32_t up = 0u - static_cast<uint32_t>(magnitude - whole >= 0.5f);
    // The mask is all ones or zero, so it adds 1.0 or 0.0. For -2.5 the magnitude is 2.5, whole is
    // 2 and the fraction 0.5, giving 3 and with the sign -3. Copying the sign also turns -0.3 into
    // -0.0, as std::round does.
    return std::copysign(whole + std::bit_cast<float>(up & std::bit_cast<uint32_t>(1.0f)), value);
}

// The pixel edge just below or at the value, on a grid of `step`.
float SnapToPixelEdge(float value, float step)
{
    // With the value at 3.4 steps, 3.90001 rounds to 4 and less one gives edge 3. The excess over
    // a half matters on negative edges: -3 becomes -2.49999, rounds to -2 and gives -3 again,
    // where a plain half would round -2.5 to -3 and land on -4.
    return step * (RoundHalfAwayFromZero(value / step + 0.50001f) - 1.0f);
}

// A blip's snapped corner: everything its twelve vertices are made of,
// beside the colour and the pixel size.
struct BlipCorner {
    float px;
    float py;
};

// Snaps in screen-local units, so the pixel grid is counted from the map's centre. The result
// depends on nothing but the map point, the six values of BlipTransformParts and the pixel size,
// which is what lets UpdateBlipVertices skip unchanged blips.
BlipCorner SnapBlip(const Math::Matrix43f& transform, const MiniMapBlip& blip, float pixelX, float pixelY)
{
    const Math::Vector3f p = MiniMapTransformPoint(transform, blip.u, blip.v);
    return {SnapToPixelEdge(p.x, pixelX), SnapToPixelEdge(p.y, pixelY)};
}

// The outline's six vertices at outline, the fill's at fill.
template <void (*Put)(MiniMapVertex&, float, float, uint32_t) = PutBlipCorner>
void PutBlip(MiniMapVertex* outline, MiniMapVertex* fill, BlipCorner c, uint32_t colour, float pixelX, float pixelY)
{
    // Counted in pixels with the corner at 10, the outline spans 8 to 13 and the fill 9 to 11.5,
    // so black shows on all four sides of the colour.
    PutBlipSquare<Put>(outline, c.px - 2.0f * pixelX, c.py - 2.0f * pixelY, c.px + 3.0f * pixelX, c.py + 3.0f * pixelY,
                       kMapOutlineBlack);
    PutBlipSquare<Put>(fill, c.px - pixelX, c.py - pixelY, c.px + 1.5f * pixelX, c.py + 1.5f * pixelY, colour);
}

// Unlike ==, this finds a NaN equal to itself, so a blip at a NaN point is not rewritten on every
// call. It also tells 0.0 from -0.0, which costs no more than a needless rewrite.
bool SameBits(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// The parts of the transform a blip's corner is made with, in the order
// MiniMapBlipCache keeps them.
void BlipTransformParts(const Math::Matrix43f& t, float (&out)[6])
{
    // Column 0 makes x and column 1 makes y; row 2 is left out because a map point has no third
    // coordinate. If SnapBlip comes to read another element, it must be added here too, or
    // UpdateBlipVertices will keep blips whose corner has moved.
    out[0] = t.m[0][0];
    out[1] = t.m[1][0];
    out[2] = t.m[3][0];
    out[3] = t.m[0][1];
    out[4] = t.m[1][1];
    out[5] = t.m[3][1];
}

// Widens the 4 x 3 matrix to 4 x 4 for the matrix stack. The translation stays in the last row,
// and the added column 0, 0, 0, 1 keeps the transform affine.
void MapMatrixToRows16(const Math::Matrix43f& m, float (&out)[16])
{
    for (int r = 0; r < 4; ++r) {
        out[r * 4 + 0] = m.m[r][0];
        out[r * 4 + 1] = m.m[r][1];
        out[r * 4 + 2] = m.m[r][2];
        out[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
    }
}

vx::Texture* MapDeviceTextureOf(const Texture* texture)
{
    return texture ? texture->GetDeviceTexture() : nullptr;
}

// A loaded terrain image at the size the map expects: unchanged when it has
// it, rescaled when it can be (32-bit pictures, other pixel maps converted
// first), null with a warning when it cannot.
std::unique_ptr<Image> FitMiniMapTerrainImage(std::unique_ptr<Image> image, uint32_t width, uint32_t height)
{
    // A file that could not be loaded passes through as null without a warning, since a scenario
    // need not have either of its images.
    if (!image) return nullptr;
    // A matching size is enough: the image keeps its pixel type, block-compressed ones included,
    // because TextureFormatOfImage picks the texture format from the image later.
    if (image->GetWidth() == width && image->GetHeight() == height) return image;
    // Block-compressed pictures are turned down here rather than converted, and an empty picture
    // has no pixels to scale from.
    if (image->GetWidth() == 0 || image->GetHeight() == 0 || IsBlockImageType(image->GetType())) {
        dbWarningf(kMiniMapWarning, "MINIMAP -- '%s' is %ux%u, the map needs %ux%u: not used", image->GetName().c_str(),
                   image->GetWidth(), image->GetHeight(), width, height);
        return nullptr;
    }
    std::unique_ptr<Image> source;
    if (image->GetType() != IMAGETYPE_RGBA32) {
        source = ConvertImage(IMAGETYPE_RGBA32, *image);
        if (!source) {
            dbWarningf(kMiniMapWarning, "MINIMAP -- '%s' cannot be converted for scaling: not used",
                       image->GetName().c_str());
            return nullptr;
        }
    } else {
        // From here on image may be empty, so the messages and the name below are taken from
        // source.
        source = std::move(image);
    }
    auto scaled = std::make_unique<ImageRGBA32>();
    scaled->Create(width, height, true);
    if (!Rescale(*source, *scaled)) {
        dbWarningf(kMiniMapWarning, "MINIMAP -- '%s' cannot be scaled to %ux%u: not used", source->GetName().c_str(),
                   width, height);
        return nullptr;
    }
    dbTracef("MINIMAP -- '%s' scaled from %ux%u to %ux%u", source->GetName().c_str(), source->GetWidth(),
             source->GetHeight(), width, height);
    scaled->SetName(source->GetName().c_str());
    return scaled;
}

// Holds a terrain extent in metres to 1 to 4096 pixels: 512 gives 512, 9000 gives 4096.
// BuildTerrainImage uses the result both as the size a loaded image must have and as the size of
// the generated one.
int32_t MiniMapTerrainImageSide(float extent)
{
    return ClampNumberToInt<int32_t>(extent, 1, kMapMaxGeneratedSide, 1);
}

// --- Clipping helpers ------------------------------------------------------------

struct DiamondEdgePlane {
    float nx, ny, d; // inside when nx x + ny y + d >= 0
    // Not a length, as the normals are not unit vectors: with the planes of ClipToDiamond it is 1
    // at the diamond's centre and 0 on the edge. The clipping needs just its sign and the ratio of
    // two such values.
    float Distance(const MiniMapVertex& p) const { return nx * p.x + ny * p.y + d; }
};

// Fields other than position and texture coordinates are copied from a. That is right while the
// vertices of a polygon share one colour, as those of the view area do.
MiniMapVertex LerpClipVertex(const MiniMapVertex& a, const MiniMapVertex& b, float t)
{
    MiniMapVertex out = a;
    out.x = a.x + (b.x - a.x) * t;
    out.y = a.y + (b.y - a.y) * t;
    out.u = a.u + (b.u - a.u) * t;
    out.v = a.v + (b.v - a.v) * t;
    return out;
}

// Enough for any quad, even one that crosses itself: a pass writes at most two vertices for each
// one it reads, so four corners through four planes give at most 4 * 2 * 2 * 2 * 2 = 64.
constexpr int kDiamondClipWork = 64;

// One Sutherland-Hodgman pass: keeps the part of the polygon on the inside
// of the plane; a crossing's texture coordinates follow its edge linearly.
int ClipByDiamondEdge(const MiniMapVertex* in, int count, const DiamondEdgePlane& plane, MiniMapVertex* out)
{
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const MiniMapVertex& a = in[i];
        // The remainder makes the last vertex pair with the first, so the closing edge is clipped
        // too.
        const MiniMapVertex& b = in[(i + 1) % count];
        const float da = plane.Distance(a);
        const float db = plane.Distance(b);
        if (da >= 0.0f && written < kDiamondClipWork) out[written++] = a;
        // The ends lie on different sides, so da - db is not zero. With da = 0.5 and db = -1.5 the
        // crossing is at t = 0.25. If a lies exactly on the plane and b outside, t is 0 and a is
        // written twice; ClipToDiamond drops such doubles at its end.
        if ((da >= 0.0f) != (db >= 0.0f) && written < kDiamondClipWork)
            out[written++] = LerpClipVertex(a, b, da / (da - db));
    }
    return written;
}

} // namespace

// --- Records and resources ---------------------------------------------------------

MiniMapAspect ComputeMiniMapAspect(float width, float length)
{
    MiniMapAspect aspect;
    // Keeps the divisions below away from zero, negative and NaN extents; these and a square
    // terrain get the aspect as constructed.
    if (!(width > 0.0f) || !(length > 0.0f) || width == length) return aspect;
    if (length > width) {
        // The shorter side gets the factor: 512 wide and 1024 long gives x = 2, from which
        // BuildQuad lets u run from -0.5 to 1.5 so that the image covers the middle half of the
        // square map.
        aspect.x = length / width;
    } else {
        aspect.y = width / length;
    }
    return aspect;
}

MiniMapPingPicture::MiniMapPingPicture(std::unique_ptr<Texture> texture) : m_texture(std::move(texture)) {}

MiniMapPingPicture::~MiniMapPingPicture() = default;

vx::Texture* MiniMapPingPicture::GetDeviceTexture() const
{
    return MapDeviceTextureOf(m_texture.get());
}

// Null stands for no name, no file or no texture. DrawMiniMapPings skips a ping whose picture is
// null, so a bad file name costs the icon and nothing else.
std::unique_ptr<MinimapPingPicture> LoadMiniMapPingPicture(const char* imageFile)
{
    if (imageFile == nullptr || imageFile[0] == '\0') return nullptr;
    std::unique_ptr<Image> image = LoadImageFile(imageFile, IMAGETYPE_ANY, 0);
    if (!image) return nullptr;
    std::unique_ptr<Texture> texture = Texture::CreateFromImage(TextureFormatOfImage(*image), *image, false, true, 0);
    if (!texture) return nullptr;
    return std::make_unique<MiniMapPingPicture>(std::move(texture));
}

MiniMapResources::MiniMapResources() = default;

MiniMapResources::~MiniMapResources()
{
    // Shaders go first, because their nodes were given the device textures that ReleaseTextures
    // frees.
    ReleaseShaders();
    ReleaseTextures();
}

// The nodes belong to their shaders and are just forgotten. With the pointers cleared a second
// call does nothing, and the drawing functions, which test shader and node before setting a
// texture, do not touch a released one.
void MiniMapResources::ReleaseShaders()
{
    if (terrainShader) terrainShader->Release();
    if (iconShader) iconShader->Release();
    terrainShader = nullptr;
    iconShader = nullptr;
    fogNode = nullptr;
    iconNode = nullptr;
}

void MiniMapResources::ReleaseTextures()
{
    terrainTexture.reset();
    viewAreaTexture.reset();
}

// May be called again for another terrain, since it releases the former resources first. Any piece
// that cannot be made stays null.
void CreateMiniMapResources(MiniMapResources& out, const ScenarioInfo* scenario, const SimTerrain& terrain,
                            vx::Texture* fogTexture, bool doubleGrid)
{
    out.ReleaseShaders();
    out.ReleaseTextures();

    if (std::unique_ptr<Image> image = LoadImageFile(kMiniMapViewAreaImage, IMAGETYPE_ANY, 0)) {
        out.viewAreaTexture = Texture::CreateFromImage(TextureFormatOfImage(*image), *image, false, true, 0);
    }
    // Must come before the terrain shader is built, which takes the device texture of this one
    // into its image node.
    out.terrainTexture = BuildTerrainTexture(scenario, terrain);

    out.terrainShader = vxCreateShader();
    out.iconShader = vxCreateShader();

    if (vx::Shader* icon = out.iconShader) {
        icon->Invalidate();
        out.iconNode = icon->CreateNode(vx::NODE_TEXTURE);
        // Left empty here: DrawMiniMapPings and DrawMiniMapViewArea share this node and set their
        // own picture right before drawing.
        icon->SetTexture(out.iconNode, nullptr);
        // On a terrain that is not square the view area's texture coordinates leave 0 to 1;
        // clamping repeats the picture's border there instead of starting the picture anew.
        icon->SetAddressMode(out.iconNode, vx::ADDRESS_CLAMP);
        icon->SetRoot(out.iconNode);
        icon->SetBlendFactors(kMapBlendSourceAlpha, kMapBlendInverseSourceAlpha);
        icon->Invalidate();
    }

    if (vx::Shader* shader = out.terrainShader) {
        shader->Invalidate();
        out.fogNode = shader->CreateNode(vx::NODE_TEXTURE);
        // A first value only, as DrawMiniMapTerrain sets the fog texture anew for each frame.
        shader->SetTexture(out.fogNode, fogTexture);
        if (doubleGrid) {
            // The fog grid covers twice the playable area: sample its middle.
            Math::Matrix44f matrix = Math::Matrix44f::MakeTranslation({0.5f, 0.5f, 0.0f});
            // The shift by a half has to act before the halving: coordinates 0 and 1 then become
            // 0.25 and 0.75, the middle half. In the other order they would become 0.5 and 1, a
            // corner quarter of the grid.
            matrix.Multiply(Math::Matrix44f::MakeScale({0.5f, 0.5f, 1.0f}));
            shader->SetTextureMatrix(out.fogNode, &matrix.m[0][0]);
        }
        vx::ShaderNode* imageNode = shader->CreateNode(vx::NODE_TEXTURE);
        shader->SetTexture(imageNode, MapDeviceTextureOf(out.terrainTexture.get()));
        vx::ShaderNode* combine = shader->CreateNode(vx::NODE_OPERATION);
        // Image times fog: where the fog texture is black the terrain is black, and where it is
        // white the image shows unchanged.
        shader->SetOperation(combine, vx::OP_MULT);
        shader->SetChild(combine, 0, imageNode);
        shader->SetChild(combine, 1, out.fogNode);
        shader->SetRoot(combine);
        shader->SetBlendFactors(kMapBlendSourceAlpha, kMapBlendZero);
        shader->Invalidate();
    }
}

// --- Terrain image --------------------------------------------------------------------

std::unique_ptr<Image> GenerateTerrainImage(const SimTerrain& terrain, int32_t width, int32_t height)
{
    // Both sides are at least 1, so the divisions by n and m below are defined.
    const uint32_t n = static_cast<uint32_t>(std::clamp(width, 1, kMapMaxGeneratedSide));
    const uint32_t m = static_cast<uint32_t>(std::clamp(height, 1, kMapMaxGeneratedSide));
    const float extentX = terrain.GetWidth();
    const float extentZ = terrain.GetDepth();
    const float water = terrain.GetWaterHeight();
    const MathPrim::Colour waterColour = MathPrim::Colour::FromARGB(kMiniMapWaterColour);

    auto image = std::make_unique<ImageRGBA32>();
    image->Create(n, m, true);
    for (uint32_t i = 0; i < m; ++i) {
        // Rows run from the terrain's lowest z upwards: with 512 metres over 512 rows, row 0 is at
        // -256 and row 511 at 255. BuildQuad's v coordinates count on this direction.
        const float z = static_cast<float>(i) * extentZ / static_cast<float>(m) - extentZ * 0.5f;
        for (uint32_t j = 0; j < n; ++j) {
            const float x = static_cast<float>(j) * extentX / static_cast<float>(n) - extentX * 0.5f;
            const float h = terrain.GetHeight(x, z);
            // Ground exactly at water level counts as water.
            if (h > water) {
                const int32_t above = ClampNumberToInt<int32_t>(h - water, 0, 70, 0);
                // Higher ground is darker: 10 metres above the water gives 255 - 30 = 225, and
                // from 70 metres on it stays at 45. The limit of 70 keeps the value from going
                // below zero and wrapping when made unsigned.
                const uint32_t green = static_cast<uint32_t>(255 - 3 * above);
                image->At(j, i) = MathPrim::Colour::FromARGB(0xFF000000u | (green << 8));
            } else {
                image->At(j, i) = waterColour;
            }
        }
    }
    image->SetName("minimap (generated)");
    return image;
}

// Gives the name of a tga file beside the scenario: for a file part ridge and the suffix _mm,
// ridge_mm.tga in the same folder. An empty result means there is no name to try.
std::string MiniMapImageFileName(const ScenarioInfo& scenario, const char* suffix)
{
    const char* path = scenario.GetPath();
    // The images lie next to the scenario, not next to the saved game made from it.
    if (scenario.GetFileKind() == ScenarioInfo::Kind_SavedGame) path = scenario.GetOriginalScenarioPath();
    char alias[FilePath::kMaxPath] = {};
    char folder[FilePath::kMaxPath] = {};
    char file[FilePath::kMaxPath] = {};
    FilePath::SplitPath(path ? path : "", alias, folder, file, nullptr);
    if (file[0] == '\0') return {};
    std::string name = file;
    name += suffix ? suffix : "";
    if (name.size() >= FilePath::kMaxPath) return {};
    char out[FilePath::kMaxPath] = {};
    FilePath::MakePath(out, alias, folder, name.c_str(), "tga");
    return out;
}

// Does not return null: when neither file gives a usable image, one is generated from the terrain
// heights. BuildTerrainTexture dereferences the result on the strength of this.
std::unique_ptr<Image> BuildTerrainImage(const ScenarioInfo* scenario, const SimTerrain& terrain)
{
    const int32_t width = MiniMapTerrainImageSide(terrain.GetWidth());
    const int32_t height = MiniMapTerrainImageSide(terrain.GetDepth());
    if (scenario != nullptr) {
        // The custom image is tried first. One that loads but cannot be fitted counts as absent,
        // so the plain one still gets its turn.
        for (const char* suffix : {"_mm_custom", "_mm"}) {
            const std::string name = MiniMapImageFileName(*scenario, suffix);
            if (name.empty()) continue;
            std::unique_ptr<Image> image =
                FitMiniMapTerrainImage(LoadImageFile(name.c_str(), IMAGETYPE_ANY, 0), static_cast<uint32_t>(width),
                                       static_cast<uint32_t>(height));
            if (image) return image;
        }
    }
    return GenerateTerrainImage(terrain, width, height);
}

// The image is needed just for the upload and is freed on return; a failed upload gives null, and
// the terrain shader then gets an empty image node.
std::unique_ptr<Texture> BuildTerrainTexture(const ScenarioInfo* scenario, const SimTerrain& terrain)
{
    std::unique_ptr<Image> image = BuildTerrainImage(scenario, terrain);
    return Texture::CreateFromImage(TextureFormatOfImage(*image), *image, false, false, 0);
}

// --- Geometry of one frame ---------------------------------------------------------------

void BuildQuad(std::vector<MiniMapVertex>& quad, const MathPrim::Rect2f& mapRect, const MiniMapAspect& aspect)
{
    // Half of what the texture range exceeds 1 by, put on both sides to keep the image centred. An
    // aspect of 2 gives 0.5 and the range -0.5 to 1.5; an aspect of 1 gives 0 and the plain 0 to
    // 1.
    const float c = (aspect.x - 1.0f) * 0.5f;
    const float d = (aspect.y - 1.0f) * 0.5f;
    quad.resize(4);
    // Strip order, two vertices along y0 and then two along y1. The y0 edge takes the high v
    // because mapScaleY is negative: low z, the image's first rows, lies towards y1.
    quad[0] = MakeMapVertex(mapRect.x0, mapRect.y0, kMapVertexWhite, -c, 1.0f + d);
    quad[1] = MakeMapVertex(mapRect.x1, mapRect.y0, kMapVertexWhite, 1.0f + c, 1.0f + d);
    quad[2] = MakeMapVertex(mapRect.x0, mapRect.y1, kMapVertexWhite, -c, -d);
    quad[3] = MakeMapVertex(mapRect.x1, mapRect.y1, kMapVertexWhite, 1.0f + c, -d);
}

// The angle from +z towards +x, in 0 to 2 pi. A forward of (1, 0, 0) gives pi / 2 and (-1, 0, 0)
// gives 3 pi / 2. A view straight up or down has no heading and gives 0.
float ComputeMiniMapHeading(const Math::Vector3f& forward)
{
    const float length = std::sqrt(forward.x * forward.x + forward.z * forward.z);
    if (!(length > 0.0f)) return 0.0f;
    // Rounding can push the quotient just past 1, where acos would return NaN, hence the clamp. As
    // acos cannot tell left from right, the sign of x does so below.
    const float heading = std::acos(std::clamp(forward.z / length, -1.0f, 1.0f));
    return forward.x < 0.0f ? 2.0f * kMiniMapPi - heading : heading;
}

// The order of steps matters: the origin is moved to the centre first so that the map turns and
// zooms about it. The vertical stretch comes last, along the screen's axis; before the turn it
// would skew the map. At zoom 0.65 and stretch 4/3, a point 0.1 from the origin along u turns to
// 0.0707 on both axes, then scales to about 0.046 across and 0.061 up or down.
Math::Matrix43f BuildMiniMapTransform(float originU, float originV, bool rotate, float heading, float zoom,
                                      float verticalScale)
{
    Math::Matrix43f transform;
    transform.SetTranslation({-originU, -originV, 0.0f});
    if (rotate) transform.PostRotateZ(-heading);
    transform.PostRotateZ(kMapQuarterTurn);
    transform.PostScale({zoom, zoom * verticalScale, 1.0f});
    return transform;
}

// The point is a row vector with a third coordinate of 0, so row 2 of the matrix takes no part.
Math::Vector3f MiniMapTransformPoint(const Math::Matrix43f& t, float u, float v)
{
    return {u * t.m[0][0] + v * t.m[1][0] + t.m[3][0], u * t.m[0][1] + v * t.m[1][1] + t.m[3][1],
            u * t.m[0][2] + v * t.m[1][2] + t.m[3][2]};
}

void BuildBlipVertices(std::vector<MiniMapVertex>& out, const std::vector<MiniMapBlip>& blips,
                       const Math::Matrix43f& transform, float pixelX, float pixelY)
{
    // Outlines fill the first half of the array and fills the second, so where units crowd
    // together no black border covers a neighbour's colour. With 3 blips there are 36 vertices and
    // the fills start at 18.
    const size_t half = blips.size() * 6;
    out.resize(half * 2);
    MiniMapVertex* outline = out.data();
    MiniMapVertex* fill = out.data() + half;
    for (const MiniMapBlip& blip : blips) {
        PutBlip(outline, fill, SnapBlip(transform, blip, pixelX, pixelY), blip.colour, pixelX, pixelY);
        outline += 6;
        fill += 6;
    }
}

// Gives the same array as BuildBlipVertices but rewrites just the squares that changed, and
// returns how many blips it wrote. The vertices must have been last written through this same
// cache: after a change behind its back the keys would vouch for squares that are no longer there.
size_t UpdateBlipVertices(std::vector<MiniMapVertex>& out, MiniMapBlipCache& cache,
                          const std::vector<MiniMapBlip>& blips, const Math::Matrix43f& transform, float pixelX,
                          float pixelY)
{
    const size_t count = blips.size();
    const size_t half = count * 6;
    // Another count moves every fill (they follow all the outlines), and
    // another pixel size every vertex: all are written.
    const bool keep = cache.keys.size() == count && out.size() == half * 2 && SameBits(cache.pixelX, pixelX) &&
                      SameBits(cache.pixelY, pixelY);
    float parts[6];
    BlipTransformParts(transform, parts);
    // Under the same transform a blip at the same map point lands on the
    // same pixel: it is not even snapped again.
    bool sameTransform = keep;
    for (int k = 0; k < 6; ++k) sameTransform = sameTransform && SameBits(parts[k], cache.transform[k]);
    if (!keep) {
        out.resize(half * 2);
        cache.keys.resize(count);
        cache.pixelX = pixelX;
        cache.pixelY = pixelY;
    }
    // Stored even when no square changes, since the keys updated below belong to this transform.
    std::copy(std::begin(parts), std::end(parts), cache.transform);
    MiniMapVertex* outline = out.data();
    MiniMapVertex* fill = out.data() + half;
    MiniMapBlipKey* keys = cache.keys.data();
    size_t written = 0;
    for (size_t i = 0; i < count; ++i) {
        const MiniMapBlip& blip = blips[i];
        MiniMapBlipKey& key = keys[i];
        // Compared as bits: a NaN point or corner is the same NaN again.
        const bool sameColour = key.colour == blip.colour;
        if (sameTransform && sameColour && SameBits(key.u, blip.u) && SameBits(key.v, blip.v)) continue;
        const BlipCorner c = SnapBlip(transform, blip, pixelX, pixelY);
        // Noted before the next test may skip the blip: after a move within the same pixel the
        // squares stay, but the next call must compare against the new point.
        key.u = blip.u;
        key.v = blip.v;
        // Without keep the keys may describe another blip or a former layout, so a matching corner
        // proves nothing and the squares are written.
        if (keep && sameColour && SameBits(key.px, c.px) && SameBits(key.py, c.py)) continue;
        // A kept array's squares were all written whole before: a moved one
        // takes its new corners and colour only.
        if (keep) {
            PutBlip<MoveBlipCorner>(outline + i * 6, fill + i * 6, c, blip.colour, pixelX, pixelY);
        } else {
            PutBlip(outline + i * 6, fill + i * 6, c, blip.colour, pixelX, pixelY);
        }
        key.px = c.px;
        key.py = c.py;
        key.colour = blip.colour;
        ++written;
    }
    return written;
}

// Built at the first call and shared by all circles after it.
const MiniMapCircleTable& GetMiniMapCircleTable()
{
    static const MiniMapCircleTable s_table = [] {
        MiniMapCircleTable table{};
        for (int k = 0; k < kMiniMapCirclePoints; ++k) {
            // Steps of 22.5 degrees, sixteen to a full turn, so the divisor has to change together
            // with kMiniMapCirclePoints. Point 4, for example, lies at 90 degrees.
            const double angle = k * 3.14159265358979323846 / 8.0;
            table.sines[k] = static_cast<float>(std::sin(angle));
            table.cosines[k] = static_cast<float>(std::cos(angle));
        }
        return table;
    }();
    return s_table;
}

void BuildCircleStrip(MiniMapVertex (&out)[kMiniMapCircleStrip], float cx, float cy, float radius, float verticalScale,
                      uint32_t colour)
{
    const MiniMapCircleTable& table = GetMiniMapCircleTable();
    for (int k = 0; k < kMiniMapCirclePoints; ++k) {
        out[k] = MakeMapVertex(cx + table.cosines[k] * radius, cy + table.sines[k] * radius * verticalScale, colour);
    }
    // A line strip does not close itself; repeating the first point draws the last side.
    out[kMiniMapCirclePoints] = out[0];
}

void BuildPingQuad(MiniMapVertex (&out)[4], float cx, float cy, float a, float verticalScale)
{
    // The quad is built around an already transformed centre, so the picture stays upright while
    // the map under it is turned, and the vertical scale keeps its proportions.
    const float ay = a * verticalScale;
    out[0] = MakeMapVertex(cx - a, cy - ay, kMapVertexWhite, 0.0f, 1.0f);
    out[1] = MakeMapVertex(cx + a, cy - ay, kMapVertexWhite, 1.0f, 1.0f);
    out[2] = MakeMapVertex(cx - a, cy + ay, kMapVertexWhite, 0.0f, 0.0f);
    out[3] = MakeMapVertex(cx + a, cy + ay, kMapVertexWhite, 1.0f, 0.0f);
}

// Finds where the rays through the viewport's four corners meet a plane through the camera target,
// which stands in for the real ground, so hills do not bend the area.
MiniMapViewFootprint ComputeViewFootprint(const CameraDesc& camera, const Math::Vector3f& target)
{
    const CameraDesc::RayAxes axes = CameraDesc::GetRayAxes(camera);
    const Math::Vector3f& f = axes.forward;

    Math::Vector3f normal{0.0f, 1.0f, 0.0f};
    const float flat = std::sqrt(f.x * f.x + f.z * f.z);
    // A view straight down has no flat direction to measure against and needs no tilt; the level
    // plane is kept.
    if (flat > 0.0f) {
        const Math::Vector3f g{f.x / flat, 0.0f, f.z / flat};
        const float dot = std::clamp(f.Dot(g), -1.0f, 1.0f);
        if (std::cos(kViewGroundTilt) < dot) {
            // Rays along a flat view meet level ground far off or never: tilt
            // the ground towards the camera so it meets the view at 36 degrees.
            const float t = std::acos(dot);
            // Here t is the angle between the view and the horizontal. Looking 10 degrees down,
            // the ground turns by 10 - 36 = -26 degrees; looking 10 degrees up, by -(10 + 36) =
            // -46. Either way the two end up 36 degrees apart.
            const float angle = f.y > 0.0f ? -(t + kViewGroundTilt) : t - kViewGroundTilt;
            const Math::Matrix33f turn = Math::Matrix33f::MakeRotationAxis(axes.right.Normalised(), angle);
            normal = turn.Row(1); // (0, 1, 0) times the rotation
        }
    }
    MathPrim::Planef plane;
    plane.normal = normal;
    // Chosen so that the target satisfies the plane's equation, which holds the area in place
    // however far the plane is tilted.
    plane.d = -normal.Dot(target);

    const MathPrim::Rect2f& vp = camera.viewport;
    const Math::Vector2f screen[4] = {{vp.x0, vp.y1}, {vp.x1, vp.y1}, {vp.x0, vp.y0}, {vp.x1, vp.y0}};
    const Math::Vector3f& eye = camera.GetPosition();
    // A corner ray can still miss the plane, for instance with a wide view; its corner then takes
    // the fixed point of the same index, so that all four are defined.
    const Math::Vector3f fallback[4] = {eye + Math::Vector3f{10.0f, 0.0f, 0.0f}, eye,
                                        target + Math::Vector3f{-512.0f, 0.0f, -512.0f},
                                        target + Math::Vector3f{512.0f, 0.0f, -512.0f}};
    Math::Vector3f corners[4];
    for (int i = 0; i < 4; ++i) {
        MathPrim::Rayf ray;
        CameraDesc::ScreenPointToRay(ray, camera, axes, screen[i]);
        if (!plane.IntersectRay(ray, corners[i])) corners[i] = fallback[i];
    }
    // A near edge that collapses to a point still shows as a visible area.
    auto spread = [](Math::Vector3f& first, Math::Vector3f& second) {
        const Math::Vector3f apart = first - second;
        const float distance = apart.Length();
        if (!(distance < kViewMinSpread)) return;
        const Math::Vector3f middle = (first + second) * 0.5f;
        const Math::Vector3f dir =
            distance > 0.0f ? apart / distance : Math::Vector3f{-1.0f, 0.0f, 0.0f}; // first stays left
        // Both ends move apart about their middle along the same line: corners 4 metres apart end
        // up 10 metres to either side of it.
        first = middle + dir * (kViewMinSpread * 0.5f);
        second = middle - dir * (kViewMinSpread * 0.5f);
    };
    // Corners 0 and 1 share the viewport's y1 edge and 2 and 3 its y0 edge, so two ends of one
    // edge are spread, never a side.
    spread(corners[0], corners[1]);
    spread(corners[2], corners[3]);
    return {corners[0], corners[1], corners[2], corners[3]};
}

void BuildViewAreaVertices(MiniMapVertex (&out)[4], const MiniMapViewFootprint& footprint,
                           const Math::Matrix43f& transform, float mapScaleX, float mapScaleY,
                           const MiniMapAspect& aspect)
{
    const float c = (aspect.x - 1.0f) * 0.5f;
    const float d = (aspect.y - 1.0f) * 0.5f;
    auto put = [&](const Math::Vector3f& w, float u, float v) {
        const Math::Vector3f p = MiniMapTransformPoint(transform, w.x * mapScaleX, w.z * mapScaleY);
        return MakeMapVertex(p.x, p.y, kMapVertexWhite, u, v);
    };
    out[0] = put(footprint.a, -c, -d);
    out[1] = put(footprint.b, 1.0f + c, -d);
    // D comes before C so that the four go round the outline; in the order A, B, C, D the polygon
    // would cross itself.
    out[2] = put(footprint.d, 1.0f + c, 1.0f + d);
    out[3] = put(footprint.c, -c, 1.0f + d);
}

void ClipToDiamond(const MiniMapVertex (&quad)[4], const MathPrim::Rect2f& clipRect, MiniMapPolygon& out)
{
    const float mx = (clipRect.x0 + clipRect.x1) * 0.5f;
    const float my = (clipRect.y0 + clipRect.y1) * 0.5f;
    const float hx = (clipRect.x1 - clipRect.x0) * 0.5f;
    const float hy = (clipRect.y1 - clipRect.y0) * 0.5f;
    // Set before the early returns, so a caller reads an empty polygon from them and not the one
    // of a former call.
    out.count = 0;
    // An empty or reversed rectangle has no inside, and its half sizes are divided by below.
    if (!(hx > 0.0f) || !(hy > 0.0f)) return;

    // The diamond |x - mx| / hx + |y - my| / hy <= 1 as four half-planes.
    const float ix = 1.0f / hx;
    const float iy = 1.0f / hy;
    // Each is 1 at the centre and falls to 0 on its edge. The first gives 0 at the right tip (mx +
    // hx, my) and -1 at the rectangle's corner (mx + hx, my + hy), which the diamond leaves out.
    const DiamondEdgePlane planes[4] = {{-ix, -iy, 1.0f + mx * ix + my * iy},
                                        {ix, -iy, 1.0f - mx * ix + my * iy},
                                        {ix, iy, 1.0f - mx * ix - my * iy},
                                        {-ix, iy, 1.0f + mx * ix - my * iy}};
    // The passes alternate between the two buffers, since a pass may write more vertices than it
    // has read and cannot work in place. After the loop, from names the buffer with the result.
    MiniMapVertex work[2][kDiamondClipWork];
    std::copy(std::begin(quad), std::end(quad), work[0]);
    int count = 4;
    int from = 0;
    for (const DiamondEdgePlane& plane : planes) {
        count = ClipByDiamondEdge(work[from], count, plane, work[1 - from]);
        from = 1 - from;
        if (count == 0) return;
    }
    // Start at the first footprint vertex that lies inside (kept exactly),
    // so an unclipped footprint keeps its order A, B, D, C.
    int start = 0;
    bool found = false;
    for (int k = 0; k < 4 && !found; ++k) {
        for (int i = 0; i < count; ++i) {
            // Exact comparison works because ClipByDiamondEdge copies inside vertices unchanged.
            // If no corner was inside, the polygon starts wherever the clipping began.
            if (work[from][i].x == quad[k].x && work[from][i].y == quad[k].y) {
                start = i;
                found = true;
                break;
            }
        }
    }
    // A footprint corner or crossing on a diamond edge comes out twice:
    // keep one, so a fan gets no empty triangles.
    auto same = [](const MiniMapVertex& a, const MiniMapVertex& b) {
        return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f;
    };
    int written = 0;
    for (int i = 0; i < count && written < kMiniMapClipCapacity; ++i) {
        const MiniMapVertex& p = work[from][(start + i) % count];
        if (written > 0 && same(out.vertices[written - 1], p)) continue;
        out.vertices[written++] = p;
    }
    while (written > 1 && same(out.vertices[written - 1], out.vertices[0])) --written;
    out.count = written;
}

// --- Drawing ---------------------------------------------------------------------------------

void DrawMiniMapTerrain(const std::vector<MiniMapVertex>& quad, const Math::Matrix43f& transform,
                        vx::Shader* terrainShader, vx::ShaderNode* fogNode, vx::Texture* fogTexture)
{
    if (quad.size() < 4) return;
    float matrix[16];
    MapMatrixToRows16(transform, matrix);
    // The matrix is for the quad alone, which is kept in map units. It must be popped before the
    // blips and the rest are drawn, or their transformed points would be transformed twice.
    vxPushMatrix(1);
    vxMultMatrix(1, matrix);
    // The terrain swaps between two fog buffers: take this frame's.
    if (terrainShader && fogNode) terrainShader->SetTexture(fogNode, fogTexture);
    vxDrawPrimitives(terrainShader, vx::PRIM_TRIANGLESTRIP, quad.data(), 4);
    vxPopMatrix(1);
}

bool DrawMiniMapBlips(const std::vector<MiniMapBlip>& blips, std::vector<MiniMapVertex>& vertices, bool rebuild,
                      const Math::Matrix43f& transform, float pixelX, float pixelY, MiniMapBlipCache* cache)
{
    if (blips.empty()) return false;
    // A differing size forces a rebuild even when the caller asks for none. A move, a new colour
    // or another transform with the same number of blips goes unnoticed here, so the caller has to
    // pass rebuild for those.
    const bool rebuilt = rebuild || vertices.size() != blips.size() * 12;
    if (rebuilt && cache != nullptr) {
        UpdateBlipVertices(vertices, *cache, blips, transform, pixelX, pixelY);
    } else if (rebuilt) {
        BuildBlipVertices(vertices, blips, transform, pixelX, pixelY);
    }
    // 6000 blips make 72000 vertices, drawn as 65532 and 6468. Without the split the count would
    // wrap in its 16 bits.
    for (size_t first = 0; first < vertices.size(); first += kMapMaxVerticesPerDraw) {
        const size_t count = std::min(kMapMaxVerticesPerDraw, vertices.size() - first);
        vxDrawPrimitives(nullptr, vx::PRIM_TRIANGLELIST, vertices.data() + first, static_cast<uint16_t>(count));
    }
    return rebuilt;
}

void DrawMiniMapCircles(const std::vector<MiniMapCircle>& circles, const Math::Matrix43f& transform,
                        float verticalScale)
{
    MiniMapVertex strip[kMiniMapCircleStrip];
    for (const MiniMapCircle& circle : circles) {
        // Just the centre goes through the transform. The radius is used as it stands, in
        // screen-local units, so zooming moves a circle but does not resize it.
        const Math::Vector3f c = MiniMapTransformPoint(transform, circle.u, circle.v);
        // A circle without a positive radius gets no margin, which would otherwise draw a small
        // black ring around a point.
        const float outline = circle.radius > 0.0f ? circle.radius + kMiniMapCircleOutline : circle.radius;
        BuildCircleStrip(strip, c.x, c.y, outline, verticalScale, kMapOutlineBlack);
        vxDrawPrimitives(nullptr, vx::PRIM_LINESTRIP, strip, kMiniMapCircleStrip);
        BuildCircleStrip(strip, c.x, c.y, circle.radius, verticalScale, circle.colour);
        vxDrawPrimitives(nullptr, vx::PRIM_LINESTRIP, strip, kMiniMapCircleStrip);
    }
}

void DrawMiniMapPings(const MinimapPingList& pings, const Math::Matrix43f& transform, float mapScaleX, float mapScaleY,
                      float verticalScale, vx::Shader* iconShader, vx::ShaderNode* iconNode)
{
    MiniMapVertex quad[4];
    for (size_t i = 0; i < pings.GetCount(); ++i) {
        const MinimapPing& ping = pings.GetPing(i);
        if (ping.GetFlags() == 0) continue;
        // Gives null both for a ping without a picture and for a picture of another class, which
        // has no device texture to draw.
        const auto* picture = dynamic_cast<const MiniMapPingPicture*>(ping.GetPicture());
        if (picture == nullptr) continue;
        const float a = ping.GetSize() * 0.5f;
        if (!(a > 0.0f)) continue;
        const Math::Vector3f& position = ping.GetPosition();
        // Pings keep their position in world metres, unlike blips and circles, which are stored in
        // map units, so the map scale is applied here.
        const Math::Vector3f c = MiniMapTransformPoint(transform, position.x * mapScaleX, position.z * mapScaleY);
        BuildPingQuad(quad, c.x, c.y, a, verticalScale);
        // The pings share one shader, so its texture is exchanged ahead of each quad.
        if (iconShader && iconNode) iconShader->SetTexture(iconNode, picture->GetDeviceTexture());
        vxDrawPrimitives(iconShader, vx::PRIM_TRIANGLESTRIP, quad, 4);
    }
}

void DrawMiniMapViewArea(const CameraDesc& camera, const Math::Vector3f& target, const Math::Matrix43f& transform,
                         float mapScaleX, float mapScaleY, const MiniMapAspect& aspect,
                         const MathPrim::Rect2f& clipRect, vx::Texture* viewAreaTexture, vx::Shader* iconShader,
                         vx::ShaderNode* iconNode)
{
    MiniMapVertex quad[4];
    BuildViewAreaVertices(quad, ComputeViewFootprint(camera, target), transform, mapScaleX, mapScaleY, aspect);
    MiniMapPolygon polygon;
    ClipToDiamond(quad, clipRect, polygon);
    if (polygon.count == 0) return;
    if (viewAreaTexture != nullptr && iconShader != nullptr) {
        // A footprint that just touches the diamond can leave one or two vertices, which enclose
        // no area.
        if (polygon.count <= 2) return;
        // Turns the winding round for the fan: an unclipped A, B, D, C goes out as C, D, B, A. The
        // outline below keeps its order, since a line has no facing side.
        std::reverse(polygon.vertices, polygon.vertices + polygon.count);
        if (iconNode) iconShader->SetTexture(iconNode, viewAreaTexture);
        vxDrawPrimitives(iconShader, vx::PRIM_TRIANGLEFAN, polygon.vertices, static_cast<uint16_t>(polygon.count));
        return;
    }
    // Without a picture or shader the area is drawn as an outline. The closing point is written
    // one place past the counted vertices, so the array has to be longer than the count.
    polygon.vertices[polygon.count] = polygon.vertices[0];
    vxDrawPrimitives(nullptr, vx::PRIM_LINESTRIP, polygon.vertices, static_cast<uint16_t>(polygon.count + 1));
}

// Draws whatever parts the inputs hold, later ones over earlier ones; a null pointer leaves its
// part out. The result tells whether the blip vertices were brought up to date in this frame.
bool DrawMiniMapFrame(const MiniMapFrameInputs& in)
{
    if (in.transform == nullptr) return false;
    const Math::Matrix43f& transform = *in.transform;
    const MiniMapResources* res = in.resources;
    if (in.quad) {
        DrawMiniMapTerrain(*in.quad, transform, res ? res->terrainShader : nullptr, res ? res->fogNode : nullptr,
                           in.fogTexture);
    }
    bool rebuilt = false;
    // Opened after the terrain, whose drawing changes the matrix stack; the parts inside leave
    // that stack alone.
    vxBeginBatch();
    if (in.blips && in.blipVertices) {
        rebuilt = DrawMiniMapBlips(*in.blips, *in.blipVertices, in.rebuildBlips, transform, in.pixelX, in.pixelY,
                                   in.blipCache);
    }
    if (in.showViewArea && in.camera) {
        DrawMiniMapViewArea(*in.camera, in.cameraTarget, transform, in.mapScaleX, in.mapScaleY, in.aspect, in.clipRect,
                            res ? MapDeviceTextureOf(res->viewAreaTexture.get()) : nullptr,
                            res ? res->iconShader : nullptr, res ? res->iconNode : nullptr);
    }
    if (in.circles) DrawMiniMapCircles(*in.circles, transform, in.verticalScale);
    if (in.pings) {
        DrawMiniMapPings(*in.pings, transform, in.mapScaleX, in.mapScaleY, in.verticalScale,
                         res ? res->iconShader : nullptr, res ? res->iconNode : nullptr);
    }
    vxEndBatch();
    return rebuilt;
}
