/*
 * Runs a beam effect from its property curves to the vertices of a textured ribbon. Update
 * advances the age, samples the curves into the object's fields and sets the radii; Render packs
 * those fields into a shape, and the renderer shared by the beams of that type turns it into strip
 * vertices. Begin has to come before the first Draw of a pass, because it fetches the camera
 * position the ribbons are turned towards, and a Flush has to follow the last one, because Draw
 * may leave vertices waiting in the buffer. The noise comes from a generator reseeded for each
 * beam, so the order in which a strip is built decides its look.
 */
#include "Cross/FX/FXBeam.h"

#include "Cross/FX/FXCurve.h"
#include "Cross/FX/FXWeather.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "math/Matrix44f.h"
#include "math/NumberParse.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// A beam pair at point p: p + side (v = 1), then p - side (v = 0).
void PutBeamPair(vx::ImmediateVertex* pair, const Math::Vector3f& p, const Math::Vector3f& side, float u,
                 uint32_t colour)
{
    const Math::Vector3f a = p + side;
    const Math::Vector3f b = p - side;
    pair[0] = vx::ImmediateVertex{};
    pair[0].x = a.x;
    pair[0].y = a.y;
    pair[0].z = a.z;
    pair[0].diffuse = colour;
    pair[0].u = u;
    pair[0].v = 1.0f;
    // The second vertex starts as a copy, so both edges share colour and u, and only the position
    // and v differ.
    pair[1] = pair[0];
    pair[1].x = b.x;
    pair[1].y = b.y;
    pair[1].z = b.z;
    pair[1].v = 0.0f;
}

Math::Vector3f BeamPoint(const Math::Vector3f& local, const Math::Matrix43f& transform)
{
    // Works on a copy because TransformPoint changes the vector it is called on.
    Math::Vector3f p = local;
    p.TransformPoint(transform);
    return p;
}

// The weather type of the object's parent; null when the parent is not a
// weather effect.
const FXWeather::Type* WeatherParentType(const FXManager::Object& object)
{
    const FXManager* manager = object.GetType()->GetManager();
    const FXManager::Object* parent = manager ? manager->GetObject(object.GetParentHandle()) : nullptr;
    // The style test has to come before the cast below, which is valid only for a weather type.
    if (!parent || parent->GetType()->GetStyle() != FXManager::Type::Style_Weather) return nullptr;
    return static_cast<const FXWeather::Type*>(parent->GetType());
}

} // namespace

// ---- renderer ----------------------------------------------------------------------

FXStyleDrawCounts& FXBeamRenderer::Counts()
{
    // One counter object serves all beam renderers; it is built on the first call.
    static FXStyleDrawCounts counts(kChannel);
    return counts;
}

// The buffer gets its full size here and never grows, so the raw pointers BuildBeamStrip takes
// into it stay valid.
FXBeamRenderer::FXBeamRenderer(FXBeam::Type& type) : m_type(type), m_buffer(kMaxVertices)
{
    FXMakeTextureShader(type.texture.c_str(), type.blending, true, m_texture, m_shader);
    Counts().AddRenderer();
}

FXBeamRenderer::~FXBeamRenderer()
{
    // The shader may be null; Flush makes the same test before drawing.
    if (m_shader) m_shader->Release();
    Counts().RemoveRenderer();
}

void FXBeamRenderer::Begin()
{
    Math::Matrix44f modelView;
    vxGetMatrix(1, &modelView.m[0][0]);
    m_camera = FXCameraPosition(modelView);
    // Vertices not flushed before this point are dropped, not drawn.
    m_used = 0;
}

void FXBeamRenderer::Draw(const FXManager::Object& object, const FXBeamShape& shape)
{
    const float scale = object.GetScale();
    const float objectLength = object.GetLength();
    if (scale == 0.0f || objectLength == 0.0f) return;
    // Segments come from a curve limited to 1 .. 10; the clamp keeps a
    // hand-built shape inside the buffer.
    const float segments = std::isnan(shape.segments) ? 1.0f : std::clamp(shape.segments, 1.0f, 10.0f);
    // A curve value of 3.7 gives 3 whole segments. The lower clamp of 1 means n starts at 1 or
    // more.
    int n = static_cast<int>(std::floor(segments));

    const Math::Matrix43f& transform = object.GetTransform();
    const Math::Vector3f start = BeamPoint(shape.offset, transform);
    // This runs from the camera to the beam's start, whatever its name says. The sign only decides
    // which edge of the ribbon receives v = 1.
    const Math::Vector3f toCamera = (start - m_camera).Normalised();
    // An axis shorter than 0.001 counts as unset, and the beam then follows the second row of the
    // object's transform.
    const Math::Vector3f dir = shape.axis.LengthSquared() >= 1e-6f ? shape.axis : transform.Row(1);
    // A beam length of 0.5 on an object of length 20 reaches 10 units.
    const float reach = shape.length * objectLength;
    const Math::Vector3f end = start + dir * reach;
    // Half the ribbon's width, at right angles to both beam and view line. Width 2 at scale 3
    // gives 3 units to each side, 6 in all.
    const Math::Vector3f side = dir.Cross(toCamera).Normalised() * (shape.width * scale * 0.5f);

    // Far beams lose segments linearly beyond the full-detail distance.
    const float distanceSquared = (start - m_camera).LengthSquared();
    // With 10 segments, a beam at 1500 loses 10 * 500 / 1000 = 5 and keeps 5. At 2000 it would
    // lose all 10, so it is put back to 1.
    if (distanceSquared > kFullDetailDistance * kFullDetailDistance) {
        const float distance = std::sqrt(distanceSquared);
        const bool hadOne = n >= 1;
        // Held to the range before it becomes an integer (an infinitely far
        // beam loses all but one).
        n -= ClampNumberToInt(static_cast<float>(n) * (distance - kFullDetailDistance) / kFullDetailDistance, 0, n, n);
        if (hadOne && n < 1) n = 1;
    }

    // Two triangles per segment of the object's own beam; joins and ghost copies are not counted.
    Counts().Count(2 * n);
    m_random.SetSeed(shape.seed);
    // A strip writes at most 2n + 4 vertices, so this test leaves a little room to spare. With n =
    // 10 a beam still fits when 2022 vertices are used, and ends at 2046. The test must come
    // before building, since BuildBeamStrip makes no check of its own.
    if (m_used + 2 * n + 6 > kMaxVertices) Flush();
    m_used += BuildBeamStrip(shape.colour, side, n, start, end, shape.uOffset, shape.uRepeat, shape.noise, shape.arc);

    // A beam of a weather emitter is drawn again at each of its ghost
    // offsets, continuing the same random sequence.
    const FXWeather::Type* weather = WeatherParentType(object);
    if (!weather) return;
    for (const Math::Vector3f& ghost : weather->GetGhostOffsets()) {
        // The ghost offset is added in local space, before the transform, so the copies turn with
        // the object. They reuse the side vector and segment count of the first strip.
        const Math::Vector3f ghostStart = BeamPoint(shape.offset + ghost, transform);
        if (m_used + 2 * n + 6 > kMaxVertices) Flush();
        m_used += BuildBeamStrip(shape.colour, side, n, ghostStart, ghostStart + dir * reach, shape.uOffset,
                                 shape.uRepeat, shape.noise, shape.arc);
    }
}

int FXBeamRenderer::BuildBeamStrip(const MathPrim::Colour& colour, const Math::Vector3f& side, int n,
                                   const Math::Vector3f& start, const Math::Vector3f& end, float u0, float ur,
                                   float noise, const Math::Vector3f& arc)
{
    // The first beam in the buffer writes an odd count, 2n + 3, and each later one an even count,
    // 2n + 4. With the leading join vertex, every beam's first pair therefore lands on an even
    // index, which keeps the triangle winding the same from beam to beam.
    const bool joining = m_used > 0;
    const uint32_t argb = colour.ToARGB();
    vx::ImmediateVertex* out = m_buffer.data() + m_used;
    vx::ImmediateVertex* pairs = joining ? out + 1 : out;
    // Both end pairs are written first and never displaced by noise or arc; Subdivide fills in the
    // pairs between them. With u0 = 0.5 and ur = 2, u runs from -0.5 to 1.5.
    PutBeamPair(pairs, start, side, -u0, argb);
    PutBeamPair(pairs + 2 * n, end, side, ur - u0, argb);
    Subdivide(pairs, 0, n, start, end, noise, 0.5f, 0.5f, u0, ur, arc, side, argb);
    // Degenerate joins: the previous beam's last vertex is repeated after
    // it, and this beam's first before it, so one strip carries them all.
    if (joining) out[0] = pairs[0];
    pairs[2 * n + 2] = pairs[2 * n + 1];
    return joining ? 2 * n + 4 : 2 * n + 3;
}

// Midpoint displacement: places the pair halfway between a and b, then treats both halves the same
// way with half the noise. The indices first and last name pairs that are already settled, and t
// is the middle's position along the beam, from 0 to 1.
void FXBeamRenderer::Subdivide(vx::ImmediateVertex* pairs, int first, int last, const Math::Vector3f& a,
                               const Math::Vector3f& b, float noise, float t, float step, float u0, float ur,
                               const Math::Vector3f& arc, const Math::Vector3f& side, uint32_t colour)
{
    if (last - first < 2) return;
    Math::Vector3f m = (a + b) * 0.5f;
    if (noise != 0.0f) {
        for (int axis = 0; axis < 3; ++axis) {
            // Maps a random number in 0..1 to an offset between -noise and +noise on each axis.
            m[axis] += noise * (2.0f * static_cast<float>(m_random.GetUnitInclusive()) - 1.0f);
        }
    }
    // An odd range splits unevenly. With 3 segments, pair 1 sits at t = 0.5 and pair 2 at t =
    // 0.75, and because u follows t the texture still matches the positions.
    const int middle = (first + last) / 2;
    // A parabola that is 0 at both ends and 1 in the middle; t = 0.25 gives 0.75.
    const float bend = 1.0f - (2.0f * t - 1.0f) * (2.0f * t - 1.0f);
    // The arc is added only to the written pair. The halves below receive the unbent m, otherwise
    // the bend would add up at each level.
    PutBeamPair(pairs + 2 * middle, m + arc * bend, side, ur * t - u0, colour);
    // The first half is finished before the second, which fixes which random numbers each pair
    // receives; swapping the calls would change the noise pattern.
    Subdivide(pairs, first, middle, a, m, noise * 0.5f, t - step * 0.5f, step * 0.5f, u0, ur, arc, side, colour);
    Subdivide(pairs, middle, last, m, b, noise * 0.5f, t + step * 0.5f, step * 0.5f, u0, ur, arc, side, colour);
}

void FXBeamRenderer::Flush()
{
    if (m_used > 0 && m_shader) {
        vx::ScopedStates saved{vx::SavedState::DepthWrite};
        vxSetDepthWrite(m_type.useDepthTest);
        vxBeginBatch();
        // The narrowing holds because m_used never exceeds kMaxVertices, 2048.
        vxDrawPrimitives(m_shader, vx::PRIM_TRIANGLESTRIP, m_buffer.data(), static_cast<uint16_t>(m_used));
        vxEndBatch();
    }
    m_used = 0;
}

namespace FXBeam {

std::unique_ptr<FXManager::Type> CreateType()
{
    return std::make_unique<Type>();
}

// ---- type --------------------------------------------------------------------------

Type::Type()
{
    const MathPrim::Colour red = MathPrim::Colour::FromARGB(0xFFFF0000u);
    const MathPrim::Colour green = MathPrim::Colour::FromARGB(0xFF00FF00u);
    const Math::Vector3f zero{0.0f, 0.0f, 0.0f};
    // Each default curve has a key at 0 and one at 1, as a valid curve must.
    offset = {{0.0f, zero}, {1.0f, zero}};
    length = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    noise = {{0.0f, 0.0f}, {1.0f, 0.5f}};
    segments = {{0.0f, 1.0f}, {1.0f, 10.0f}};
    uOffset = {{0.0f, 0.0f}, {1.0f, 5.0f}};
    uRepeat = {{0.0f, 1.0f}, {1.0f, 5.0f}};
    width = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    colour = {{0.0f, red}, {1.0f, green}};
    arc = {{0.0f, zero}, {1.0f, zero}};
}

Type::~Type()
{
    // The renderer keeps a reference to this type, so it goes while the type's members still
    // exist.
    DropRenderer();
}

FXManager::Object* Type::CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument)
{
    return FXManager::Construct<Obj>(storage, this, own, parent, creationArgument);
}

void Type::BuildProperties()
{
    // Properties hold pointers to this type's members, so the type must stay where it is once they
    // are built.
    AddProperty(std::make_unique<FXPropFloatLimit>("Duration", "", &duration, FXPropPredLimit<float>{0.001f, 30.0f}));
    AddProperty(std::make_unique<FXPropBool>("Loop", "", &loop));
    AddProperty(std::make_unique<FXPropIntLimit>("Blending", "0: None, 1: Alpha, 2: Additive", &blending,
                                                 FXPropPredLimit<int32_t>{0, 3}));
    AddProperty(std::make_unique<FXPropString>("Texture", "", &texture));
    AddProperty(std::make_unique<FXPropCurveVector>("Offset", "", &offset));
    AddProperty(std::make_unique<FXPropCurveFloat>("Length", "Scaled length of beam (0.0-1.0)", &length,
                                                   FXCurveLimit(0.0f, 10000.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>("Noise", "", &noise, FXCurveLimit(0.0f, 1.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>("Segments", "Number of segments in beam (to be used with noise)",
                                                   &segments, FXCurveLimit(1.0f, 10.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>("Texture_U_Offset", "", &uOffset, FXCurveLimit(-10.0f, 10.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>("Texture_U_Repeat", "", &uRepeat, FXCurveLimit(0.0f, 100.0f)));
    AddProperty(std::make_unique<FXPropCurveFloat>("Width", "", &width, FXCurveLimit(0.0f, 10000.0f)));
    AddProperty(std::make_unique<FXPropTimeColours>("Colour", "", &colour));
    AddProperty(std::make_unique<FXPropTimeVectors>("Arc", "", &arc));
    AddProperty(std::make_unique<FXPropFloatLimit>("LengthEpsilon", "Length random modifier (0.0-1.0)", &lengthEpsilon,
                                                   FXPropPredLimit<float>{0.0f, 1.0f}));
    AddProperty(std::make_unique<FXPropFloatLimit>("WidthEpsilon", "Width random modifier (0.0-1.0)", &widthEpsilon,
                                                   FXPropPredLimit<float>{0.0f, 1.0f}));
    AddProperty(std::make_unique<FXPropVector>(
        "WorldAlignAxis", "if set to non zero values, this axis will be used to align the beam in worldspace",
        &worldAlignAxis));
    AddProperty(
        std::make_unique<FXPropBool>("UseDepthTest", "Set to true to allow depth sorting of mesh", &useDepthTest));
    AddProperty(std::make_unique<FXPropInt>(
        "SortOrder", "If not zero this value will be used to determine rendering order", &m_sortOrder));
    FXManager::Type::BuildProperties();
}

// ---- object ------------------------------------------------------------------------

Obj::Obj(Type* type, FXHandle own, FXHandle parent, int creationArgument)
    : FXManager::Object(type, own, parent, creationArgument)
{
    // Drawn once, so a beam keeps its variation for life. An epsilon of 0.2 and a random 0.25 give
    // 0.2 * 0.5 = 0.1, a beam 10% longer than its curve says.
    m_lengthModifier = type->lengthEpsilon * (1.0f - 2.0f * FXTypeRandomUnit(*type));
    m_widthModifier = type->widthEpsilon * (1.0f - 2.0f * FXTypeRandomUnit(*type));
}

bool Obj::Update(float seconds)
{
    const Type& type = BeamType();
    // True means finished. A stopped loop ends at once, while a stopped beam that does not loop
    // plays on to its duration.
    if ((IsStopped() && type.loop) || IsKilled()) return true;
    m_age += seconds;
    // Wrapping comes before the end test below, so a looping beam does not end by age: with a
    // duration of 5, age 5.2 becomes 0.2.
    if (type.loop) {
        while (m_age >= type.duration) m_age -= type.duration;
    }
    if (type.duration <= m_age) return true;

    const float c = std::min(m_age / type.duration, 1.0f);
    m_offset = FXCurveVectorValue(type.offset, c);
    m_length = FXCurveValue(type.length, c) * (1.0f + m_lengthModifier);
    m_noise = FXCurveValue(type.noise, c);
    m_segments = FXCurveValue(type.segments, c);
    m_uOffset = FXCurveValue(type.uOffset, c);
    m_uRepeat = FXCurveValue(type.uRepeat, c);
    m_width = FXCurveValue(type.width, c) * (1.0f + m_widthModifier);
    m_colour = FXCurveColourValue(type.colour, c);
    m_arc = FXCurveVectorValue(type.arc, c);

    // The radius is the diagonal over the beam's length and half its width, with curve values
    // below 1 counted as 1. Object length 10, beam length 2, scale 2 and width 3 give d = 20, g =
    // 3 and a radius of about 20.2.
    const float d = m_length > 1.0f ? m_length * GetLength() : GetLength();
    float g = 0.5f * GetScale();
    if (m_width > 1.0f) g *= m_width;
    const float r = std::sqrt(g * g + d * d);
    SetCullRadius(r);
    SetCollisionRadius(r);
    return false;
}

void Obj::Render(float)
{
    FXBeamRenderer* renderer = BeamType().GetRenderer();
    // Before the first Update the sampled fields still hold their initial values, so a beam of age
    // 0 is not drawn.
    if (!renderer || !IsVisible() || m_age == 0.0f) return;
    FXBeamShape shape;
    shape.colour = m_colour;
    shape.width = m_width;
    shape.length = m_length;
    // Noise becomes a distance here: 0.1 on a beam of length 0.5 and object length 20 moves the
    // middle by up to 1 unit per axis, and the next level by up to 0.5.
    shape.noise = m_noise * m_length * GetLength();
    shape.segments = m_segments;
    shape.uOffset = m_uOffset;
    shape.uRepeat = m_uRepeat;
    shape.arc = m_arc;
    shape.offset = m_offset;
    shape.axis = BeamType().worldAlignAxis;
    // A unit axis keeps its own length out of the beam's reach.
    if (shape.axis.Length() > 1e-6f) shape.axis.Normalise();
    // The same pattern within a frame, a new one the next: the handle (not
    // the address, so runs repeat) mixed with the bits of the age.
    const FXHandle own = GetHandle();
    shape.seed = (own.slot * 2654435761u) ^ own.tagSerial ^ std::bit_cast<uint32_t>(m_age);
    renderer->Draw(*this, shape);
}

} // namespace FXBeam
