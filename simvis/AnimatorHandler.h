#pragma once
// The pass that draws the entities' animators (name "AnimatorHandler",
// order 1.1), and the unit-occlusion switches: with occlusion active, units
// hidden behind buildings are drawn as flat silhouettes so they stay
// visible.
//
// Two program-wide switches decide whether occlusion is active; both start
// on:
// - the occlusion option: the user's setting "unit_occlusion", applied by
//   the game's start-up step "Sim-Vis Handlers" (through the handler it
//   finds by name, SetUnitOcclusion) and by the options screen;
// - occlusion shown: switched off while the game screen hides its interface
//   for a cinematic view or takes a super-screenshot.
//
// Update, per frame: every animator of the render list gets its level of
// detail from its squared distance to the camera (render mode 1, the
// high-detail mesh, inside its mesh LOD distance, the cinematic one while a
// mission event runs; overlay mode 1 from its skinning LOD distance on;
// the options "forcehighpoly" and "forcelowpoly" fix the mesh), and goes
// to the occludee list (flag Flag_Occludee) or the ordinary list. With
// occlusion active, the boxes of visible occluders are written into the
// occlusion map, and the visible, not wholly transparent occludees that
// the map hides make the occluded list.
//
// Render, while enabled: the ordinary list; then, with occlusion active,
// the occluded animators as flat silhouettes in the colour of their owner's
// relation to the local player (depth test 5, no depth write, every
// material answered by the silhouette shader); then the occludee list, so
// the visible parts of the occludees cover their silhouettes. Each drawn
// animator selects its team-colour variant; a tinted or translucent one is
// drawn through a material hook that changes each material once just
// before it is applied and puts it back right after the animator is drawn
// (materials are shared between entities). An animator of this frame's
// lists that left the render list before Render (its entity went) is not
// drawn.
//
// The world view of the in-game screen makes the handler, gives it the
// game's player relations and adds it to SimVis. Main thread only.
#include "math/MathPrim.h"
#include "simvis/SimVisHandler.h"

#include <cstdint>
#include <vector>

class DebugRenderProxy;
class ShaderImp;
class SimVisAnimator;
class SimVisPlayerRelations;
struct CameraDesc;
namespace vx {
class Shader;
struct ShaderNode;
} // namespace vx

// The coarse screen-space depth map of the occluders: 128 x 64 cells, one
// non-negative float depth each (0 near, 1 far), compared as 32-bit
// integers, which orders non-negative floats. A cleared cell holds the
// bytes 0x7F (a very large depth).
class OcclusionMap {
public:
    static constexpr int32_t kWidth = 128;
    static constexpr int32_t kHeight = 64;
    static constexpr uint32_t kClearCell = 0x7F7F7F7Fu;

    OcclusionMap() : m_cells(size_t(kWidth) * kHeight, kClearCell) {}

    void Clear();
    // Lowers every cell the box covers on screen to the box's depth.
    void Write(const MathPrim::OBBf& box, const CameraDesc& camera);
    // True as soon as a cell the box covers is nearer than the box.
    bool IsHidden(const MathPrim::OBBf& box, const CameraDesc& camera) const;

    uint32_t GetCell(int32_t column, int32_t row) const { return m_cells[size_t(row) * kWidth + size_t(column)]; }
    float GetDepth(int32_t column, int32_t row) const;

    // The corners of the box's outline seen from the eye (OBBf::GetCorners
    // numbers), 0, 4 or 6 of them; 0 when the eye is inside the box (or in
    // no region with an outline).
    static int32_t OutlineCorners(const MathPrim::OBBf& box, const Math::Vector3f& eye, const int8_t*& corners);

private:
    // Calls cell(span row, first column, last column) for each covered row
    // of the map, clamped, until it answers true; answers whether it did.
    template <typename SpanOperation>
    static bool ScanBox(const MathPrim::OBBf& box, const CameraDesc& camera, uint32_t& depthBits, SpanOperation&& span);

    std::vector<uint32_t> m_cells;
};

class AnimatorHandler final : public SimVisHandler {
public:
    static constexpr const char* kName = "AnimatorHandler";
    static constexpr float kOrder = 1.1f;
    // Depth tests of the silhouettes: behind what is drawn, or always
    // (depth debug).
    static constexpr int32_t kSilhouetteDepthFunc = 5;
    static constexpr int32_t kSilhouetteDebugDepthFunc = 7;

    // Reads the options "forcehighpoly" and "forcelowpoly" and makes the
    // silhouette shader (when a device is open; else on first use).
    AnimatorHandler();
    ~AnimatorHandler() override;

    void Update(const SimVisFrameContext& context) override;
    void Render(const SimVisFrameContext& context) override;
    // Models drawn by the last Render (silhouettes not counted).
    uint32_t GetDrawnCount() const { return m_drawnCount; }
    uint32_t GetSilhouetteCount() const { return m_silhouetteCount; }

    // The render mode for a squared distance and squared mesh LOD
    // distance: 1 (high detail) when forced high, or unless forced low,
    // inside the LOD distance; else 0.
    static int32_t ChooseRenderMode(bool forceHigh, bool forceLow, float meshLodSq, float distanceSq);
    // 1 from the skinning LOD distance on.
    static int32_t ChooseOverlayMode(float skinningLodSq, float distanceSq);
    // trunc(opacity x 255.99), held to 0..255.
    static uint32_t OpacityAlpha(float opacity);

    // The game's player relations (not owned; outlive the handler; null:
    // nobody is related, no team-colour variant, white silhouettes).
    void SetPlayerRelations(const SimVisPlayerRelations* relations) { m_relations = relations; }

    static void SetOcclusionOption(bool on);
    static bool GetOcclusionOption();
    static void SetOcclusionShown(bool shown);
    static bool IsOcclusionShown();
    // Both switches on.
    static bool IsOcclusionActive();

    // The occlusion option, reached through the handler found by name.
    void SetUnitOcclusion(bool on) { SetOcclusionOption(on); }
    bool GetUnitOcclusion() const { return GetOcclusionOption(); }

    // The display of the debug texts of the animator under the cursor.
    static constexpr const char* kDebugDisplay = "AnimatorHandler::DebugRenderDrawFrame";
    // Bytes blue, green, red, alpha 255, 200, 200, 255.
    static constexpr uint32_t kDistanceTextColour = 0xFFC8C8FFu;
    // Where the debug texts go (not owned; null: none are drawn).
    void SetDebugRender(DebugRenderProxy* proxy) { m_debugRender = proxy; }
    // "Distance: %4.3f" from the camera at the animator's render position,
    // always in front.
    void DrawDistanceToCamera(const CameraDesc& camera, const SimVisAnimator& animator);

    // Debug switches of the script library.
    void SetDepthDebug(bool on) { m_depthDebug = on; }
    bool GetDepthDebug() const { return m_depthDebug; }
    void SetDrawAnimatorState(bool on) { m_drawAnimatorState = on; }
    bool GetDrawAnimatorState() const { return m_drawAnimatorState; }
    void SetDrawDistance(bool on) { m_drawDistance = on; }
    bool GetDrawDistance() const { return m_drawDistance; }
    void SetForceDetail(bool high, bool low)
    {
        m_forceHigh = high;
        m_forceLow = low && !high;
    }
    bool IsForcedHigh() const { return m_forceHigh; }
    bool IsForcedLow() const { return m_forceLow; }

    // This frame's lists (from Update).
    const std::vector<SimVisAnimator*>& GetOrdinaryList() const { return m_ordinary; }
    const std::vector<SimVisAnimator*>& GetOccludeeList() const { return m_occludees; }
    const std::vector<SimVisAnimator*>& GetOccludedList() const { return m_occluded; }
    const OcclusionMap& GetOcclusionMap() const { return m_map; }
    vx::Shader* GetSilhouetteShader() const { return m_silhouetteShader; }

    // The material state a hook saves before it changes a material.
    struct ShaderStateRecord {
        ShaderImp* shader = nullptr;
        int32_t mode0 = 0;
        uint32_t colour0 = 0;
        int32_t mode1 = 0;
        uint32_t colour1 = 0;
        int32_t blendSource = 1;
        int32_t blendDestination = 0;
    };

    // The material hooks (ShaderImp::SetApplyHook), installed by the pass
    // around one animator's draw.
    static vx::Shader* TranslucentHook(ShaderImp& shader);
    static vx::Shader* TintHook(ShaderImp& shader);

private:
    void DrawAnimatorList(const SimVisFrameContext& context, const std::vector<SimVisAnimator*>& list);
    void DrawSilhouettes(const SimVisFrameContext& context);
    void DrawAnimator(const SimVisFrameContext& context, SimVisAnimator& animator);
    bool IsRelated(const SimVisAnimator& animator, const Player* viewer) const;
    bool MakeSilhouetteShader();
    // Drops the animators that left the render list since Update.
    void KeepListed(const SimVisFrameContext& context);

    std::vector<SimVisAnimator*> m_ordinary;
    std::vector<SimVisAnimator*> m_occluded;
    std::vector<SimVisAnimator*> m_occludees;
    OcclusionMap m_map;
    vx::Shader* m_silhouetteShader = nullptr; // owned; Release
    vx::ShaderNode* m_silhouetteColour = nullptr;
    const SimVisPlayerRelations* m_relations = nullptr;
    DebugRenderProxy* m_debugRender = nullptr;
    bool m_depthDebug = false;
    bool m_drawAnimatorState = false;
    bool m_drawDistance = false;
    bool m_forceHigh = false;
    bool m_forceLow = false;
    uint32_t m_drawnCount = 0;
    uint32_t m_silhouetteCount = 0;
};
