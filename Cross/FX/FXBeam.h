#pragma once
// The beam effect (style 2, "BEAM"): a textured ribbon from the effect's
// position along a direction for the effect's length scaled by "Length",
// turned to face the camera, optionally cut into segments that random noise
// displaces (lightning) and an arc bends.
//
// Properties: "Duration", "Loop", "Blending", "Texture", "Offset", "Length",
// "Noise", "Segments", "Texture_U_Offset", "Texture_U_Repeat", "Width",
// "Colour", "Arc", "LengthEpsilon", "WidthEpsilon", "WorldAlignAxis",
// "UseDepthTest", "SortOrder" (the render group), then the four common ones.
// Curves run over the beam's age as a fraction of "Duration".
//
// Drawing: every beam of a type goes through the type's FXBeamRenderer into
// one triangle strip of at most 2048 vertices, consecutive beams joined by
// degenerate triangles, drawn with one call per buffer fill.
#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXRenderedType.h"
#include "Cross/FX/FXUtil.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Util/Random.h"
#include "Engine/Util/StatGraph.h"
#include "math/MathPrim.h"

#include <memory>
#include <vector>

namespace FXBeam {
class Type;
class Obj;
} // namespace FXBeam

// What one beam hands its renderer.
struct FXBeamShape {
    MathPrim::Colour colour;
    float width = 1.0f;
    float length = 1.0f; // the beam's own length, before the object's
    float noise = 0.0f;  // already scaled by both lengths
    float segments = 1.0f;
    float uOffset = 0.0f;
    float uRepeat = 1.0f;
    Math::Vector3f arc{0.0f, 0.0f, 0.0f};
    Math::Vector3f offset{0.0f, 0.0f, 0.0f};
    Math::Vector3f axis{0.0f, 0.0f, 0.0f};
    uint32_t seed = 0;
};

// The strip builder of one beam type: texture, shader, a random generator
// reseeded per beam, and the vertex buffer the beams of a render pass fill.
class FXBeamRenderer {
public:
    static constexpr int kMaxVertices = 2048;
    static constexpr float kFullDetailDistance = 1000.0f;
    static constexpr const char* kChannel = "trisFXBeam";

    explicit FXBeamRenderer(FXBeam::Type& type);
    ~FXBeamRenderer();
    FXBeamRenderer(const FXBeamRenderer&) = delete;
    FXBeamRenderer& operator=(const FXBeamRenderer&) = delete;

    // The camera's world position from the model-view matrix; empties the
    // buffer.
    void Begin();
    void Draw(const FXManager::Object& object, const FXBeamShape& shape);
    // Draws what is buffered (nothing without a shader) and empties it.
    void Flush();
    void End() { Flush(); }
    // Submits the triangle count of every beam renderer when a beam was
    // drawn since the last submission; both counts start again at 0 (see
    // FXStyleDrawCounts).
    void SubmitStatistics() { Counts().Submit(); }

    const Math::Vector3f& GetCameraPosition() const { return m_camera; }
    int GetUsedVertices() const { return m_used; }
    // The beams and triangles of all beam types since the last submission.
    static int GetBeamCount() { return Counts().GetDrawnCount(); }
    static int GetTriangleCount() { return Counts().GetTriangleCount(); }

private:
    static FXStyleDrawCounts& Counts();
    // Appends one beam of n segments after the used vertices; answers the
    // vertices written (2n + 4 when joining a previous beam, else 2n + 3).
    int BuildBeamStrip(const MathPrim::Colour& colour, const Math::Vector3f& side, int n, const Math::Vector3f& start,
                       const Math::Vector3f& end, float u0, float ur, float noise, const Math::Vector3f& arc);
    void Subdivide(vx::ImmediateVertex* pairs, int first, int last, const Math::Vector3f& a, const Math::Vector3f& b,
                   float noise, float t, float step, float u0, float ur, const Math::Vector3f& arc,
                   const Math::Vector3f& side, uint32_t colour);

    FXBeam::Type& m_type;
    FXResource m_texture;
    vx::Shader* m_shader = nullptr;
    Random m_random{4};
    Math::Vector3f m_camera{0.0f, 0.0f, 0.0f};
    std::vector<vx::ImmediateVertex> m_buffer;
    int m_used = 0;
};

namespace FXBeam {

class Type final : public FXRenderedType<Type, FXBeamRenderer> {
public:
    Type();
    ~Type() override;

    int GetStyle() const override { return Style_Beam; }
    bool IsDrawn() const override { return true; }
    // "Duration", looping or not.
    float GetLifetime() const override { return duration; }
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument) override;
    void ListSubEffects(FXManager::SubEffectList& list) override { list.clear(); }
    void AppendSubEffectTypes(std::vector<FXManager::Type*>&) override {}
    void BuildProperties() override;

    float duration = 5.0f;
    bool loop = false;
    int32_t blending = FXBlend_Alpha;
    std::string texture = "texture.tga";
    FXTimeVectors offset;
    FXTimeFloats length;
    FXTimeFloats noise;
    FXTimeFloats segments;
    FXTimeFloats uOffset;
    FXTimeFloats uRepeat;
    FXTimeFloats width;
    FXTimeColours colour;
    FXTimeVectors arc;
    float lengthEpsilon = 0.0f;
    float widthEpsilon = 0.0f;
    Math::Vector3f worldAlignAxis{0.0f, 0.0f, 0.0f};
    bool useDepthTest = false;
};

class Obj final : public FXManager::Object {
public:
    Obj(Type* type, FXHandle own, FXHandle parent, int creationArgument);

    bool Update(float seconds) override;
    void Render(float fade) override;

    float GetAge() const { return m_age; }
    float GetLengthModifier() const { return m_lengthModifier; }
    float GetWidthModifier() const { return m_widthModifier; }
    float GetBeamLength() const { return m_length; }
    float GetBeamWidth() const { return m_width; }
    float GetSegments() const { return m_segments; }
    const MathPrim::Colour& GetColour() const { return m_colour; }

private:
    Type& BeamType() const { return *static_cast<Type*>(GetType()); }

    float m_age = 0.0f;
    float m_lengthModifier = 0.0f;
    float m_widthModifier = 0.0f;
    float m_length = 0.0f;
    float m_noise = 0.0f;
    float m_segments = 1.0f;
    float m_uOffset = 0.0f;
    float m_uRepeat = 1.0f;
    float m_width = 1.0f;
    MathPrim::Colour m_colour;
    Math::Vector3f m_arc{0.0f, 0.0f, 0.0f};
    Math::Vector3f m_offset{0.0f, 0.0f, 0.0f};
};

// The style factory the manager registers (FXManager::RegisterStyle).
std::unique_ptr<FXManager::Type> CreateType();

} // namespace FXBeam
