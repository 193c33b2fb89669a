#pragma once
// Entity shadows: blob shadows laid on the terrain under entities and
// shadow maps drawn from the sun. One manager exists while a game runs: the
// game's rendering start-up step makes it (Create) with the two techniques
// switched on or off from the user's settings, and its unload deletes it
// (Destroy); Instance is null outside that span.
//
// Kinds: 1 a blob (a round dark decal of the terrain's dynamic decals under
// the entity), 2 a directional blob (the decal turned to the entity's
// heading), 3 a shadow map: the model drawn from the light into one tile of
// a shared render target (4 x 4 tiles of target size a side), projected
// onto the terrain cells its shadow covers (the receiver, at most 1024
// cells: a larger projection is clipped around its centre). Each animator
// whose blueprint asks for a shadow makes one at construction and destroys
// it with itself. A blob's decal is made at the first update that has a
// terrain (the animator may be made before its terrain is known).
//
// Ground mapping of a shadow map: with the light's horizontal part
// (Lx, Lz) of length n, u = (Lz, -|Lx|) / n, v = (-|Lx|, -Lz) / n; the
// texture coordinates of a receiver point p are
//   tile centre + (p - box centre) x inverse([u * dz * k; v * dx * k'])
// where dx, dz are the projected box's sizes and k = 4 (2 / w + 1) for an
// atlas w texels wide. A light straight down takes (0, 1) as its
// horizontal part and a box without x or z extent one of 1 / 1024, so the
// mapping always has an inverse. Main thread only.
#include "math/Vector3f.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DynamicDecal;
class DynamicDecals;
class SimVisAnimator;
class Terrain;
class Texture;
struct SimVisFrameContext;
namespace vx {
class PrimSet;
class Shader;
class VertexSet;
struct ShaderNode;
} // namespace vx

// One shadow of one animator (from the pool "ShadowEntityInfoMem").
struct ShadowRecord {
    enum Kind : int32_t { Kind_Blob = 1, Kind_DirectionalBlob = 2, Kind_Map = 3 };

    int32_t kind = Kind_Blob;
    SimVisAnimator* animator = nullptr; // not owned
    bool visible = false;               // the animator was in view at the last update
    bool needsUpdate = true;
    bool forceBoxUpdate = false;
    // Blob kinds.
    std::string texture;
    int32_t decalTexture = -1;
    float scale = 0.0f;
    DynamicDecal* decal = nullptr;       // of the store below
    DynamicDecals* decalStore = nullptr; // where the decal lives
    // Shadow map.
    int32_t slotId = -1;
    int32_t targetId = -1;
    vx::VertexSet* vertexSet = nullptr; // owned (Release)
    vx::PrimSet* primSet = nullptr;     // owned (Release)
    vx::Shader* shader = nullptr;       // owned (Release)
    vx::ShaderNode* atlasNode = nullptr;
    vx::ShaderNode* maskNode = nullptr;
    int32_t drawCount = 0; // receiver vertices filled
    // Where the manager's list holds the record, so that it goes in
    // constant time.
    size_t listIndex = 0;
};

// The receiver of a shadow map: terrain cells [firstColumn, lastColumn] x
// [firstRow, lastRow], both inclusive.
struct ShadowReceiverRange {
    int32_t firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;
    int32_t GetCellCount() const
    {
        return lastColumn < firstColumn || lastRow < firstRow
                   ? 0
                   : (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1);
    }
};

class EntityShadowManager {
public:
    static constexpr int32_t kTilesPerTarget = 16;
    static constexpr int32_t kReceiverVertices = 6144;
    static constexpr int32_t kMaxReceiverCells = kReceiverVertices / 6;
    static constexpr uint32_t kReceiverFormat = 33; // position, one texture-coordinate pair
    static constexpr float kDefaultScale = 0.027f;

    // Makes the global manager. False (trace line) when one exists already;
    // that one is kept.
    static bool Create(bool blobsEnabled, bool mapsEnabled);
    // Deletes the global manager; nothing when there is none.
    static void Destroy();
    static EntityShadowManager* Instance();

    ~EntityShadowManager();
    EntityShadowManager(const EntityShadowManager&) = delete;
    EntityShadowManager& operator=(const EntityShadowManager&) = delete;

    // The animator's shadow of the kind (null: none). Kind 3 without maps
    // becomes a blob; blobs need blobs enabled; a map needs a shadow
    // strength above 0 and a render target tile.
    ShadowRecord* CreateShadow(int32_t kind, SimVisAnimator* animator, const char* texture, float scale,
                               bool forceBoxUpdate);
    // Null, or a record the manager does not hold, does nothing. The last
    // record of the list takes the place of the one that goes, and the
    // record's animator forgets it (also when the manager goes and takes
    // its records with it), so no animator keeps a record that is gone. A
    // record must not be passed again once it went.
    void DestroyShadow(ShadowRecord* shadow);
    // A blob's decal fades out over the time and is forgotten; maps do not
    // fade.
    void FadeShadow(ShadowRecord* shadow, float seconds);

    // The shadow pass of a frame (ShadowHandler): the shadows of the
    // animators in view are brought up to date, then drawn, each kind only
    // while the pass asks for it.
    void Update(const SimVisFrameContext& context, bool drawMaps, bool drawBlobs);
    void Render(const SimVisFrameContext& context, bool drawMaps, bool drawBlobs);

    // Saves every render target as "SCREEN:smap_<prefix>_<n>.tga" (or
    // "SCREEN:smap_<n>.tga" without a prefix); a debugging aid.
    void DumpShadowMaps(const char* prefix);

    // Whether blob (and directional blob) shadows and shadow maps may be
    // made.
    bool AreBlobsEnabled() const { return m_blobsEnabled; }
    bool AreMapsEnabled() const { return m_mapsEnabled; }
    // Width and height of the next shadow-map render target: 256, or 1
    // without shadow maps; halved while the device refuses a size.
    uint32_t GetTargetSize() const { return m_targetSize; }
    // The scenario's shadow strength (255 at creation); 0 stops new shadow
    // maps.
    void SetShadowStrength(uint8_t strength) { m_shadowStrength = strength; }
    uint8_t GetShadowStrength() const { return m_shadowStrength; }
    // The shadow-caster shader (texture node and colour node under an
    // operation node), as the last caster's last material set it up.
    vx::Shader* GetCasterShader() const { return m_casterShader; }

    const std::vector<ShadowRecord*>& GetShadows() const { return m_shadows; }
    const std::vector<ShadowRecord*>& GetVisibleMaps() const { return m_visibleMaps; }
    size_t GetTargetCount() const { return m_targets.size(); }
    // The render target's texture of the id (null: none).
    const Texture* GetTargetTexture(int32_t targetId) const;
    // Tile index of a shadow map's slot (-1: none).
    int32_t GetTileIndex(const ShadowRecord& shadow) const;

    // Texture coordinate of tile i's centre.
    static void TileCentre(int32_t tile, float out[2]);
    // The receiver cells from the cell under the projected box's minimum to
    // the one under its maximum, clipped around their middle to at most
    // kMaxReceiverCells cells.
    static ShadowReceiverRange ClipReceiver(int32_t firstColumn, int32_t lastColumn, int32_t firstRow, int32_t lastRow);
    // The ground mapping (see the top); out is the 2 x 2 inverse, row
    // major. Always finite.
    static void GroundMapping(const Math::Vector3f& light, float minX, float maxX, float minZ, float maxZ,
                              float atlasWidth, float atlasHeight, float out[4]);

private:
    struct Slot {
        bool used = false;
        int32_t targetId = -1;
        int32_t tile = 0;
    };
    struct Target {
        int32_t slots[kTilesPerTarget] = {};
        std::unique_ptr<Texture> texture;
    };

    EntityShadowManager(bool blobsEnabled, bool mapsEnabled);
    // The id of a new render target, -1 when the device makes none of any
    // size.
    int32_t CreateShadowMapTarget();
    void ReleaseEmptyTargets();
    void ReleaseMapResources(ShadowRecord& shadow);
    void MakeMasks();
    void UpdateShadow(ShadowRecord& shadow, const SimVisFrameContext& context, Terrain* terrain,
                      const Math::Vector3f& position, const Math::Vector3f& forward, const Math::Vector3f& light,
                      float groundHeight);
    void UpdateBlob(ShadowRecord& shadow, const SimVisFrameContext& context, Terrain* terrain,
                    const Math::Vector3f& position, const Math::Vector3f& forward, const Math::Vector3f& light,
                    float groundHeight);
    void UpdateMap(ShadowRecord& shadow, Terrain& terrain, const Math::Vector3f& light);
    void DrawCaster(ShadowRecord& shadow, const SimVisFrameContext& context, const Math::Vector3f& light,
                    int32_t& currentTarget);

    bool m_blobsEnabled;
    bool m_mapsEnabled;
    bool m_drawMaps = true;
    bool m_drawBlobs = true;
    std::vector<ShadowRecord*> m_shadows; // from the pool, owned
    std::map<int32_t, Slot> m_slots;      // ordered: the tile search is the same on every run
    int32_t m_slotCounter = 0;
    std::map<int32_t, Target> m_targets;
    int32_t m_targetCounter = 0;
    std::vector<ShadowRecord*> m_visibleMaps;
    std::unique_ptr<Texture> m_masks[kTilesPerTarget];
    uint32_t m_targetSize;
    uint8_t m_shadowStrength = 255;
    bool m_lockFailureLogged = false;
    vx::Shader* m_casterShader = nullptr; // owned (Release)
    vx::ShaderNode* m_casterTexture = nullptr;
    vx::ShaderNode* m_casterColour = nullptr;
    vx::ShaderNode* m_casterOperation = nullptr;
};
