/*
 * Ages, spins and draws ring particles as textured squares or meshes. Counting an instance makes
 * the type's renderer on demand; after that, Update advances a ring's age, reads the curves at
 * that fraction of its life and sets its radii. Within a render pass the renderer's Begin must
 * come first, because Draw builds on the camera and fog it reads. Draw then either writes quads
 * straight into the vertex buffer or collects entries, and End draws what is left and empties
 * both. Rings reach their sub-effects through the manager, by handle.
 */
#include "Cross/FX/FXRing.h"

#include "Cross/FX/FXCurve.h"
#include "Cross/FX/FXDynamics.h"
#include "Cross/FX/FXProp.h"
#include "Cross/FX/FXRenderedType.h"
#include "Cross/FX/FXSpray.h"
#include "Cross/FX/FXWeather.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Util/BoundVolume.h"
#include "Engine/Util/Inventory.h"
#include "math/CameraDesc.h"
#include "math/MathFunc.h"
#include "math/Matrix44f.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <optional>

namespace {

constexpr float kRingTwoPi = 6.28318530718f;
// Radians in one degree, about 0.01745; every angle kept in a ring is in radians.
constexpr float kRingDegrees = kRingTwoPi / 360.0f;
// Spin curves are in tens of degrees a second.
constexpr float kRingSpinUnit = 10.0f * kRingDegrees;
// The device control that brackets each effect mesh draw.
constexpr int32_t kRingMeshControl = 13;
// A cull radius so large that the ring's own position hardly decides whether it is culled, because
// its ghost copies are drawn away from that position.
constexpr float kRingWeatherCull = 1000000.0f;

// The six corners of a quad in the order the vertices are written.
constexpr float kRingQuadUV[6][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f},
                                     {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};

// Looks the parent up by handle through the manager, so a type outside a manager gives null, as
// does a handle the manager cannot resolve.
const FXManager::Object* RingParentObject(const FXManager::Object& object)
{
    const FXManager* manager = object.GetType()->GetManager();
    return manager ? manager->GetObject(object.GetParentHandle()) : nullptr;
}

// The weather type of the ring's parent object; null when the parent is
// not a weather emitter.
const FXWeather::Type* RingWeatherParent(const FXManager::Object& object)
{
    const FXManager::Object* parent = RingParentObject(object);
    // The style is compared before the cast: the object only exposes the base type, and the
    // downcast is valid for a weather type alone.
    if (!parent || parent->GetType()->GetStyle() != FXManager::Type::Style_Weather) return nullptr;
    return static_cast<const FXWeather::Type*>(parent->GetType());
}

// Whether the ring is the particle of a spray whose particles ride along
// with it (local dynamics): its spins turn it in its own frame first.
bool RingOfLocalSpray(const FXManager::Type& type)
{
    // Follows the parent link between types, set when a type is owned as a sub-effect, and not the
    // parent handle of an object as RingParentObject does.
    const FXManager::Type* parent = type.GetParent();
    if (!parent || parent->GetStyle() != FXManager::Type::Style_Spray) return false;
    return static_cast<const FXSpray::Type*>(parent)->dynamics == FXDyn_Local;
}

// The rows of a.Multiply(b) that turn (the translation row is the
// caller's), with the same sums in the same order: inline, where the
// general product is a call that also works out a translation and copies
// (always: left to itself the compiler calls it, twice a ring).
[[gnu::always_inline]] inline void MultiplyRingBasis(float (&a)[3][3], const float (&b)[3][3])
{
    // The product is built aside because a is both an input and the result: writing into it
    // directly would spoil rows still to be read.
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = r[i][j];
}

// Vector3f::TransformPoint with the same sums in the same order, inline:
// a ring's centre every draw.
Math::Vector3f RingPoint(const Math::Vector3f& p, const Math::Matrix43f& m)
{
    // Points are row vectors here: rows 0 to 2 of the matrix are the turned axes and row 3 is the
    // translation, added last.
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Truncates instead of rounding: 255 at a factor of 0.5 is 127.5 and gives 127. The product has to
// stay within 0 to 255, since converting a float outside the range of the byte is undefined.
uint8_t ScaleRingByte(uint8_t value, float factor)
{
    return static_cast<uint8_t>(static_cast<float>(value) * factor);
}

} // namespace

// ---- shared buffer -----------------------------------------------------------------

FXRingBuffer::FXRingBuffer() : m_vertices(kVertices)
{
    // Texture coordinates depend only on the place within a quad, so they are written once and
    // AppendQuad fills in just position and colour. Vertex 7 is the second corner of the second
    // quad (7 % 6 = 1) and gets (1, 1). This holds as long as quads start at multiples of six.
    for (int i = 0; i < kVertices; ++i) {
        m_vertices[static_cast<size_t>(i)].u = kRingQuadUV[i % 6][0];
        m_vertices[static_cast<size_t>(i)].v = kRingQuadUV[i % 6][1];
    }
}

// ---- renderer ----------------------------------------------------------------------

FXRingRenderer::FXRingRenderer(FXRing::Type& type) : m_type(type), m_depthSort(type.useDepthSort)
{
    // The model or the texture and shader, like the depth sort choice, are taken when the renderer
    // is made, so changing those properties later has no effect until it is made again. Flags such
    // as useMesh and useDepthTest are read from the type at each draw.
    if (FXManager* manager = type.GetManager()) {
        m_buffer = &manager->GetRingBuffer();
    } else {
        m_own = std::make_unique<FXRingBuffer>();
        m_buffer = m_own.get();
    }
    if (type.useMesh) {
        FXLoadModel(type.mesh.c_str(), m_mesh);
        const RenderModel* model = m_mesh ? m_mesh.Get()->GetDataAs<RenderModel>() : nullptr;
        if (model) {
            const BoundVolume& bounds = model->GetBoundVolume();
            // The half diagonal of the model's box: extents of 3, 4 and 12 give 13. Ring updates
            // multiply their radius by it to get a bounding radius; it stays 1 for quads and when
            // no model was loaded.
            const Math::Vector3f half{bounds.boxExtents[0], bounds.boxExtents[1], bounds.boxExtents[2]};
            m_meshRadius = half.Length();
        }
    } else {
        FXMakeTextureShader(type.texture.c_str(), type.blending, false, m_texture, m_shader);
    }
}

FXRingRenderer::~FXRingRenderer()
{
    // Null for a mesh type, which never asks for a shader.
    if (m_shader) m_shader->Release();
}

void FXRingRenderer::Begin()
{
    Math::Matrix44f m;
    vxGetMatrix(1, &m.m[0][0]);
    // The columns of the model-view matrix are the camera's axes in world space. They are stored
    // as up, forward, right because a quad is spanned by rows 0 and 2 of its matrix: with this
    // order a billboard lies in the up-right plane and row 1 is its normal.
    m_basis[0] = {m.m[0][1], m.m[1][1], m.m[2][1]};
    m_basis[1] = {m.m[0][2], m.m[1][2], m.m[2][2]};
    m_basis[2] = {m.m[0][0], m.m[1][0], m.m[2][0]};
    m_camera = FXCameraPosition(m);
    m_forward = m_basis[1].Normalised();
    m_sortList.clear();
    vxGetFog(&m_fog);
}

// Meshes and depth-sorted quads wait for End; other quads go to the buffer at once, in the order
// they are drawn.
[[gnu::always_inline]] inline void FXRingRenderer::Place(const Math::Matrix43f& m, MathPrim::Colour colour)
{
    if (m_depthSort || m_type.useMesh)
        m_sortList.push_back({m, colour});
    else
        AppendQuad(m, colour);
}

[[gnu::always_inline]] inline void FXRingRenderer::AppendQuad(const Math::Matrix43f& m, MathPrim::Colour colour)
{
    // Checking for a completely full buffer is enough: m_used grows by six and the capacity is a
    // multiple of six, so there is room either for a whole quad or for none.
    if (m_used >= FXRingBuffer::kVertices) Flush();
    // The depth offset moves the centre along the line from the camera: at distance 10, an offset
    // of -2 brings it to 8. The fog below is worked out from the moved centre.
    Math::Vector3f c = m.GetTranslation();
    // A zero offset leaves the centre alone, even on the camera itself.
    if (m_type.depthOffset != 0.0f) c = c + (c - m_camera).Normalised() * m_type.depthOffset;
    // A start that is not below the end means no fog, which also keeps the division away from
    // zero. With fog from 100 to 300, a centre at 150 gives f = 0.25, and an alpha of 200 becomes
    // 150. The whole quad gets one fog value, taken at its centre.
    if (m_fog.start < m_fog.end) {
        const float f = std::clamp(((c - m_camera).Length() - m_fog.start) / (m_fog.end - m_fog.start), 0.0f, 1.0f);
        colour.a = ScaleRingByte(colour.a, 1.0f - f);
    }
    // Both rows have the ring's size as their length, so they are half sides: a size of 2 gives a
    // square of 4 by 4. The corner order has to match kRingQuadUV: u grows along z and v falls
    // along x, which puts the top of the texture at the up side of an unspun billboard.
    const Math::Vector3f x = m.Row(0);
    const Math::Vector3f z = m.Row(2);
    const Math::Vector3f corners[6] = {c - x - z, c - x + z, c + x - z, c + x - z, c - x + z, c + x + z};
    const uint32_t argb = colour.ToARGB();
    vx::ImmediateVertex* out = m_buffer->Data() + m_used;
    for (int i = 0; i < 6; ++i) {
        out[i].x = corners[i].x;
        out[i].y = corners[i].y;
        out[i].z = corners[i].z;
        out[i].diffuse = argb;
    }
    m_used += 6;
}

void FXRingRenderer::Draw(const FXManager::Object& object, MathPrim::Colour colour, float radius,
                          const Math::Vector3f& spins, const Math::Vector3f& offset, const FXWeather::Type* weather)
{
    const float size = object.GetScale() * radius;
    // Written as a negated comparison so that a NaN size is dropped along with zero and negative
    // ones.
    if (!(size > 0.0f)) return;
    const Math::Matrix43f& transform = object.GetTransform();
    // The offset is in the object's own frame: it is stretched by the length, then turned and
    // moved by the transform. This applies to billboards too, although their square ignores the
    // object's orientation.
    const Math::Vector3f centre = RingPoint(offset * object.GetLength(), transform);

    Math::Matrix43f m;
    if (m_type.billboard) {
        // Faces the camera; only the Z spin turns it, about the view axis:
        // scale, turn about Y, then the camera's rows, as the general
        // products would make them.
        float basis[3][3] = {{size, 0.0f, 0.0f}, {0.0f, size, 0.0f}, {0.0f, 0.0f, size}};
        // Row 1, the view axis, is left alone by this turn. At a quarter turn (c = 0, s = 1) row 0
        // ends up as minus the camera's right and row 2 as its up, both times the size.
        if (spins.z != 0.0f) {
            const float c = Math::Cos(spins.z);
            const float s = Math::Sin(spins.z);
            const float turn[3][3] = {{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}};
            MultiplyRingBasis(basis, turn);
        }
        const float camera[3][3] = {{m_basis[0].x, m_basis[0].y, m_basis[0].z},
                                    {m_basis[1].x, m_basis[1].y, m_basis[1].z},
                                    {m_basis[2].x, m_basis[2].y, m_basis[2].z}};
        MultiplyRingBasis(basis, camera);
        for (int i = 0; i < 3; ++i) m.SetRow(i, {basis[i][0], basis[i][1], basis[i][2]});
    } else {
        // At a size of 1 the scale is skipped, which relies on a default-constructed matrix being
        // the identity.
        if (size != 1.0f) m = Math::Matrix43f::MakeScale({size, size, size});
        const bool local = RingOfLocalSpray(m_type);
        // Multiplying on the right applies a turn after the earlier ones, so the spins go about
        // fixed axes. For a ring of a local spray the new turn goes on the left and is applied
        // first, so each spin is about axes the earlier spins have already turned.
        const auto turn = [&m, local](const Math::Matrix43f& r) {
            if (!local) {
                m.Multiply(r);
                return;
            }
            // Multiply writes into its left operand and r is const, hence the copy.
            Math::Matrix43f first = r;
            m = first.Multiply(m);
        };
        if (spins.x != 0.0f) turn(Math::Matrix43f::MakeRotationX(spins.x));
        if (spins.y != 0.0f) turn(Math::Matrix43f::MakeRotationY(spins.y));
        if (spins.z != 0.0f) turn(Math::Matrix43f::MakeRotationZ(spins.z));
        // Just the turning rows of the object are used; its translation is already in the centre.
        if (!m_type.IsNoRotate()) m.Multiply(Math::Matrix43f(transform.Row(0), transform.Row(1), transform.Row(2), {}));
    }
    // Set after all the products, so no turn can swing the centre around the origin.
    m.SetTranslation(centre);
    Place(m, colour);

    // A ring of a weather emitter is drawn again at each ghost offset.
    if (!weather) return;
    for (const Math::Vector3f& ghost : weather->GetGhostOffsets()) {
        // Only the position changes between copies; the turned and scaled rows are reused. Three
        // ghost offsets make four quads for one ring.
        m.SetTranslation(centre + ghost);
        Place(m, colour);
    }
}

void FXRingRenderer::Flush()
{
    if (m_used > 0 && m_shader) {
        // Flush saves the states itself because AppendQuad can call it in the middle of a pass,
        // before End has saved anything.
        vx::ScopedStates saved{vx::SavedState::DepthWrite, vx::SavedState::CullMode};
        vxSetDepthWrite(m_type.useDepthTest);
        vxSetCullMode(0);
        vxBeginBatch();
        // The count fits in 16 bits because the buffer holds at most 6144 vertices.
        vxDrawPrimitives(m_shader, vx::PRIM_TRIANGLELIST, m_buffer->Data(), static_cast<uint16_t>(m_used));
        vxEndBatch();
    }
    // Reset even when there is no shader and nothing was drawn: AppendQuad counts on finding room
    // after a flush.
    m_used = 0;
}

void FXRingRenderer::End(const CameraDesc& camera, Texture* sceneObject, float a, float b)
{
    // Leaves before touching any device state when the pass drew nothing.
    if (m_sortList.empty() && m_used == 0) return;
    vx::ScopedStates saved{vx::SavedState::DepthWrite, vx::SavedState::CullMode};
    vxSetDepthWrite(m_type.useDepthTest);
    if (m_type.useMesh) {
        std::optional<vx::ScopedStates> savedLighting;
        // With no light selected and full white ambient, the mesh shows its own colours whatever
        // the scene lighting. The optional keeps the saved states alive past this block, until the
        // meshes are drawn.
        if (m_type.selfIlluminated) {
            savedLighting.emplace({vx::SavedState::LightMask, vx::SavedState::AmbientColour});
            vxSetLightMask(0);
            const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            vxSetAmbientColour(white);
        }
        const RenderModel* model = m_mesh ? m_mesh.Get()->GetDataAs<RenderModel>() : nullptr;
        const AnimPose* pose = model ? model->GetDefaultPose() : nullptr;
        // Meshes are drawn in the order they were collected, whether or not the type asks for
        // depth sorting.
        for (const Entry& entry : m_sortList) {
            if (!pose) break; // no mesh: the entries were collected, nothing draws
            // Widens the 4x3 matrix with a last column of 0, 0, 0, 1, as the matrix stack takes
            // 4x4.
            Math::Matrix44f wide;
            for (int row = 0; row < 4; ++row) {
                for (int col = 0; col < 3; ++col) wide.m[row][col] = entry.m.m[row][col];
                wide.m[row][3] = row == 3 ? 1.0f : 0.0f;
            }
            vxPushMatrix(1);
            vxMultMatrix(1, &wide.m[0][0]);
            // The control is set and cleared around each single mesh, inside the matrix push and
            // pop; the pairs must stay matched for whatever draws next.
            vxControl(kRingMeshControl, reinterpret_cast<void*>(intptr_t{1}));
            model->Render(*pose, 0, &camera.view, sceneObject, a, b, false);
            vxControl(kRingMeshControl, nullptr);
            vxPopMatrix(1);
        }
        // Undone before the outer states, in the reverse order of saving.
        if (savedLighting) savedLighting->Restore();
    } else {
        vxSetCullMode(0);
        if (m_depthSort && m_shader) {
            // Back to front; the pairs move, not the entries.
            m_order.clear();
            for (size_t i = 0; i < m_sortList.size(); ++i)
                m_order.emplace_back(static_cast<uint32_t>(i),
                                     m_forward.Dot(m_sortList[i].m.GetTranslation() - m_camera));
            // The key is the depth along the view direction, not the straight distance to the
            // camera. Depths of 5, 20 and 10 give the order 1, 2, 0. The sort is stable, so rings
            // at equal depth keep their drawing order from frame to frame instead of flickering.
            std::stable_sort(m_order.begin(), m_order.end(),
                             [](const auto& x, const auto& y) { return x.second > y.second; });
            for (const auto& [index, distance] : m_order) AppendQuad(m_sortList[index].m, m_sortList[index].colour);
        }
        // Draws the sorted quads just appended, or for an unsorted type whatever Draw left in the
        // buffer. The buffer must be empty on leaving, as the manager's next ring type writes to
        // the same one.
        Flush();
    }
    saved.Restore();
    m_sortList.clear();
}

namespace FXRing {

std::unique_ptr<FXManager::Type> CreateType()
{
    return std::make_unique<Type>();
}

// ---- type --------------------------------------------------------------------------

Type::Type()
{
    const Math::Vector3f zero{0.0f, 0.0f, 0.0f};
    // Curve keys are pairs of life fraction and value: by default a ring grows from 0 to 5 while
    // its colour goes from red to green.
    radius = {{0.0f, 0.0f}, {1.0f, 5.0f}};
    offset = {{0.0f, zero}, {1.0f, zero}};
    spinX = {{0.0f, 0.0f}, {1.0f, 0.0f}};
    spinY = spinX;
    spinZ = spinX;
    colour = {{0.0f, MathPrim::Colour::FromARGB(0xFFFF0000u)}, {1.0f, MathPrim::Colour::FromARGB(0xFF00FF00u)}};
}

Type::~Type()
{
    // The renderer reads the type; the sub-effects point at us as parent.
    m_renderer.reset();
    m_spawn.reset();
    m_birthSpawn.reset();
}

// Replacing a sub-effect destroys the old one, and null just removes it. Nothing is precached
// here; the next instance counted does that, because CountInstance does not skip the precache
// while a sub-effect is set.
void Type::SetSpawnType(std::unique_ptr<FXManager::Type> spawn)
{
    m_spawn = std::move(spawn);
    if (m_spawn) m_spawn->SetParent(this);
}

void Type::SetBirthSpawnType(std::unique_ptr<FXManager::Type> spawn)
{
    m_birthSpawn = std::move(spawn);
    if (m_birthSpawn) m_birthSpawn->SetParent(this);
}

float Type::GetLifetime() const
{
    // With a duration of 5, a death spawn of 3 and a birth spawn of 10 the result is 10; without
    // the birth spawn it is 8. A looping death spawn reports FLT_MAX, and adding the duration to
    // that still gives FLT_MAX.
    if (loop) return FLT_MAX;
    float life = duration;
    if (m_spawn) life = std::max(life, duration + m_spawn->GetLifetime());
    if (m_birthSpawn) life = std::max(life, m_birthSpawn->GetLifetime());
    return life;
}

void Type::Precache(const char* context)
{
    if (!WantsResources()) return;
    // Can be called again at any time: the renderer is made once, while the sub-effects are passed
    // every call and decide for themselves.
    if (!m_renderer) m_renderer = std::make_unique<FXRingRenderer>(*this);
    if (m_spawn) m_spawn->Precache(context);
    if (m_birthSpawn) m_birthSpawn->Precache(context);
}

void Type::ReleaseResources()
{
    if (m_birthSpawn) m_birthSpawn->ReleaseResources();
    if (m_spawn) m_spawn->ReleaseResources();
    // Kept while rings are alive, since they draw through it. Once it is gone, the next instance
    // counted makes it again.
    if (GetInstanceCount() == 0) m_renderer.reset();
}

void Type::BeginRender()
{
    if (m_renderer) m_renderer->Begin();
}

void Type::EndRender(const CameraDesc& camera, Texture* sceneObject, float a, float b)
{
    if (m_renderer) m_renderer->End(camera, sceneObject, a, b);
}

void Type::ListSubEffects(FXManager::SubEffectList& list)
{
    list.clear();
    // An empty slot is still handed to ListSubEffect, whereas AppendSubEffectTypes leaves it out.
    ListSubEffect("BirthSpawn_Fx", m_birthSpawn.get(), list);
    ListSubEffect("Spawn_Fx", m_spawn.get(), list);
}

void Type::AppendSubEffectTypes(std::vector<FXManager::Type*>& out)
{
    if (m_birthSpawn) out.push_back(m_birthSpawn.get());
    if (m_spawn) out.push_back(m_spawn.get());
}

[[gnu::always_inline]] inline int Type::CountInstance()
{
    // Qualified on purpose: a plain AddInstance would come back here through the override and
    // never end.
    const int count = FXManager::Type::AddInstance();
    // With the renderer made and no sub-effects a precache has nothing left
    // to do: every ring started skips it.
    if (count > 0 && !(m_renderer && !m_spawn && !m_birthSpawn)) Precache(nullptr);
    return count;
}

int Type::AddInstance()
{
    return CountInstance();
}

void Type::BuildProperties()
{
    // The properties hold pointers into this object, so the type has to stay where it is for as
    // long as they are used.
    AddProperty(std::make_unique<FXPropCurveFloat>("Radius", "", &radius, FXCurveLimit(0.0f, 10000.0f)));
    AddProperty(std::make_unique<FXPropCurveVector>("Offset", "", &offset));
    // Update multiplies the key by ten degrees a second, so a key of 36 is one full turn each
    // second and the limit of 360 is ten.
    AddProperty(std::make_unique<FXPropCurveFloat>("SpinX", "Spin around X axis in Degrees", &spinX,
                                                   FXCurveLimit(-360.0f, 360.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>("SpinY", "Spin around Y axis in Degrees", &spinY,
                                                   FXCurveLimit(-360.0f, 360.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>(
        "SpinZ", "Spin around Z axis in Degrees (for billboards this is the only spin used)", &spinZ,
        FXCurveLimit(-360.0f, 360.0f)));
    AddProperty(std::make_unique<FXPropTimeColours>("Colour", "", &colour));
    const FXPropPredLimit<float> unit{0.0f, 1.0f};
    AddProperty(
        std::make_unique<FXPropFloatLimit>("RadiusEpsilon", "Radius random modifier (0.0-1.0)", &radiusEpsilon, unit));
    AddProperty(
        std::make_unique<FXPropFloatLimit>("RateEpsilon", "Rate random modifier (0.0-1.0)", &rateEpsilon, unit));
    AddProperty(
        std::make_unique<FXPropFloatLimit>("SpinEpsilonX", "Spin random modifier in X (0.0-1.0)", &spinEpsilonX, unit));
    AddProperty(
        std::make_unique<FXPropFloatLimit>("SpinEpsilonY", "Spin random modifier in Y (0.0-1.0)", &spinEpsilonY, unit));
    AddProperty(
        std::make_unique<FXPropFloatLimit>("SpinEpsilonZ", "Spin random modifier in Z (0.0-1.0)", &spinEpsilonZ, unit));
    AddProperty(std::make_unique<FXPropBool>("SpinRandom", "Spin random direction", &spinRandom));
    // The lower limit matters: Update divides by the duration, and the wrap of a looping ring
    // subtracts it until the age is below it, which would never end at 0.
    AddProperty(std::make_unique<FXPropFloatLimit>("Duration", "", &duration, FXPropPredLimit<float>{0.1f, 30.0f}));
    AddProperty(std::make_unique<FXPropBool>("UseMesh", "Set to true to use a mesh instead of a texture", &useMesh));
    AddProperty(
        std::make_unique<FXPropBool>("UseDepthTest", "Set to true to allow depth sorting of mesh", &useDepthTest));
    AddProperty(std::make_unique<FXPropBool>("UseDepthSort", "Depth Sort the particles of this type", &useDepthSort));
    AddProperty(std::make_unique<FXPropBool>("Loop", "", &loop));
    AddProperty(std::make_unique<FXPropBool>("Billboard", "", &billboard));
    AddProperty(std::make_unique<FXPropBool>("SelfIlluminated", "", &selfIlluminated));
    AddProperty(std::make_unique<FXPropIntLimit>("Blending", "0: None, 1: Alpha, 2: Additive, 3: Multiply", &blending,
                                                 FXPropPredLimit<int32_t>{0, 3}));
    AddProperty(std::make_unique<FXPropString>("Texture", "Name of texture", &texture));
    AddProperty(std::make_unique<FXPropString>("Mesh", "Name of mesh", &mesh));
    AddProperty(std::make_unique<FXPropSubFX>("Spawn_Fx", "Name of fx that will be spawned when this one dies", this,
                                              &m_spawn));
    AddProperty(std::make_unique<FXPropSubFX>(
        "BirthSpawn_Fx", "Name of fx that will be spawned when this one is created, attached to it", this,
        &m_birthSpawn));
    AddProperty(std::make_unique<FXPropInt>(
        "SortOrder", "If not zero this value will be used to determine rendering order", &m_sortOrder));
    AddProperty(std::make_unique<FXPropFloat>(
        "DepthOffset", "For billboards this will adjust the depth of the ring, in the viewing direction",
        &depthOffset));
    FXManager::Type::BuildProperties();
}

// ---- object ------------------------------------------------------------------------

[[gnu::always_inline]] inline Obj::Obj(Type* type, FXHandle own, FXHandle parent, Starting)
    : FXManager::Object(type, own, parent, CountedByStyle{}),
      m_weather(parent.IsNull() ? nullptr : RingWeatherParent(*this))
{
    if (type) type->CountInstance();
    // The generator is found once for the draws (they cannot change it).
    Random* const random = FXTypeRandom(*type);
    // Without a generator every draw is 0, so the factors stay 1, no spin is reversed and the
    // starting angles are 0.
    const auto u = [random]() { return random ? random->GetUnitInclusiveFloat() : 0.0f; };
    // With no epsilon every factor is 1 whatever its draw (a unit value
    // times zero, plus one): the five draws are skipped, not worked out, and
    // the generator still moves past them, so every later draw is the same.
    // Most ring types vary none of their factors. The five are zero (of
    // either sign, not NaN) when their bits but the signs are: one test.
    const uint32_t epsilonBits =
        std::bit_cast<uint32_t>(type->radiusEpsilon) | std::bit_cast<uint32_t>(type->rateEpsilon) |
        std::bit_cast<uint32_t>(type->spinEpsilonX) | std::bit_cast<uint32_t>(type->spinEpsilonY) |
        std::bit_cast<uint32_t>(type->spinEpsilonZ);
    // The shift drops the sign bit, so -0.0 counts as zero while 0.5 in any of the five leaves
    // bits set.
    if (random && (epsilonBits << 1) == 0) {
        // The number must equal the draws in the other branch; otherwise later random values would
        // depend on which branch was taken.
        random->Skip(5);
    } else {
        // A draw of 0.5 with an epsilon of 0.4 gives 1.2: an epsilon only ever enlarges a factor.
        // The order of these draws fixes which random value each factor gets.
        m_radiusFactor = 1.0f + u() * type->radiusEpsilon;
        m_rateFactor = 1.0f + u() * type->rateEpsilon;
        m_spinFactors.x = 1.0f + u() * type->spinEpsilonX;
        m_spinFactors.y = 1.0f + u() * type->spinEpsilonY;
        m_spinFactors.z = 1.0f + u() * type->spinEpsilonZ;
    }
    if (type->spinRandom) {
        for (int axis = 0; axis < 3; ++axis) {
            // Each axis takes its draw even when its curve never spins, so the sequence does not
            // depend on the curves up to here.
            if (u() > 0.5f) m_spinFactors[axis] = -m_spinFactors[axis];
        }
    }
    // An axis whose spin starts at a rate starts at a random angle, drawn
    // in the order x, y, z.
    const auto spinsFromTheStart = [](const FXTimeFloats& curve) {
        // Only the first key counts: a curve that starts at 0 and spins later begins at angle 0
        // and uses no draw.
        return !curve.empty() && curve.front().second != 0.0f;
    };
    if (spinsFromTheStart(type->spinX)) m_spins.x = u() * 360.0f * kRingDegrees;
    if (spinsFromTheStart(type->spinY)) m_spins.y = u() * 360.0f * kRingDegrees;
    if (spinsFromTheStart(type->spinZ)) m_spins.z = u() * 360.0f * kRingDegrees;
}

Obj::Obj(Type* type, FXHandle own, FXHandle parent, int creationArgument) : Obj(type, own, parent, Starting{})
{
    (void)creationArgument;
}

FXManager::Object* Type::CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument)
{
    (void)creationArgument;
    return FXManager::Construct<Obj>(storage, this, own, parent, Obj::Starting{});
}

Obj::~Obj()
{
    // Counted by the constructor through the final type: taken back the
    // same way, a direct call.
    if (GetType()) RingType().RemoveInstance();
    DropCountedType();
}

void Obj::Spawn(FXManager::Type* type, const FXManager::Dynamics* dynamics, float preAdvance)
{
    FXManager* manager = RingType().GetManager();
    // Update passes its death spawn type unchecked and relies on null being ignored here.
    if (!type || !manager) return;
    const FXHandle child = manager->CreateChild(type, dynamics, GetHandle(), preAdvance);
    if (child.IsNull()) return;
    // The child takes over the ring's placement, length, scale and visibility as they are at this
    // moment.
    manager->SetTransform(child, GetTransform());
    manager->SetLength(child, GetLength());
    manager->SetScale(child, GetScale());
    manager->SetVisible(child, IsVisible());
}

bool Obj::Update(float seconds)
{
    // Returning true means the ring is finished. The early return below skips both spawns, so a
    // killed ring or a stopped loop ends without its death spawn; that one needs a finite ring to
    // reach its duration.
    Type& type = RingType();
    // A finite ring that is told to stop lives out its duration.
    if ((IsStopped() && type.loop) || IsKilled()) return true;
    // The first update (a loop that wraps to an age of exactly 0 is not
    // born again).
    if (!m_born) {
        m_born = true;
        if (FXManager::Type* birth = type.GetBirthSpawnType()) {
            FXManager* manager = type.GetManager();
            FXManager::Dynamics* local = manager ? manager->GetDynamics(FXDyn_Local) : nullptr;
            if (local) {
                // The birth effect starts at rest at the ring's position, and these values must be
                // set before the child is created from them.
                local->SetVelocity({0.0f, 0.0f, 0.0f});
                local->SetPosition(GetTransform().GetTranslation());
                local->SetDrag(1.0f);
            }
            Spawn(birth, local, 0.0f);
        }
        // The birth spawn runs once, even when the first step is empty.
        if (seconds <= 0.0f) m_age += 0.00001f;
    }
    // The rate factor speeds up ageing and spinning together: at 1.5 a ring with a duration of 3
    // ends after 2 seconds.
    const float step = seconds * m_rateFactor;
    m_age += step;
    // A loop keeps the remainder, so its phase does not drift: with a duration of 2 an age of 5.5
    // becomes 1.5, even after a step longer than a whole cycle.
    if (m_age >= type.duration) {
        if (!type.loop) {
            Spawn(type.GetSpawnType(), nullptr, seconds);
            return true;
        }
        while (m_age >= type.duration) m_age -= type.duration;
    }
    const float c = std::min(m_age / type.duration, 1.0f);
    // Angles add up over the steps instead of being read from the curve: a value of 9 is 90
    // degrees a second, so a step of 0.5 adds 45 degrees, about 0.785 radians. A negative spin
    // factor turns the other way.
    m_spins.x += FXCurveValue(type.spinX, c) * kRingSpinUnit * step * m_spinFactors.x;
    m_spins.y += FXCurveValue(type.spinY, c) * kRingSpinUnit * step * m_spinFactors.y;
    m_spins.z += FXCurveValue(type.spinZ, c) * kRingSpinUnit * step * m_spinFactors.z;
    m_colour = FXCurveColourValue(type.colour, c);
    m_offset = FXCurveVectorValue(type.offset, c);
    m_radius = FXCurveValue(type.radius, c) * m_radiusFactor;

    const FXRingRenderer* renderer = type.GetRenderer();
    // Without a renderer the mesh radius counts as 1, so a ring that is not displayed still gets
    // its radii.
    const float a = m_radius * GetScale() * (renderer ? renderer->GetMeshRadius() : 1.0f);
    // The sphere sits at the object, not at the offset centre, so the offset is added: a radius of
    // 2 with an offset of 3 gives 5. A billboard counts its radius alone.
    float b = type.billboard ? 0.0f : a + (m_offset * GetLength()).Length();
    // Set before b is replaced for weather, so that the huge value widens culling and not
    // collision.
    SetCollisionRadius(std::max(a, b));
    // Weather particles are drawn again all over the weather volume.
    if (m_weather) b = kRingWeatherCull;
    SetCullRadius(std::max(a, b));
    return false;
}

void Obj::Render(float fade)
{
    FXRingRenderer* renderer = RingType().GetRenderer();
    if (!renderer || !IsVisible()) return;
    // A copy, so the fade of one render does not build up in the ring's own colour.
    MathPrim::Colour colour = m_colour;
    const int32_t blending = RingType().blending;
    // Each blend mode fades through what controls its strength: alpha blending through alpha,
    // additive through the colour it adds. The other modes are drawn without the fade.
    if (blending == FXBlend_Alpha) {
        colour.a = ScaleRingByte(colour.a, fade);
    } else if (blending == FXBlend_Additive) {
        colour.r = ScaleRingByte(colour.r, fade);
        colour.g = ScaleRingByte(colour.g, fade);
        colour.b = ScaleRingByte(colour.b, fade);
    }
    renderer->Draw(*this, colour, m_radius, m_spins, m_offset, m_weather);
}

} // namespace FXRing
