#pragma once
// The trail effect (style 3, "TRAIL"): a ribbon behind a moving effect. The
// object records where its head has been (a point every 0.1 s, the newest
// following the head), keeps the points of the last "Length" seconds and
// draws them as one textured strip from "ColourHead" to "ColourTail", turned
// to the camera ("Billboard") or along the object's side axis.
//
// Properties: "Length", "Width", "Blending", "Texture", "ColourHead",
// "ColourTail", "Billboard", "DeathRate" (kept in files, unused), "FadeOutTime"
// (a fraction of "Duration"), "Duration", "LengthEpsilon", "WidthEpsilon",
// "Offset", "OffsetInLocalSpace", then the four common ones.
#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXRenderedType.h"
#include "Cross/FX/FXUtil.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "math/MathPrim.h"

#include <memory>
#include <utility>
#include <vector>

namespace FXTrail {
class Type;
} // namespace FXTrail

struct FXTrailPoint {
    float time = 0.0f; // the trail's age when recorded
    Math::Vector3f position{0.0f, 0.0f, 0.0f};
    Math::Vector3f side{1.0f, 0.0f, 0.0f};
    Math::Vector3f direction{1.0f, 0.0f, 0.0f};
    float halfWidth = 0.5f;
    float fade = 0.0f;
};
using FXTrailPoints = std::vector<FXTrailPoint>;

// Draws the trails of one type queued during a render pass, each as one
// strip, all inside one batch.
class FXTrailRenderer {
public:
    static constexpr const char* kChannel = "trisFXTrail";
    static constexpr float kFullDetailDistance = 100.0f;

    explicit FXTrailRenderer(FXTrail::Type& type);
    ~FXTrailRenderer();
    FXTrailRenderer(const FXTrailRenderer&) = delete;
    FXTrailRenderer& operator=(const FXTrailRenderer&) = delete;

    void Begin();
    // The points are borrowed until End.
    void Queue(const FXTrailPoints& points, float length) { m_queue.emplace_back(&points, length); }
    void End();
    // What every trail renderer drew since the last submission goes to
    // the channel at once (see FXStyleDrawCounts).
    void SubmitStatistics() { Counts().Submit(); }

    // The trails and triangles of all trail types since the last
    // submission.
    static int GetTrailCount() { return Counts().GetDrawnCount(); }
    static int GetTriangleCount() { return Counts().GetTriangleCount(); }
    vx::Shader* GetShader() const { return m_shader; }

private:
    static FXStyleDrawCounts& Counts();
    void DrawTrail(const FXTrailPoints& points, float length);

    FXTrail::Type& m_type;
    FXResource m_texture;
    vx::Shader* m_shader = nullptr;
    Math::Vector3f m_forward{0.0f, 0.0f, 1.0f};
    Math::Vector3f m_camera{0.0f, 0.0f, 0.0f};
    std::vector<std::pair<const FXTrailPoints*, float>> m_queue;
    std::vector<vx::ImmediateVertex> m_vertices; // only grows
};

namespace FXTrail {

class Type final : public FXRenderedType<Type, FXTrailRenderer> {
public:
    Type() = default;
    ~Type() override;

    int GetStyle() const override { return Style_Trail; }
    bool IsDrawn() const override { return true; }
    float GetLifetime() const override { return 0.5f; }
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument) override;
    void ListSubEffects(FXManager::SubEffectList& list) override { list.clear(); }
    void AppendSubEffectTypes(std::vector<FXManager::Type*>&) override {}
    void BuildProperties() override;

    // Point lists of ended trails, kept for the next ones: trails are
    // started by every shot, and a list that keeps its room makes no heap
    // block once the game has seen as many trails at once.
    FXTrailPoints TakePoints();
    void ReturnPoints(FXTrailPoints&& points);

    float length = 1.0f;
    float width = 1.0f;
    int32_t blending = FXBlend_Alpha;
    std::string texture = "texture.tga";
    MathPrim::Colour colourHead = MathPrim::Colour::FromARGB(0xFF0000FFu);
    MathPrim::Colour colourTail = MathPrim::Colour::FromARGB(0xFFFF0000u);
    bool billboard = true;
    float deathRate = 1.0f;
    float fadeOutTime = 1.0f;
    float duration = 100.0f;
    float lengthEpsilon = 0.0f;
    float widthEpsilon = 0.0f;
    FXTimeVectors offset{{0.0f, {0.0f, 0.0f, 0.0f}}, {1.0f, {0.0f, 0.0f, 0.0f}}};
    bool offsetInLocalSpace = false;

private:
    std::vector<FXTrailPoints> m_sparePoints;
};

class Object final : public FXManager::Object {
public:
    Object(Type* type, FXHandle own, FXHandle parent, int creationArgument);
    ~Object() override;

    bool GetEndPoint(Math::Vector3f& out) const override
    {
        out = m_offset;
        return true;
    }
    bool Update(float seconds) override;
    void Render(float fade) override;

    float GetAge() const { return m_age; }
    float GetTrailLength() const { return m_length; }
    float GetTrailWidth() const { return m_width; }
    const FXTrailPoints& GetPoints() const { return m_points; }

private:
    Type& TrailType() const { return *static_cast<Type*>(GetType()); }
    Math::Vector3f Head() const;

    float m_age = 0.0f;
    float m_length = 1.0f;
    float m_width = 1.0f;
    Math::Vector3f m_previousHead{0.0f, 0.0f, 0.0f};
    Math::Vector3f m_direction{1.0f, 0.0f, 0.0f};
    Math::Vector3f m_offset{0.0f, 0.0f, 0.0f};
    FXTrailPoints m_points;
};

std::unique_ptr<FXManager::Type> CreateType();

} // namespace FXTrail
