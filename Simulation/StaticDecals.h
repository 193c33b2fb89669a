#pragma once
// Static decals: the textures a scenario's author laid on the ground, each
// a textured rectangle (scale in metres per texel, rotation about the
// vertical axis) draped over the height-map grid by a TerrainDecalMesh. The
// render terrain owns one set; it refits every decal after terrain changes,
// the terrain handler collects the visible ones once a frame and the
// terrain's decal pass draws them, grouped by texture in the order of the
// textures' canonical names and by decal id within a texture.
//
// A decal's ground footprint is scale x texture width by scale x texture
// height (DecalTexture::Width/Height), centred on (x, z). A mesh holds at
// most kMaxDecalVertices vertices; a larger decal is refused with the trace
// "DECAL -- Attempted to create decal too large to handle ..." and stays
// undrawn. While a cull grid is registered (TerrainCullGridLink) a decal is
// filed in its layer 0 exactly while it has a mesh; without one nothing is
// collected or drawn.
//
// Safe forms: a stored decal repeating an id is refused (the one held
// stays, nothing leaks); registering a texture over an id already held moves
// that id's decals onto the new record and destroys the old one.
//
// Decal chunk ("DECL" folder 2000, integers and floats 32-bit little-endian,
// texts as ByteStreamAdapter::WriteString writes them):
//   data SMAP, version 2000: +0 int32 n, then n times: text canonical name,
//                            int32 texture id (used textures, id order)
//   data ENTY, version 2001: +0 int32 m, then m times 24 bytes:
//                            +0 int32 decal id, +4 int32 texture id,
//                            +8 float x, +12 float z, +16 float scale,
//                            +20 float angle (every decal, id order)
// An ENTY older than 2001 stores eight times the scale. Load refuses counts
// the chunk's bytes cannot hold (Chunky::Exception) before it allocates, and
// an SMAP entry claiming the reserved texture id (the terrain's light decal)
// is refused with the warning "DECAL -- Texture id %d of '%s' is reserved,
// ignored." together with the decals that use that id; Save writes neither
// the reserved texture nor its decals, so what it writes reads back whole.
//
// Main thread only; without a device no texture is loaded and no mesh is
// made (decals are then 1 x 1 texel for their sizes).
#include "Simulation/DecalTexture.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Chunky;
class CullObjectSet;
class Frustum;
class Terrain;
class TerrainDecalMesh;
class Texture;
struct CameraDesc;

#include "math/Matrix22f.h"

namespace Math {
struct Vector2f;
}

// The height-array rectangle under a decal (centre, ground axes U and V),
// shared by static and dynamic decals: its ground box is clamped onto the
// terrain and its vertex indices onto the last cell; `inverse` maps ground
// offsets from the centre to texture space (0..1 over the rectangle, less
// 0.5). False for an empty rectangle or a terrain without cells.
struct DecalGridRange {
    int32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    Math::Matrix22f inverse;
    int32_t VerticesX() const { return x1 - x0 + 2; }
    int32_t VerticesZ() const { return z1 - z0 + 2; }
};
bool ComputeDecalGridRange(const Terrain& terrain, float centreX, float centreZ, const Math::Vector2f& u,
                           const Math::Vector2f& v, DecalGridRange& range);

// What ComputeDecalGridRange reads of the terrain, read once for the many
// decals of one draw; valid while the terrain keeps its grid.
struct DecalGridFrame {
    explicit DecalGridFrame(const Terrain& terrain);
    bool border;
    float halfX, halfZ;   // the clamping box, also the grid's offset from the world origin
    float invCell;        // the height map's cells per metre
    float limitX, limitZ; // the height array's size
    int32_t lastX, lastZ; // the last cell of the height array (-1: none)
    bool operator==(const DecalGridFrame&) const = default;
};
bool ComputeDecalGridRange(const DecalGridFrame& frame, float centreX, float centreZ, const Math::Vector2f& u,
                           const Math::Vector2f& v, DecalGridRange& range);

struct StaticDecal {
    int32_t id = 0;
    DecalTexture* texture = nullptr;
    bool dirty = true;
    bool visible = true;
    uint8_t opacity = 255;
    float x = 0.0f;
    float z = 0.0f;
    float scale = 1.0f;
    float angle = 0.0f;
    bool filed = false;
    std::unique_ptr<TerrainDecalMesh> mesh;

    StaticDecal();
    ~StaticDecal();
    StaticDecal(const StaticDecal&) = delete;
    StaticDecal& operator=(const StaticDecal&) = delete;

    // Each stores the value and sets dirty when it moves by more than 0.001.
    void SetPosition(float newX, float newZ);
    void SetScale(float newScale);
    void SetAngle(float newAngle);
};

class StaticDecals {
public:
    static constexpr int32_t kMaxDecalVertices = 16384;
    static constexpr uint32_t kDecalVertexFormat = 0x21;
    static constexpr int32_t kCullLayer = 0;

    explicit StaticDecals(Terrain& terrain);
    ~StaticDecals();
    StaticDecals(const StaticDecals&) = delete;
    StaticDecals& operator=(const StaticDecals&) = delete;

    // The id of the canonical name, loaded and added when new; -1 for a
    // name NormaliseDecalName refuses.
    int32_t AddTexture(const char* name);
    // A record without its texture under the id (loading files); false for
    // a name NormaliseDecalName refuses.
    bool RegisterTexture(int32_t id, const char* name);
    // The id a file may not claim (the terrain's own texture); -1: none.
    void SetReservedTextureId(int32_t id) { m_reservedTextureId = id; }
    // The id of the canonical name (ASCII case ignored), in id order; -1.
    int32_t FindTexture(const char* name) const;
    Texture* GetTexture(int32_t id) const;
    DecalTexture* GetDecalTexture(int32_t id) const;
    int32_t MaxTextureId() const;
    void ReloadUsedTextures();
    const std::map<int32_t, std::unique_ptr<DecalTexture>>& Textures() const { return m_textures; }

    // Null when the texture id is unregistered or the decal id is held.
    StaticDecal* CreateStoredDecal(int32_t textureId, int32_t decalId, float x, float z, float scale, float angle);
    void RemoveDecal(int32_t id);
    void RemoveAll();
    StaticDecal* FindDecal(int32_t id) const;
    const std::map<int32_t, std::unique_ptr<StaticDecal>>& Decals() const { return m_decals; }

    // Re-drapes unchanged decals, rebuilds the others.
    void RefitAll();
    void RefitDecal(StaticDecal& decal);
    // The draped mesh of a rectangle (centre, axes U and V on the ground),
    // or none (empty, too large, device failures).
    std::unique_ptr<TerrainDecalMesh> BuildGeometry(float centreX, float centreZ, const Math::Vector2f& u,
                                                    const Math::Vector2f& v);

    void CollectVisible(const CameraDesc& camera, const Frustum& frustum, float elapsed);
    void Draw(const CameraDesc& camera, const Frustum& frustum);
    // Writes "log:staticdecaldumpN.csv" (LogFile::MakeFilename), one line
    // per texture that decals use, in texture-id order:
    //   Name,Average Width (metres),Average Height (metres),NumCreated
    //   <canonical name>,%0.3f,%0.3f, %d
    // the averages of the decals' ground footprints and their count. Returns
    // the file's name; "" when it could not be made.
    std::string Dump() const;

    // The "DECL" folder at the writer's position, closed after.
    void Save(Chunky& chunky) const;
    // Replaces the decals with the "DECL" folder's at the reader's position
    // (registered textures stay), leaving the reader after the folder, then
    // loads the used textures. Broken chunks throw Chunky::Exception.
    void Load(Chunky& chunky);

    void SetDistanceFade(bool on) { m_distanceFade = on; }
    bool GetDistanceFade() const { return m_distanceFade; }
    void SetFadeEnd(float end) { m_fadeEnd = end; }
    float GetFadeEnd() const { return m_fadeEnd; }
    void SetFadeLength(float length) { m_fadeLength = length; }
    float GetFadeLength() const { return m_fadeLength; }
    void SetCameraPass(bool on) { m_cameraPass = on; }
    bool GetCameraPass() const { return m_cameraPass; }

private:
    void BuildMesh(StaticDecal& decal);
    void File(StaticDecal& decal);
    void Unfile(StaticDecal& decal);
    void AddToDrawingOrder(DecalTexture* texture);

    Terrain& m_terrain;
    std::map<int32_t, std::unique_ptr<StaticDecal>> m_decals;
    std::map<int32_t, std::unique_ptr<DecalTexture>> m_textures;
    std::vector<DecalTexture*> m_drawingOrder; // canonical names, case ignored
    std::unique_ptr<CullObjectSet> m_collected;
    bool m_distanceFade = false;
    float m_fadeEnd = 150.0f;
    float m_fadeLength = 70.0f;
    bool m_cameraPass = true;
    int32_t m_reservedTextureId = -1;
};
