#pragma once
// The ring effect (style 1, "RING"): the textured particle of the effect
// system. Each ring is a square of two triangles (or a mesh) whose radius,
// colour, offset and spin follow curves over its age as a fraction of
// "Duration"; a square either faces the camera ("Billboard") or lies in the
// plane of the X and Z rows of its own orientation. A ring may start one
// effect attached to itself when it is born ("BirthSpawn_Fx") and another
// where it dies ("Spawn_Fx"). Sprays and weather emitters emit rings when
// their particle type is one.
//
// Properties: "Radius", "Offset", "SpinX", "SpinY", "SpinZ", "Colour",
// "RadiusEpsilon", "RateEpsilon", "SpinEpsilonX/Y/Z", "SpinRandom",
// "Duration", "UseMesh", "UseDepthTest", "UseDepthSort", "Loop",
// "Billboard", "SelfIlluminated", "Blending", "Texture", "Mesh",
// "Spawn_Fx", "BirthSpawn_Fx", "SortOrder" (the render group),
// "DepthOffset", then the four common ones.
//
// Drawing: one FXRingRenderer per type, made by the first instance's
// precache. Quads go into the vertex buffer every ring type of a manager
// shares (FXRingBuffer, 1024 quads), drawn with one call per full buffer and
// once more at the type's EndRender; depth-sorted quads and meshes are
// collected during the pass and drawn at EndRender. Types render one after
// the other, so the shared buffer holds one type's quads at a time.
#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXUtil.h"
#include "Cross/FX/FXValue.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "math/MathPrim.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace FXRing {
class Type;
} // namespace FXRing
namespace FXWeather {
class Type;
} // namespace FXWeather
namespace vx {
class Shader;
}

// The quad vertex buffer the ring types of one manager share: 6144 vertices
// in the immediate format, texture coordinates of every quad set once.
class FXRingBuffer {
public:
    static constexpr int kQuads = 1024;
    static constexpr int kVertices = 6 * kQuads;

    FXRingBuffer();
    vx::ImmediateVertex* Data() { return m_vertices.data(); }

private:
    std::vector<vx::ImmediateVertex> m_vertices;
};

class FXRingRenderer {
public:
    explicit FXRingRenderer(FXRing::Type& type);
    ~FXRingRenderer();
    FXRingRenderer(const FXRingRenderer&) = delete;
    FXRingRenderer& operator=(const FXRingRenderer&) = delete;

    // Reads the camera from the model-view matrix and the fog record from
    // the device; empties the sort list.
    void Begin();
    // One ring: colour already faded, radius, spin angles (radians) and
    // offset (before the object's length); weather: the weather type of the
    // ring's parent object (it is drawn again at each ghost offset), or null.
    void Draw(const FXManager::Object& object, MathPrim::Colour colour, float radius, const Math::Vector3f& spins,
              const Math::Vector3f& offset, const FXWeather::Type* weather);
    // Draws what the pass collected; the four values go to the meshes.
    void End(const CameraDesc& camera, Texture* sceneObject, float a, float b);

    float GetMeshRadius() const { return m_meshRadius; }
    vx::Shader* GetShader() const { return m_shader; }
    int GetBufferedVertices() const { return m_used; }

private:
    struct Entry {
        Math::Matrix43f m;
        MathPrim::Colour colour;
    };
    void Place(const Math::Matrix43f& m, MathPrim::Colour colour);
    void AppendQuad(const Math::Matrix43f& m, MathPrim::Colour colour);
    void Flush();

    FXRing::Type& m_type;
    FXResource m_mesh;
    FXResource m_texture;
    vx::Shader* m_shader = nullptr;
    float m_meshRadius = 1.0f;
    vx::FogDesc m_fog;
    std::array<Math::Vector3f, 3> m_basis{}; // camera up, forward, right
    Math::Vector3f m_camera{0.0f, 0.0f, 0.0f};
    Math::Vector3f m_forward{0.0f, 0.0f, 1.0f};
    std::vector<Entry> m_sortList;
    std::vector<std::pair<uint32_t, float>> m_order; // sort scratch: entry, distance
    bool m_depthSort = false;
    FXRingBuffer* m_buffer = nullptr;    // the manager's, or m_own
    std::unique_ptr<FXRingBuffer> m_own; // a type outside a manager
    int m_used = 0;
};

namespace FXRing {

class Type final : public FXManager::Type {
public:
    Type();
    ~Type() override;

    int GetStyle() const override { return Style_Ring; }
    bool IsDrawn() const override { return true; }
    // FLT_MAX when looping; else the longest of the duration, the duration
    // plus the death spawn's life and the birth spawn's life.
    float GetLifetime() const override;
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument) override;
    void Precache(const char* context) override;
    void ReleaseResources() override;
    void BeginRender() override;
    void EndRender(const CameraDesc& camera, Texture* sceneObject, float a, float b) override;
    void ListSubEffects(FXManager::SubEffectList& list) override;
    void AppendSubEffectTypes(std::vector<FXManager::Type*>& out) override;
    int AddInstance() override;
    void BuildProperties() override;

    FXRingRenderer* GetRenderer() const { return m_renderer.get(); }
    FXManager::Type* GetSpawnType() const { return m_spawn.get(); }
    FXManager::Type* GetBirthSpawnType() const { return m_birthSpawn.get(); }
    // Tools and tests: sub-effect types made elsewhere, owned from now on.
    void SetSpawnType(std::unique_ptr<FXManager::Type> spawn);
    void SetBirthSpawnType(std::unique_ptr<FXManager::Type> spawn);

    FXTimeFloats radius;
    FXTimeVectors offset;
    FXTimeFloats spinX;
    FXTimeFloats spinY;
    FXTimeFloats spinZ;
    FXTimeColours colour;
    float radiusEpsilon = 0.0f;
    float rateEpsilon = 0.0f;
    float spinEpsilonX = 0.0f;
    float spinEpsilonY = 0.0f;
    float spinEpsilonZ = 0.0f;
    bool spinRandom = false;
    float duration = 5.0f;
    bool useMesh = false;
    bool useDepthTest = false;
    bool useDepthSort = false;
    bool loop = false;
    bool billboard = false;
    bool selfIlluminated = false;
    int32_t blending = 0;
    std::string texture = "texture.tga";
    std::string mesh = "model.sgm";
    float depthOffset = 0.0f;

private:
    friend class Obj;
    // What AddInstance does, inline in this file (a ring's constructor
    // counts its object through it).
    inline int CountInstance();

    std::unique_ptr<FXRingRenderer> m_renderer;
    std::unique_ptr<FXManager::Type> m_spawn;
    std::unique_ptr<FXManager::Type> m_birthSpawn;
};

class Obj final : public FXManager::Object {
public:
    Obj(Type* type, FXHandle own, FXHandle parent, int creationArgument);
    ~Obj() override;

    // The current offset, before the object's length.
    bool GetEndPoint(Math::Vector3f& out) const override
    {
        out = m_offset;
        return true;
    }
    bool Update(float seconds) override;
    void Render(float fade) override;

    float GetAge() const { return m_age; }
    float GetRadius() const { return m_radius; }
    float GetRateFactor() const { return m_rateFactor; }
    const Math::Vector3f& GetSpins() const { return m_spins; }
    const Math::Vector3f& GetOffset() const { return m_offset; }
    MathPrim::Colour GetColour() const { return m_colour; }

private:
    // The manager's start path constructs through this one, inline in the
    // type's CreateObject; the public constructor runs the same.
    friend class Type;
    friend class ::FXManager; // Construct
    struct Starting {};
    Obj(Type* type, FXHandle own, FXHandle parent, Starting);

    Type& RingType() const { return *static_cast<Type*>(GetType()); }
    void Spawn(FXManager::Type* type, const FXManager::Dynamics* dynamics, float preAdvance);

    float m_age = 0.0f;
    bool m_born = false; // the birth spawn has run
    Math::Vector3f m_spins{0.0f, 0.0f, 0.0f};
    MathPrim::Colour m_colour;
    float m_radius = 1.0f;
    Math::Vector3f m_offset{0.0f, 0.0f, 0.0f};
    float m_radiusFactor = 1.0f;
    float m_rateFactor = 1.0f;
    Math::Vector3f m_spinFactors{1.0f, 1.0f, 1.0f};
    // The weather type of the parent object, found once: a ring's parent
    // lives as long as it does and keeps its type.
    const FXWeather::Type* m_weather = nullptr;
};

// The style factory the manager registers (FXManager::RegisterStyle).
std::unique_ptr<FXManager::Type> CreateType();

} // namespace FXRing
