#pragma once
// Drawing the minimap: its resources, the terrain image, the vertex arrays
// of one frame and the device calls that draw them. Everything here takes
// its inputs explicitly (the minimap widget keeps the state and hands it
// in), so each step can be checked on its own.
//
// Spaces: map units are world x, z scaled so that the larger terrain extent
// spans the map rectangle (u = x * mapScaleX, v = z * mapScaleY); the
// transform takes map units to screen-local units (normalised screen units
// relative to the map's centre). Colours are 0xAARRGGBB.
//
// The draw functions call the device layer's flat functions and draw only
// inside a scene (outside one the device draws nothing). Main thread only.
#include "Cross/Vantix/Common/vxRecords.h"
#include "math/MathPrim.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"
#include "Src/GameObj/MinimapPings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Image;
class ScenarioInfo;
class SimTerrain;
class Texture;
struct CameraDesc;
namespace vx {
class Shader;
class Texture;
} // namespace vx

// The device's 40-byte immediate vertex: position, normal (0 here), colour,
// second colour (0 here), texture coordinates.
using MiniMapVertex = vx::ImmediateVertex;

// A blip posted by the rules, in map units.
struct MiniMapBlip {
    float u = 0.0f;
    float v = 0.0f;
    uint32_t colour = 0;
};

// A circle: centre in map units, radius in screen units (it does not follow
// the zoom).
struct MiniMapCircle {
    float u = 0.0f;
    float v = 0.0f;
    float radius = 0.0f;
    uint32_t colour = 0;
};

// Terrain aspect factors: both 1 on a square terrain; the shorter extent's
// factor is longer / shorter, the other 1.
struct MiniMapAspect {
    float x = 1.0f;
    float y = 1.0f;
};
MiniMapAspect ComputeMiniMapAspect(float width, float length);

// --- Resources ------------------------------------------------------------------

// The picture "DATA:Art/UI/minimap/camera.tga" drawn over the camera's
// view area.
inline constexpr const char* kMiniMapViewAreaImage = "DATA:Art/UI/minimap/camera.tga";
// The opaque colour of water on the generated terrain image.
inline constexpr uint32_t kMiniMapWaterColour = 0xFF006E96u;

// A ping's picture: the texture made from its image file.
class MiniMapPingPicture final : public MinimapPingPicture {
public:
    explicit MiniMapPingPicture(std::unique_ptr<Texture> texture);
    ~MiniMapPingPicture() override;
    vx::Texture* GetDeviceTexture() const;

private:
    std::unique_ptr<Texture> m_texture;
};

// The picture of an image file, or null when it does not load (or no
// device can hold it). Fits MinimapPictureMaker.
std::unique_ptr<MinimapPingPicture> LoadMiniMapPingPicture(const char* imageFile);

// What the minimap draws with. Shaders are released and textures destroyed
// by ReleaseShaders / ReleaseTextures (the destructor calls both, shaders
// first); every member may be null when no device was open.
struct MiniMapResources {
    std::unique_ptr<Texture> terrainTexture;
    vx::Shader* terrainShader = nullptr;
    vx::ShaderNode* fogNode = nullptr; // holds the fog-of-war texture, set every frame
    vx::Shader* iconShader = nullptr;
    vx::ShaderNode* iconNode = nullptr; // holds the picture being drawn
    std::unique_ptr<Texture> viewAreaTexture;

    MiniMapResources();
    ~MiniMapResources();
    MiniMapResources(const MiniMapResources&) = delete;
    MiniMapResources& operator=(const MiniMapResources&) = delete;

    void ReleaseShaders();
    void ReleaseTextures();
};

// Loads the view-area picture, builds the terrain texture (BuildTerrainTexture)
// and the two shaders. `fogTexture` is the terrain's current fog-of-war
// texture (may be null); `doubleGrid` (the terrain's grid reaches half the
// playable extent past every side: SimTerrain::HasBorder) gives the fog
// node the texture matrix (u, v) -> (0.5 u + 0.25, 0.5 v + 0.25).
// `scenario` may be null (the image is then generated).
void CreateMiniMapResources(MiniMapResources& out, const ScenarioInfo* scenario, const SimTerrain& terrain,
                            vx::Texture* fogTexture, bool doubleGrid);

// --- Terrain image ----------------------------------------------------------------

// The generated image, width x height 32-bit pixels, row 0 sampling
// z = -L/2: green 255 - 3 * min(k, 70) for land k whole metres above the
// water, kMiniMapWaterColour at or below it. Sizes below 1 become 1.
std::unique_ptr<Image> GenerateTerrainImage(const SimTerrain& terrain, int32_t width, int32_t height);

// The image file of the scenario with that suffix ("_mm_custom", "_mm"):
// the scenario's path (of the original scenario for a saved game) with the
// suffix appended to its file name and the extension ".tga".
std::string MiniMapImageFileName(const ScenarioInfo& scenario, const char* suffix);

// The terrain image: "_mm_custom", else "_mm", else generated at the
// terrain's size in whole metres. A loaded image of another size is
// rescaled to that size; one that cannot be rescaled is refused with a
// warning and the next source is tried.
std::unique_ptr<Image> BuildTerrainImage(const ScenarioInfo* scenario, const SimTerrain& terrain);
// The texture of BuildTerrainImage's image (no mip levels); null without a
// device.
std::unique_ptr<Texture> BuildTerrainTexture(const ScenarioInfo* scenario, const SimTerrain& terrain);

// --- Geometry of one frame ------------------------------------------------------------

// The terrain quad in triangle-strip order over mapRect (relative to the
// centre); the shorter extent's texture coordinates run past 0 and 1 so the
// image keeps its proportions. Resizes `quad` to 4.
void BuildQuad(std::vector<MiniMapVertex>& quad, const MathPrim::Rect2f& mapRect, const MiniMapAspect& aspect);

// The camera's heading from its forward vector: acos of the normalised z,
// mirrored to 2 pi - heading when x < 0. 0 for a vertical forward vector.
float ComputeMiniMapHeading(const Math::Vector3f& forward);

// Map units to screen-local units: minus the origin, turned by -heading
// when rotating, turned by pi/4 (the diamond), scaled by (zoom,
// zoom * verticalScale, 1).
Math::Matrix43f BuildMiniMapTransform(float originU, float originV, bool rotate, float heading, float zoom,
                                      float verticalScale);

// (u, v, 0) through the transform.
Math::Vector3f MiniMapTransformPoint(const Math::Matrix43f& transform, float u, float v);

// Twelve vertices per blip: the first half of `out` the black 5-pixel
// outlines, the second half the 2.5-pixel fills in the blips' colours, each
// square two triangles, snapped to the pixel grid of (pixelX, pixelY) =
// 1 / window size in pixels.
void BuildBlipVertices(std::vector<MiniMapVertex>& out, const std::vector<MiniMapBlip>& blips,
                       const Math::Matrix43f& transform, float pixelX, float pixelY);

// What each blip's squares in a vertex array were last written from (its
// map point, snapped corner and colour), and the transform's parts and the
// pixel size then: a blip that lands on the same pixel in the same colour
// keeps its twelve vertices, and one at the same point under the same
// transform is not snapped again.
struct MiniMapBlipKey {
    float u = 0.0f;
    float v = 0.0f;
    float px = 0.0f;
    float py = 0.0f;
    uint32_t colour = 0;
};
struct MiniMapBlipCache {
    std::vector<MiniMapBlipKey> keys;
    float transform[6] = {}; // m[0][0], m[1][0], m[3][0], m[0][1], m[1][1], m[3][1]
    float pixelX = 0.0f;
    float pixelY = 0.0f;
};

// The vertices BuildBlipVertices makes, written only where they differ from
// what `cache` says `out` holds (all of them when the blip count, the array's
// size or the pixel size changed); `out` must have been written through this
// cache alone. Returns how many blips were written.
size_t UpdateBlipVertices(std::vector<MiniMapVertex>& out, MiniMapBlipCache& cache,
                          const std::vector<MiniMapBlip>& blips, const Math::Matrix43f& transform, float pixelX,
                          float pixelY);

inline constexpr int kMiniMapCirclePoints = 16;
inline constexpr int kMiniMapCircleStrip = kMiniMapCirclePoints + 1;
inline constexpr float kMiniMapCircleOutline = 0.003f;

struct MiniMapCircleTable {
    float sines[kMiniMapCirclePoints];
    float cosines[kMiniMapCirclePoints];
};
// sin and cos of k * pi / 8, filled once on first use.
const MiniMapCircleTable& GetMiniMapCircleTable();

// A closed line strip of 17 vertices around (cx, cy) with radius R (y
// scaled by verticalScale).
void BuildCircleStrip(MiniMapVertex (&out)[kMiniMapCircleStrip], float cx, float cy, float radius, float verticalScale,
                      uint32_t colour);

// A triangle strip of a ping's picture with half-side a around (cx, cy).
void BuildPingQuad(MiniMapVertex (&out)[4], float cx, float cy, float halfSize, float verticalScale);

// The four ground points the camera's viewport corners see: A (left,
// bottom), B (right, bottom), C (left, top), D (right, top), on a ground
// plane through the target, tilted towards the camera when it looks less
// than 36 degrees below the horizontal. Missed rays take fallback corners;
// pairs closer than 20 are spread to 20.
struct MiniMapViewFootprint {
    Math::Vector3f a, b, c, d;
};
MiniMapViewFootprint ComputeViewFootprint(const CameraDesc& camera, const Math::Vector3f& target);

// The footprint's polygon clipped to the diamond, at most this many points
// (one more for closing the outline).
inline constexpr int kMiniMapClipCapacity = 24;
struct MiniMapPolygon {
    MiniMapVertex vertices[kMiniMapClipCapacity + 1];
    int count = 0;
};

// The four view-area vertices in the order A, B, D, C, white, in
// screen-local units, with the terrain quad's texture coordinates.
void BuildViewAreaVertices(MiniMapVertex (&out)[4], const MiniMapViewFootprint& footprint,
                           const Math::Matrix43f& transform, float mapScaleX, float mapScaleY,
                           const MiniMapAspect& aspect);

// Clips the quadrilateral (A, B, D, C) to the diamond inscribed in
// clipRect (relative to the centre, as mapRect enlarged by 0.03).
void ClipToDiamond(const MiniMapVertex (&quad)[4], const MathPrim::Rect2f& clipRect, MiniMapPolygon& out);

// --- Drawing ------------------------------------------------------------------------------

// The terrain quad under the transform on matrix stack 1, with the fog
// node given this frame's fog-of-war texture.
void DrawMiniMapTerrain(const std::vector<MiniMapVertex>& quad, const Math::Matrix43f& transform,
                        vx::Shader* terrainShader, vx::ShaderNode* fogNode, vx::Texture* fogTexture);

// Nothing for no blips. Rebuilds `vertices` when `rebuild` is set (or the
// array does not match the list), through UpdateBlipVertices when a cache is
// given, and then draws them as a triangle list; true when it rebuilt (the
// caller clears its dirty flag).
bool DrawMiniMapBlips(const std::vector<MiniMapBlip>& blips, std::vector<MiniMapVertex>& vertices, bool rebuild,
                      const Math::Matrix43f& transform, float pixelX, float pixelY, MiniMapBlipCache* cache = nullptr);

// Each circle as two line strips: black at radius + 0.003, then its colour.
void DrawMiniMapCircles(const std::vector<MiniMapCircle>& circles, const Math::Matrix43f& transform,
                        float verticalScale);

// Each ping that is active, has a picture and a size above 0, as a quad of
// its picture drawn with the icon shader.
void DrawMiniMapPings(const MinimapPingList& pings, const Math::Matrix43f& transform, float mapScaleX, float mapScaleY,
                      float verticalScale, vx::Shader* iconShader, vx::ShaderNode* iconNode);

// The camera's view area clipped to the diamond: a fan of the picture with
// the icon shader when there is a picture, else a white outline closed back
// to its first point.
void DrawMiniMapViewArea(const CameraDesc& camera, const Math::Vector3f& target, const Math::Matrix43f& transform,
                         float mapScaleX, float mapScaleY, const MiniMapAspect& aspect,
                         const MathPrim::Rect2f& clipRect, vx::Texture* viewAreaTexture, vx::Shader* iconShader,
                         vx::ShaderNode* iconNode);

// Everything one frame draws, handed in by the minimap widget.
struct MiniMapFrameInputs {
    const Math::Matrix43f* transform = nullptr;
    const MiniMapResources* resources = nullptr;
    const std::vector<MiniMapVertex>* quad = nullptr;
    vx::Texture* fogTexture = nullptr;
    const std::vector<MiniMapBlip>* blips = nullptr;
    std::vector<MiniMapVertex>* blipVertices = nullptr;
    MiniMapBlipCache* blipCache = nullptr; // null: a rebuild writes every blip
    bool rebuildBlips = true;
    const std::vector<MiniMapCircle>* circles = nullptr;
    const MinimapPingList* pings = nullptr; // may be null (the follower has none)
    const CameraDesc* camera = nullptr;     // for the view area; null: not drawn
    Math::Vector3f cameraTarget{0.0f, 0.0f, 0.0f};
    bool showViewArea = true;
    float mapScaleX = 1.0f;
    float mapScaleY = -1.0f;
    float verticalScale = 4.0f / 3.0f;
    float pixelX = 1.0f / 1024.0f;
    float pixelY = 1.0f / 768.0f;
    MiniMapAspect aspect;
    MathPrim::Rect2f clipRect{-0.5f, 0.5f, -0.5f, 0.5f};
};

// The terrain, then one batch of blips, view area, circles and pings. The
// view (vx::View::Apply / Restore) is the caller's. True when the blips
// were rebuilt.
bool DrawMiniMapFrame(const MiniMapFrameInputs& inputs);
