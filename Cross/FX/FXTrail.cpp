/*
 * Draws ribbons behind moving effects. Each Object records the path of its head as timed points,
 * oldest first, and trims, fades and bounds them in Update; Render merely queues the list. The
 * type's renderer reads the camera in Begin, collects the queued trails and turns each into a
 * triangle strip in End. The queue refers to the objects' own point lists, so these must stay
 * alive and unchanged from Render until End. Point lists are recycled through the Type, which
 * therefore has to outlive its objects.
 */
#include "Cross/FX/FXTrail.h"

#include "Cross/FX/FXCurve.h"
#include "Cross/RenderAnim/ShadowVolume.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "math/Matrix44f.h"
#include "math/NumberParse.h"

#include <algorithm>
#include <cmath>

// ---- renderer ----------------------------------------------------------------------

FXStyleDrawCounts& FXTrailRenderer::Counts()
{
    // One set of counters for all trail renderers, made at first use.
    static FXStyleDrawCounts counts(kChannel);
    return counts;
}

FXTrailRenderer::FXTrailRenderer(FXTrail::Type& type) : m_type(type)
{
    // A type without a texture name gets no shader, hence the test in the destructor.
    if (!type.texture.empty()) FXMakeTextureShader(type.texture.c_str(), type.blending, true, m_texture, m_shader);
    Counts().AddRenderer();
}

FXTrailRenderer::~FXTrailRenderer()
{
    if (m_shader) m_shader->Release();
    Counts().RemoveRenderer();
}

void FXTrailRenderer::Begin()
{
    Math::Matrix44f modelView;
    vxGetMatrix(1, &modelView.m[0][0]);
    // The view axis in world space, read from the third column of the matrix. DrawTrail crosses it
    // with the direction of travel to turn billboards to the camera, so Begin has to run before
    // End in each pass.
    m_forward = Math::Vector3f{modelView.m[0][2], modelView.m[1][2], modelView.m[2][2]}.Normalised();
    m_camera = FXCameraPosition(modelView);
    m_queue.clear();
}

void FXTrailRenderer::End()
{
    // With nothing queued, no render state is touched.
    if (m_queue.empty()) return;
    vx::ScopedStates saved{vx::SavedState::DepthWrite, vx::SavedState::CullMode};
    // Trails still test against the scene but do not write depth, so overlapping ribbons do not
    // cut pieces out of each other.
    vxSetDepthWrite(false);
    vxSetCullMode(0);
    vxBeginBatch();
    for (const auto& [points, length] : m_queue) DrawTrail(*points, length);
    vxEndBatch();
    // Restored only after the batch has ended, so that the trails are drawn under the states set
    // above.
    saved.Restore();
    m_queue.clear();
}

namespace {

uint8_t BlendTrailByte(uint8_t head, uint8_t tail, float s)
{
    // Worked in floats because tail minus head may be negative. From 200 to 100 at 0.25 gives 175.
    // s must lie within 0 and 1 for the result to fit a byte; DrawTrail cuts it to 1 at the tail.
    return static_cast<uint8_t>(static_cast<float>(head) + (static_cast<float>(tail) - static_cast<float>(head)) * s);
}

void PutTrailVertex(vx::ImmediateVertex& v, const Math::Vector3f& p, uint32_t colour, float u, float tv)
{
    v = vx::ImmediateVertex{};
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.diffuse = colour;
    v.u = u;
    v.v = tv;
}

} // namespace

void FXTrailRenderer::DrawTrail(const FXTrailPoints& points, float length)
{
    const int count = static_cast<int>(points.size());
    // A strip needs two points to have any length.
    if (count < 2) return;
    const FXTrailPoint& newest = points[count - 1];
    const float newestTime = newest.time;
    // The time over which s runs from 0 at the head to 1 at the tail. A trail younger than its
    // length uses its actual age, so the tail colour is reached from the start. The small minimum
    // covers a new trail, whose two points share one time.
    const float span = std::max(std::min(newestTime - points[0].time, length), 1e-6f);

    // Far trails lose their oldest points, two at least remaining.
    int skip = 0;
    const float distanceSquared = (newest.position - m_camera).LengthSquared();
    if (distanceSquared > kFullDetailDistance * kFullDetailDistance) {
        const float distance = std::sqrt(distanceSquared);
        // Held to the range before it becomes an integer: a trail pushed
        // out to infinity by its data is infinitely far.
        skip = ClampNumberToInt(static_cast<float>(count) * (distance - kFullDetailDistance) / kFullDetailDistance, 0,
                                count - 2, count - 2);
    }
    const int used = count - skip;
    // The buffer is shared by all trails of this renderer and only grows, so its size says nothing
    // about the current trail; the draw call passes its own count.
    if (m_vertices.size() < static_cast<size_t>(2 * used)) m_vertices.resize(static_cast<size_t>(2 * used));
    Counts().Count(2 * (2 * used) - 2);

    const MathPrim::Colour head = m_type.colourHead;
    const MathPrim::Colour tail = m_type.colourTail;
    const bool additive = m_type.blending == FXBlend_Additive;
    float sign = 1.0f;
    Math::Vector3f previousSide{0.0f, 0.0f, 0.0f};
    float newerS = 0.0f;
    for (int i = 0; i < used; ++i) {
        // Walks from newest to oldest, the reverse of the storage order. Skipped points are thus
        // the oldest ones.
        const FXTrailPoint& p = points[count - 1 - i];
        float s = (newestTime - p.time) / span;
        Math::Vector3f w;
        if (m_type.billboard) {
            // At right angles to both the view and the travel, so the ribbon shows its full width.
            // Where the trail runs almost straight at the camera the product is close to 0; it is
            // then not normalised, and the ribbon narrows instead of twisting.
            w = m_forward.Cross(p.direction);
            if (w.LengthSquared() > 0.001f) w = w * InvSqrtFast(w.LengthSquared());
            w = w * p.halfWidth;
            // A ribbon that turns round keeps its winding.
            if (i > 0 && w.Dot(previousSide) < 0.0f) sign = -sign;
            // Stores the side before the sign is applied, because the test above looks for
            // reversals between raw sides. With raw sides up, down, down, up the sign goes plus,
            // minus, minus, plus and the ribbon stays up throughout.
            previousSide = w;
            w = w * sign;
        } else {
            // The side was recorded when the point was made, so the ribbon keeps the twist the
            // object had there.
            w = p.side * p.halfWidth;
        }
        Math::Vector3f a = p.position + w;
        Math::Vector3f b = p.position - w;
        if (s > 1.0f && i > 0) {
            // The one point older than the length: the ribbon ends exactly
            // at the length, between it and the newer point.
            const vx::ImmediateVertex& na = m_vertices[static_cast<size_t>(2 * (i - 1))];
            const vx::ImmediateVertex& nb = m_vertices[static_cast<size_t>(2 * (i - 1) + 1)];
            const Math::Vector3f newerA{na.x, na.y, na.z};
            const Math::Vector3f newerB{nb.x, nb.y, nb.z};
            // If the newer point lies at 0.95 and this one at 1.05, f is 0.5 and the end is placed
            // halfway between them. The minimum keeps two points of equal time from dividing by 0.
            const float f = std::clamp((1.0f - newerS) / std::max(s - newerS, 1e-6f), 0.0f, 1.0f);
            a = newerA + (a - newerA) * f;
            b = newerB + (b - newerB) * f;
            s = 1.0f;
        }
        MathPrim::Colour colour;
        colour.b = BlendTrailByte(head.b, tail.b, s);
        colour.g = BlendTrailByte(head.g, tail.g, s);
        colour.r = BlendTrailByte(head.r, tail.r, s);
        // Opacity comes from the fade alone, not from the head and tail colours. Update keeps the
        // fade within 0 and 1, so this fits a byte.
        colour.a = static_cast<uint8_t>((1.0f - p.fade) * 255.0f);
        // In additive blending black adds nothing, so the fade is written into the colour channels
        // and replaces the blended head and tail colours.
        if (additive) colour.b = colour.g = colour.r = colour.a;
        // Two vertices per point, one on each edge: the texture runs along the trail with s and
        // across it from 0 to 1.
        PutTrailVertex(m_vertices[static_cast<size_t>(2 * i)], a, colour.ToARGB(), s, 0.0f);
        PutTrailVertex(m_vertices[static_cast<size_t>(2 * i + 1)], b, colour.ToARGB(), s, 1.0f);
        newerS = s;
    }
    vxDrawPrimitives(m_shader, vx::PRIM_TRIANGLESTRIP, m_vertices.data(), static_cast<uint16_t>(2 * used));
}

namespace FXTrail {

std::unique_ptr<FXManager::Type> CreateType()
{
    return std::make_unique<Type>();
}

// ---- type --------------------------------------------------------------------------

Type::~Type()
{
    // The renderer was built with a reference to this type, so it goes while the members are still
    // there.
    DropRenderer();
}

FXManager::Object* Type::CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument)
{
    return FXManager::Construct<Object>(storage, this, own, parent, creationArgument);
}

FXTrailPoints Type::TakePoints()
{
    // An empty list is a valid answer: Object::Update fills it with its first two points.
    if (m_sparePoints.empty()) return {};
    FXTrailPoints points = std::move(m_sparePoints.back());
    m_sparePoints.pop_back();
    return points;
}

void Type::ReturnPoints(FXTrailPoints&& points)
{
    // A list that never allocated has nothing worth keeping. The others are cleared but hold on to
    // their memory, which saves the next trail from growing its list again.
    if (points.capacity() == 0) return;
    points.clear();
    m_sparePoints.push_back(std::move(points));
}

void Type::BuildProperties()
{
    AddProperty(std::make_unique<FXPropFloatLimit>("Length", "Length, in seconds", &length,
                                                   FXPropPredLimit<float>{0.1f, 5.0f}));
    AddProperty(std::make_unique<FXPropFloatLimit>("Width", "", &width, FXPropPredLimit<float>{0.1f, 1000.0f}));
    AddProperty(std::make_unique<FXPropIntLimit>("Blending", "0: None, 1: Alpha, 2: Additive", &blending,
                                                 FXPropPredLimit<int32_t>{0, 3}));
    AddProperty(std::make_unique<FXPropString>("Texture", "", &texture));
    AddProperty(std::make_unique<FXPropColour>("ColourHead", "", &colourHead));
    AddProperty(std::make_unique<FXPropColour>("ColourTail", "", &colourTail));
    AddProperty(std::make_unique<FXPropBool>("Billboard", "", &billboard));
    AddProperty(std::make_unique<FXPropFloatLimit>("DeathRate", "", &deathRate, FXPropPredLimit<float>{1.0f, 15.0f}));
    AddProperty(std::make_unique<FXPropFloatLimit>("FadeOutTime", "Time, in seconds", &fadeOutTime,
                                                   FXPropPredLimit<float>{0.0f, 1.0f}));
    // The lower limit also matters to Object::Update, which divides the age by the duration.
    AddProperty(std::make_unique<FXPropFloatLimit>("Duration", "Duration, in seconds", &duration,
                                                   FXPropPredLimit<float>{0.1f, 100.0f}));
    AddProperty(std::make_unique<FXPropFloatLimit>("LengthEpsilon", "Length random modifier (0.0-1.0)", &lengthEpsilon,
                                                   FXPropPredLimit<float>{0.0f, 1.0f}));
    AddProperty(std::make_unique<FXPropFloatLimit>("WidthEpsilon", "Width random modifier (0.0-1.0)", &widthEpsilon,
                                                   FXPropPredLimit<float>{0.0f, 1.0f}));
    AddProperty(std::make_unique<FXPropTimeVectors>("Offset", "", &offset));
    AddProperty(std::make_unique<FXPropBool>(
        "OffsetInLocalSpace", "True if offset should be done in local space, false if it should be in world space",
        &offsetInLocalSpace));
    FXManager::Type::BuildProperties();
}

// ---- object ------------------------------------------------------------------------

namespace {

// Seconds between stored points. A smaller value follows curves more closely but stores and draws
// more points.
constexpr float kTrailPointSpacing = 0.1f;

} // namespace

Object::Object(Type* type, FXHandle own, FXHandle parent, int creationArgument)
    : FXManager::Object(type, own, parent, creationArgument)
{
    const float le = type->lengthEpsilon;
    // Spreads the length evenly around the set value, from 1 - le to 1 + le times it. A length of
    // 2 with an epsilon of 0.25 ranges from 1.5 to 2.5, and a draw of 0.5 gives exactly 2. The
    // width below has its own draw.
    m_length = type->length * (1.0f - le + 2.0f * FXTypeRandomUnit(*type) * le);
    const float we = type->widthEpsilon;
    m_width = type->width * (1.0f - we + 2.0f * FXTypeRandomUnit(*type) * we);
    m_points = type->TakePoints();
}

Object::~Object()
{
    // Gives the memory back to the type for the next trail.
    TrailType().ReturnPoints(std::move(m_points));
}

Math::Vector3f Object::Head() const
{
    const Type& type = TrailType();
    FXManager* manager = type.GetManager();
    Math::Vector3f base = GetTransform().GetTranslation();
    const FXHandle parent = GetParentHandle();
    Math::Vector3f end;
    // A parent that has an end point, given in its own space, pulls the trail there; otherwise the
    // trail starts at the object's own position.
    if (manager && !parent.IsNull() && manager->GetEndPoint(parent, end)) {
        Math::Matrix43f parentTransform;
        manager->GetTransform(parent, parentTransform);
        base = end.TransformPoint(parentTransform);
    }
    Math::Vector3f offset = m_offset;
    if (type.offsetInLocalSpace) {
        // The frame: the first ancestor that is not a combination.
        Math::Matrix43f frame;
        FXHandle ancestor = parent;
        while (manager && !ancestor.IsNull()) {
            const FXManager::Object* object = manager->GetObject(ancestor);
            // An ancestor that no longer exists ends the search, and the frame stays as it was
            // constructed.
            if (!object) break;
            if (object->GetType()->GetStyle() != FXManager::Type::Style_Combo) {
                frame = object->GetTransform();
                break;
            }
            ancestor = object->GetParentHandle();
        }
        // Only the rows are used, so the offset is turned by the frame but not moved by its
        // position.
        offset = frame.Row(0) * m_offset.x + frame.Row(1) * m_offset.y + frame.Row(2) * m_offset.z;
    }
    return base + offset;
}

bool Object::Update(float seconds)
{
    const Type& type = TrailType();
    // Must come before Head, which adds m_offset. The age here is still that of the previous
    // update, so the first one reads the curve at 0.
    m_offset = FXCurveVectorValue(type.offset, std::min(m_age / type.duration, 1.0f));
    const Math::Vector3f head = Head();
    // On the first update the previous head is set to the present one, so no false direction
    // arises from its starting value.
    if (m_age == 0.0f) m_previousHead = head;
    const Math::Vector3f d = head - m_previousHead;
    // A head that has not moved keeps its last direction, and InvSqrtFast is not given 0.
    if (!(d == Math::Vector3f{0.0f, 0.0f, 0.0f})) {
        m_direction = d * InvSqrtFast(d.LengthSquared());
        m_previousHead = head;
    }
    m_age += seconds;

    if (!IsStopped()) {
        FXTrailPoint point;
        point.time = m_age;
        point.position = head;
        point.side = GetTransform().Row(0);
        point.direction = m_direction;
        point.halfWidth = m_width * GetScale() * 0.5f;
        if (m_points.empty()) {
            // Two copies from the start: the last is the live head, the other the first fixed
            // point. The spacing test relies on there being a point before the last.
            m_points.assign(2, point);
        } else {
            // The newest point follows the head; the history keeps one
            // every 0.1 s.
            m_points.back() = point;
            // Adding a copy freezes the present point and makes the copy the new live head. With
            // steps of 0.04 s and a first point at 0.04, the gap reaches 0.12 at age 0.16, so that
            // point is fixed and the next follows at 0.28.
            if (m_points.back().time - m_points[m_points.size() - 2].time > kTrailPointSpacing)
                m_points.push_back(point);
        }
    }
    // The end of the duration removes the trail at once, whatever points it still has.
    if (type.duration < m_age) return true;

    // Keep exactly one point older than the length (it clips the tail).
    const float oldest = m_age - m_length;
    size_t first = 0;
    while (first < m_points.size() && !(m_points[first].time > oldest)) ++first;
    // With times 0.2, 0.3, 0.4 and a limit of 0.35, first is 2 and one point goes, leaving 0.3 as
    // the older one. The newest point of a running trail carries the current age, so with a length
    // above 0 at least two points remain.
    if (first >= 2) m_points.erase(m_points.begin(), m_points.begin() + static_cast<std::ptrdiff_t>(first - 1));
    // A stopped trail gets no new points but keeps ageing, so it shortens from the tail until no
    // ribbon is left.
    if (IsStopped() && m_points.size() <= 1) return true;

    // The fade time acts as a fraction of the duration: 0.2 of 10 seconds is a fade over the last
    // 2. At age 9, s is 0.5 and so is the fade.
    const float fadeSpan = type.fadeOutTime * type.duration;
    if (fadeSpan > 0.0f) {
        const float s = std::min(1.0f - (m_age - (type.duration - fadeSpan)) / fadeSpan, 1.0f);
        if (s < 1.0f) {
            // All points take the same value, so the whole ribbon fades together. It has to be set
            // again on every update because the live point is overwritten each time.
            for (FXTrailPoint& p : m_points) p.fade = 1.0f - s;
        }
    }

    const Math::Vector3f at = GetTransform().GetTranslation();
    // Starts from the width and grows to the largest distance along a single axis between the
    // object and one of its points, so old points left far behind still count.
    float radius = m_width;
    for (const FXTrailPoint& p : m_points) {
        for (int k = 0; k < 3; ++k) radius = std::max(radius, std::fabs(p.position[k] - at[k]));
    }
    SetCullRadius(radius);
    return false;
}

void Object::Render(float)
{
    FXTrailRenderer* renderer = TrailType().GetRenderer();
    if (!renderer || !IsVisible() || m_points.size() < 2) return;
    // Passes the list by reference; nothing is drawn until the renderer's End.
    renderer->Queue(m_points, m_length);
}

} // namespace FXTrail
