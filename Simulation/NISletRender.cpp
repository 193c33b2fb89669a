// The cinematic editor's drawing of paths and path animations: every point
// is projected through the camera and drawn in screen space with both
// matrix stacks at the identity, over everything (depth always, no depth
// writes); the device's state comes back as it was.
#include "Simulation/NISletPath.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Simulation/NISletPathAnim.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Sim/SimTerrain.h"
#include "math/CameraDesc.h"
#include "math/MathFunc.h"
#include "math/Matrix44f.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Handed unchanged to vxSetDepthFunc by Draw, so the number must stay in step with what that call
// accepts.
constexpr int32_t kRenderDepthAlways = 7;
// Half the side of a marker's square. Marker divides it by 512 and 384, half of a 1024 x 768
// screen, so on other screen sizes the square scales with the screen.
constexpr float kMarkerHalfPixels = 3.0f;
constexpr uint32_t kGroundLineColour = 0x800000C0u;
constexpr uint32_t kSpeedColour = 0xFF00C800u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

// Lines in screen space, gathered and drawn at once.
class ScreenLines {
public:
    explicit ScreenLines(const CameraDesc& camera) : m_camera(camera) {}

    // False when the projected z is zero or less, and such a point must not be drawn. The output
    // is written either way, so callers have to test the result before using it.
    bool Project(const Math::Vector3f& point, Math::Vector3f& out) const
    {
        CameraDesc::ProjectPoint(out, m_camera, point);
        return out.z > 0.0f;
    }
    // There is no clipping: when either end fails to project, the whole line is dropped, even if
    // part of it would be in view.
    void Line(const Math::Vector3f& from, const Math::Vector3f& to, uint32_t colour)
    {
        Math::Vector3f a, b;
        if (!Project(from, a) || !Project(to, b)) return;
        Add(a, colour);
        Add(b, colour);
    }
    // A square around the point, and a line down to its ground point.
    void Marker(const Math::Vector3f& point, uint32_t colour, const SimTerrain* terrain)
    {
        Math::Vector3f p;
        if (!Project(point, p)) return;
        // Screen space runs from -1 to 1, so one pixel of 1024 is 1/512 and three are about
        // 0.0059.
        const float dx = kMarkerHalfPixels / 512.0f;
        const float dy = kMarkerHalfPixels / 384.0f;
        const Math::Vector3f corners[4] = {{p.x - dx, p.y - dy, 0.0f},
                                           {p.x + dx, p.y - dy, 0.0f},
                                           {p.x + dx, p.y + dy, 0.0f},
                                           {p.x - dx, p.y + dy, 0.0f}};
        // A line list takes two vertices a side, so each corner goes in twice; the modulo closes
        // the square from corner 3 back to corner 0.
        for (int i = 0; i < 4; ++i) {
            Add(corners[i], colour);
            Add(corners[(i + 1) % 4], colour);
        }
        // The ground point shares the marker's x and z and takes only its height from the terrain.
        // Without a terrain, or when the ground point does not project, the square stands alone.
        if (terrain) {
            const Math::Vector3f ground{point.x, terrain->GetHeight(point.x, point.z), point.z};
            Math::Vector3f g;
            if (Project(ground, g)) {
                Add({p.x, p.y, 0.0f}, kGroundLineColour);
                Add(g, kGroundLineColour);
            }
        }
    }
    // The rows of the frame are the box's axes in world space, so half is measured along those
    // axes and not along the world's.
    void Box(const Math::Matrix43f& frame, const Math::Vector3f& half, uint32_t colour)
    {
        Math::Vector3f corners[8];
        // Bits 0, 1 and 2 of the index choose the sign along x, y and z: corner 5 (binary 101) is
        // +x, -y, +z.
        for (int i = 0; i < 8; ++i) {
            const Math::Vector3f local{(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                                       (i & 4) ? half.z : -half.z};
            corners[i] =
                frame.Row(0) * local.x + frame.Row(1) * local.y + frame.Row(2) * local.z + frame.GetTranslation();
        }
        // Two corners share an edge when their indices differ in one bit. Going only from a clear
        // bit to a set one gives each of the 12 edges once: corner 0 starts three, corner 7 none.
        for (int i = 0; i < 8; ++i)
            for (int bit : {1, 2, 4})
                if ((i & bit) == 0) Line(corners[i], corners[i | bit], colour);
    }
    void Draw()
    {
        // With nothing gathered the device is not touched at all.
        if (m_vertices.empty()) return;
        vxPushMatrix(0);
        vxPushMatrix(1);
        vxLoadMatrix(0, &Math::Matrix44f::Identity().m[0][0]);
        vxLoadMatrix(1, &Math::Matrix44f::Identity().m[0][0]);
        // Must be constructed before the two depth calls below, so that it holds the caller's
        // values for Restore.
        vx::ScopedStates saved{vx::SavedState::DepthWrite, vx::SavedState::DepthFunc};
        vxSetDepthFunc(kRenderDepthAlways);
        vxSetDepthWrite(false);
        // The device takes at most 65534 vertices of lines a call.
        for (size_t at = 0; at < m_vertices.size(); at += 65534) {
            // The batch size is even, so a batch never ends between the two vertices of a line,
            // and it fits the uint16_t count below.
            const size_t count = std::min<size_t>(65534, m_vertices.size() - at);
            vxDrawPrimitives(nullptr, vx::PRIM_LINELIST, m_vertices.data() + at, static_cast<uint16_t>(count));
        }
        saved.Restore();
        vxPopMatrix(1);
        vxPopMatrix(0);
        // Leaves the object ready to gather a new set; otherwise a second Draw would repeat the
        // old lines.
        m_vertices.clear();
    }

private:
    // Only x and y of the point are used: depth is fixed here, so the z that callers pass has no
    // effect.
    void Add(const Math::Vector3f& p, uint32_t colour)
    {
        vx::ImmediateVertex v;
        v.x = p.x;
        v.y = p.y;
        v.z = 1.0f; // screen space
        v.diffuse = colour;
        m_vertices.push_back(v);
    }

    // Held by reference, so the camera must outlive this object.
    const CameraDesc& m_camera;
    std::vector<vx::ImmediateVertex> m_vertices;
};

} // namespace

void Path::Render(const CameraDesc& camera, const SimTerrain* terrain)
{
    // Both refreshes come before any key, base array or curve is read below.
    Refresh();
    RefreshEnds();
    ScreenLines lines(camera);
    const size_t keys = GetKeyCount();
    // The resolution comes from the file: a hostile one draws no more
    // than a bounded number of steps.
    constexpr int64_t kMaxSteps = int64_t{1} << 16;
    // The resolution is steps per span between keys, at least 1: 5 keys at resolution 10 give 40
    // steps, at resolution 0 they give 4. Fewer than two keys give none. The product is formed in
    // 64 bits and cut to 65536 before it is narrowed.
    const int64_t wanted = keys > 1 ? int64_t{std::max(m_resolution, 1)} * static_cast<int64_t>(keys - 1) : 0;
    const auto steps = static_cast<int32_t>(std::min(wanted, kMaxSteps));
    // Divides by steps, so it may be called only when steps is above zero; the loops from 1 to
    // steps ensure that. The last step gives exactly 1.
    auto u = [&](int32_t step) { return static_cast<float>(step) / static_cast<float>(steps); };
    if (m_showSpeed && steps > 0) {
        // The speed graph floats above the path by a fifth of the speed: a speed of 10 is drawn 2
        // units up.
        Math::Vector3f previous = GetPosition(0.0f) + Math::Vector3f{0.0f, 0.2f * GetSpeed(0.0f), 0.0f};
        for (int32_t i = 1; i <= steps; ++i) {
            const Math::Vector3f point = GetPosition(u(i)) + Math::Vector3f{0.0f, 0.2f * GetSpeed(u(i)), 0.0f};
            lines.Line(previous, point, kSpeedColour);
            previous = point;
        }
    }
    for (size_t i = 0; i < keys; ++i) {
        const Math::Vector3f position = GetKeyPosition(i);
        // The base arrays hold key i at index i + 1, while the look vectors and the selection use
        // i itself.
        const Math::Vector3f base{m_baseX[i + 1], m_baseY[i + 1], m_baseZ[i + 1]};
        const bool selected = std::find(m_selection.begin(), m_selection.end(), i) != m_selection.end();
        lines.Marker(position, selected ? m_selectedKeyColour : m_keyColour, terrain);
        // A second, white marker appears only for a key whose position differs from its base; the
        // look line starts at the base in both cases.
        if (!(base == position)) lines.Marker(base, kWhite, terrain);
        lines.Line(base, base + m_lookVectors[i].Normalised() * 3.0f, kRed);
    }
    // The placed curve in the path colour, the moved one in white where
    // it differs.
    for (int32_t i = 1; i <= steps; ++i) {
        const float a = u(i - 1);
        const float b = u(i);
        const Math::Vector3f baseA{Evaluate(m_baseX, a), Evaluate(m_baseY, a), Evaluate(m_baseZ, a)};
        const Math::Vector3f baseB{Evaluate(m_baseX, b), Evaluate(m_baseY, b), Evaluate(m_baseZ, b)};
        lines.Line(baseA, baseB, m_pathColour);
        const Math::Vector3f movedA = GetPosition(a);
        const Math::Vector3f movedB = GetPosition(b);
        // One differing end is enough, so the white curve also includes the segments where it
        // leaves and rejoins the placed one.
        if (!(movedA == baseA) || !(movedB == baseB)) lines.Line(movedA, movedB, kWhite);
    }
    lines.Draw();
}

void PathAnim::Render(const CameraDesc& camera, const SimTerrain* terrain)
{
    // The path draws its own batch first; with depth testing always passing, the marker and
    // heading drawn later lie on top.
    m_path->Render(camera, terrain);
    if (!IsPlaying()) return;
    ScreenLines lines(camera);
    lines.Marker(m_position, kMagenta, terrain);
    // The heading: the rotation about the vertical, declination up.
    const float c = std::cos(m_declination);
    // A unit vector from angles in radians: both at zero point along +x, and a rotation of a
    // quarter turn points along -z.
    const Math::Vector3f heading{std::cos(m_rotation) * c, std::sin(m_declination), -std::sin(m_rotation) * c};
    lines.Line(m_position, m_position + heading * 3.0f, kRed);
    lines.Draw();
}

void MoveAnim::Render(const CameraDesc& camera, const SimTerrain* terrain)
{
    PathAnim::Render(camera, terrain);
    ScreenLines lines(camera);
    const Math::Vector3f half{1.0f, 2.0f, 3.0f};
    // While the animation plays, or a lead-in or arrival is set, the box shows the live transform.
    // Otherwise it previews the first selected key, and with no selection nothing is gathered and
    // Draw returns at once.
    if (IsPlaying() || m_leadIn || m_arrival) {
        lines.Box(m_transform, half, kWhite);
    } else if (!m_path->GetSelection().empty()) {
        const size_t key = m_path->GetSelection().front();
        Math::Matrix43f frame;
        // The tilt is applied before the turn about the vertical, and the position is set last so
        // that neither rotation can move it.
        frame.PostRotateZ(m_path->GetKeyDeclination(key));
        frame.PostRotateY(m_path->GetKeyRotation(key) + Math::kHalfPi);
        frame.SetTranslation(m_path->GetKeyPosition(key));
        lines.Box(frame, half, kWhite);
    }
    lines.Draw();
}
