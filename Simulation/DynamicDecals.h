#pragma once
// Dynamic decals: the short-lived marks the game puts on the ground (blood,
// scorch marks, craters, marks under units). Each has a texture type (an
// index into the set's DynamicDecalType list), a position, a scale, a
// rotation, and two timed envelopes: one drives its opacity, the other its
// scale. The simulation visuals create, move, fade and destroy decals and
// call Update once a frame; the terrain's decal pass calls Draw after the
// static decals.
//
// Drawing packs every visible decal of the frame into one dynamic vertex set
// (format 0x29: position, colour, one texture-coordinate pair;
// kMaxVertices) and one 16-bit index list (kMaxIndices), sorted by type and
// id, with one draw call per run of one type. The live decals are kept in
// id order (ids only grow; a removal closes the gap), so the order comes
// from one walk rather than a sort, and a decal's grid rectangle (with the
// heights under it, for a small one) is kept from draw to draw while it
// holds still. The terrain's heights change only when it is built again,
// which makes the device buffers anew (CreateDeviceBuffers): that drops
// everything kept. Decals that would not fit
// are dropped for that frame ("DynamicDecals -- Hit maximum number of decal
// indices or vertices", traced once per set: the terrain keeps one set for
// the run).
//
// Decals are filed in cull-grid layer 1 (TerrainCullGridLink) under a box
// of their reach around the height below them; without a grid nothing is
// drawn. At most the capacity (kMaxPersistent unless the options set
// another, SetCapacity) of decals per set are ever accepted as
// persistent (TryAddPersistent); the creator gives the others
// kPersistentFallbackHold seconds of hold instead.
//
// The simulation visuals' Parts call some of these by other names: their
// FindOrLoadTexture is GetType (never -1 for a name it can normalise: a
// missing texture draws with the fallback), Create is CreateDecal, Find is
// FindDecal, Remove and RemoveDecal are DestroyDecalById and DestroyDecal,
// AddPersistent is TryAddPersistent; on a decal, Restart is Start,
// BeginFadeOut is FadeOut, FadeOut (seconds) is FadeOutOver, SetSize and
// SetRotation are SetScale and SetAngle, the changed flag is dirty, the
// fixed-rotation flag is ownerFlag, and the alpha and scale lifetimes are the
// two envelopes' holdTime (-1: as long as the owner).
//
// Main thread only; without a device the set updates but draws nothing.
#include "Simulation/DecalTexture.h"
#include "Simulation/StaticDecals.h"
#include "math/MathPrim.h"

#include <cstdint>
#include <memory>
#include <vector>

class Frustum;
class MemoryPool;
class Terrain;
struct CameraDesc;

namespace vx {
class PrimSet;
class VertexSet;
} // namespace vx

struct DecalFadeEnvelope {
    enum State : int32_t { Rising = 0, Holding = 1, Falling = 2, Done = 3, Waiting = 4 };
    int32_t state = Done;
    float riseTime = 0.0f;
    float fallTime = 0.0f;
    float holdTime = -1.0f; // -1: for ever
    float delay = 0.0f;
    float elapsed = 0.0f;
    float progress = 0.0f;

    void Reset() { *this = DecalFadeEnvelope(); }
    void Start();
    void Advance(float dt);
};

class DynamicDecal {
public:
    DynamicDecal(int32_t decalId, int32_t decalType) : id(decalId), type(decalType) {}

    void SetPosition(float newX, float newZ);
    void SetScale(float newScale);
    void SetAngle(float newAngle);
    // Full scale = scale; both envelopes start; alpha and scale applied.
    void Start();
    // Advances both envelopes, applies them, refreshes the cull box; true
    // when both are done.
    bool Update(float dt, const Terrain& terrain);
    // With the stored fall time; gone at the next update when it is 0.
    void FadeOut();
    void FadeOutOver(float seconds);
    // Ends the decal: the set's next Update removes it, unfaded.
    void Release();
    // The box follows the decal (only when dirty and a grid exists).
    void UpdateBox(const Terrain& terrain);
    // The alpha lifetime in seconds; -1 lives as long as its owner.
    float GetLifetime() const { return fade.holdTime; }
    bool LivesWithOwner() const { return fade.holdTime == -1.0f; }
    // Set: whatever the decal follows leaves its rotation alone.
    bool HasFixedRotation() const { return ownerFlag; }

    int32_t id = 0;
    int32_t type = 0;
    bool visible = true;
    uint8_t alpha = 255;
    uint8_t maxAlpha = 255;
    float x = 0.0f;
    float z = 0.0f;
    float scale = 0.0f;
    float angle = 0.0f;
    bool ownerFlag = false;
    float fullScale = 0.0f;
    float textureWidth = 0.0f;
    float textureHeight = 0.0f;
    bool dirty = true;
    DecalFadeEnvelope fade;
    DecalFadeEnvelope scaleEnvelope;
    MathPrim::AABBf box{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

    // The draw's grid rectangle, kept while the decal and the grid stay as
    // they were (most decals hold still at full size for most of their
    // life): what it was computed from, the set's grid version, and whether
    // there was anything to draw.
    DecalGridRange drawRange;
    float drawSource[4] = {0.0f, 0.0f, -1.0f, 0.0f}; // x, z, scale, angle; scale -1: never computed
    uint32_t drawGrid = 0;
    bool drawRangeValid = false;
    // The heights under a small rectangle, kept with it.
    static constexpr int32_t kKeptHeights = 9;
    bool drawHeightsKept = false;
    float drawHeights[kKeptHeights] = {};
    uint32_t drawFrame = 0; // the set's draw that last found it visible

private:
    void ApplyAlpha();
    void ApplyScale();
};

class DynamicDecals {
public:
    static constexpr int32_t kMaxVertices = 10000;
    static constexpr int32_t kMaxIndices = 40000;
    static constexpr uint32_t kVertexFormat = 0x29;
    static constexpr uint32_t kMaxPersistent = 100;
    static constexpr float kPersistentFallbackHold = 15.0f;
    static constexpr int kCullLayer = 1;
    static constexpr const char* kPoolName = "DynamicDecal";

    explicit DynamicDecals(Terrain& terrain);
    ~DynamicDecals();
    DynamicDecals(const DynamicDecals&) = delete;
    DynamicDecals& operator=(const DynamicDecals&) = delete;

    void CreateDeviceBuffers();
    void ReleaseDeviceBuffers();

    // The type of the name (by its DecalNameKey), made when new; -1 only
    // for a name that cannot make one.
    int32_t GetType(const char* name);
    size_t GetTypeCount() const { return m_types.size(); }
    const DynamicDecalType& Type(size_t index) const { return *m_types[index]; }

    DynamicDecal* CreateDecal(int32_t type, float x, float z, float scale, float angle);
    DynamicDecal* CreateDecalFromBox(int32_t type, const MathPrim::OBBf& box);
    DynamicDecal* FindDecal(int32_t id) const;
    void DestroyDecalById(int32_t id);
    void DestroyDecal(DynamicDecal* decal);
    bool TryAddPersistent(uint32_t newCount);
    uint32_t GetPersistentCount() const { return m_persistentCount; }
    // The most persistent decals accepted from now on; those accepted stay.
    void SetCapacity(uint32_t capacity) { m_maxPersistent = capacity; }
    uint32_t GetCapacity() const { return m_maxPersistent; }
    size_t GetLiveCount() const { return m_live.size(); }
    // The live decals in id order.
    const std::vector<DynamicDecal*>& GetLive() const { return m_live; }

    void Update(float dt);
    void Draw(const CameraDesc& camera, const Frustum& frustum);
    void Dump() {}
    // Off while the terrain bakes itself into a texture: Draw then keeps the
    // bake's own projection instead of setting up a view from the camera.
    void SetCameraPass(bool on) { m_cameraPass = on; }
    bool GetCameraPass() const { return m_cameraPass; }

    int32_t GetDrawnCount() const { return m_drawnCount; }
    int32_t GetDrawCalls() const { return m_drawCalls; }

    // One run of same-type decals in the index list.
    struct Batch {
        int32_t type = 0;
        int32_t firstIndex = 0;
        int32_t endIndex = 0;
        int32_t firstVertex = 0;
        int32_t endVertex = 0;
    };

private:
    static MemoryPool* Pool();
    void Free(DynamicDecal* decal);
    void RemoveAt(size_t index);
    // Where one draw writes its vertices and what it reads of the terrain.
    struct Fill;
    // One visible decal of a draw: its grid rectangle and where its heights
    // were gathered.
    // The rectangle is the decal's kept one (drawRange; drawRangeValid false:
    // nothing to draw, no size or off the grid).
    struct Prepared {
        const DynamicDecal* decal = nullptr;
        size_t firstHeight = 0; // in m_gathered, unless the decal keeps its heights
    };
    // The draw runs in two passes: the rectangles of every visible decal and
    // the heights under them first (independent reads the processor can
    // overlap), then the vertex streams are written from those heights.
    // Brings the decal's kept rectangle (and heights) up to date.
    void PrepareDecal(DynamicDecal& decal, const Fill& fill) const;
    bool FillDecalGeometry(const Prepared& prepared, const Fill& fill, int32_t& vertexCount);

    Terrain& m_terrain;
    vx::VertexSet* m_vertexSet = nullptr; // owned
    vx::PrimSet* m_primSet = nullptr;     // owned
    std::vector<uint16_t> m_indices;      // kMaxIndices long; m_indexCount in use
    int32_t m_indexCount = 0;
    std::vector<DynamicDecal*> m_live; // from the pool, owned; in id order
    uint32_t m_maxPersistent = kMaxPersistent;
    uint32_t m_persistentCount = 0;
    std::vector<std::unique_ptr<DynamicDecalType>> m_types;
    int32_t m_drawnCount = 0;
    int32_t m_drawCalls = 0;
    bool m_cameraPass = true;
    int32_t m_lastId = 0;
    bool m_budgetReported = false;
    std::vector<DynamicDecal*> m_visible;
    std::vector<std::vector<DynamicDecal*>> m_typeLists; // the draw's visible decals by type, in id order
    uint32_t m_drawFrame = 0;
    std::vector<Prepared> m_prepared;
    // The grid the decals' kept rectangles were computed on; its version
    // moves on whenever the next draw finds it changed.
    std::unique_ptr<DecalGridFrame> m_lastGrid;
    uint32_t m_gridVersion = 1;
    std::vector<float> m_gathered;
    std::vector<Batch> m_batches;
};
