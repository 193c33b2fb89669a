/*
 * Works out which stretches of each circle's rim lie outside the other circles and turns them into
 * line-list vertices. Shapes are stored as lists of angle intervals; resolving takes each pair
 * once, finds where the two rims cross and trims the intervals of both. Building vertices reads
 * those lists without changing them, so overlapping rims show whole unless the cuts were made
 * first. Cutting compares angles as plain numbers, which is why they are folded into one turn
 * before they reach it.
 */
#include "simvis/OutlineBuilder.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Sim/SimTerrain.h"
#include "math/MathFunc.h"

#include <algorithm>
#include <cmath>

const float OutlineArcStep = Math::kTwoPi / 15.0f;

namespace {

// Polar angle of (x, z), between -pi/4 and 7 pi/4, from whichever ratio
// keeps the arctangent's argument within [-1, 1].
float OutlinePolarAngle(float x, float z)
{
    // The four branches are the quadrants around +x, -x, +z and -z, and only the +x one can give a
    // negative angle. For (-3, 4) the +z branch applies: atan(3/4) is 36.9 degrees, plus 90 makes
    // 126.9.
    if (std::fabs(z) < std::fabs(x)) return x > 0.0f ? std::atan(z / x) : std::atan(z / x) + Math::kPi;
    return z > 0.0f ? std::atan(-x / z) + Math::kHalfPi : std::atan(-x / z) + 3.0f * Math::kHalfPi;
}

// One turn is enough for the sums formed in CutOverlap: with both polar angles between -pi/4 and 7
// pi/4 they lie between -3 pi/2 and 7 pi/2. An angle of exactly 2 pi stays as it is.
float OutlineWrapOnce(float angle)
{
    if (angle > Math::kTwoPi) return angle - Math::kTwoPi;
    if (angle < 0.0f) return angle + Math::kTwoPi;
    return angle;
}

Math::Vector3f OutlineRimPoint(const Math::Vector3f& centre, float radius, float angle)
{
    return {centre.x + radius * std::cos(angle), centre.y, centre.z + radius * std::sin(angle)};
}

} // namespace

// A bare arc from 0 to 90 degrees gives rim points at 0, 24, 48, 72 and 90, five in all; as a
// sector it has the centre at both ends and seven.
int BuildArcPoints(Math::Vector3f* out, const Math::Vector3f& centre, float radius, float start, float end,
                   int32_t kind)
{
    // More than a full turn would need more rim points than the array has.
    if (end - start > Math::kTwoPi) end = start + Math::kTwoPi;
    int count = 0;
    if (kind == ArcKind_CentreThenArc || kind == ArcKind_Sector) out[count++] = centre;
    out[count++] = OutlineRimPoint(centre, radius, start);
    // Rounding of the summed angle may add one step past a full turn; the
    // limit keeps room for the end point and a closing centre.
    for (float angle = start + OutlineArcStep; end >= angle && count < kMaxArcPoints - 2; angle += OutlineArcStep)
        out[count++] = OutlineRimPoint(centre, radius, angle);
    // The end point is written exactly, wherever the steps stopped. If the last step already
    // landed on it, the two points coincide.
    out[count++] = OutlineRimPoint(centre, radius, end);
    if (kind == ArcKind_ArcThenCentre || kind == ArcKind_Sector) out[count++] = centre;
    return count;
}

void OutlineCircle::CutInterval(float s, float e)
{
    if (e < s) {
        CutInterval(0.0f, e);
        e = Math::kTwoPi;
    }
    bool remembered = false;
    OutlineArc piece;
    for (OutlineArc& arc : arcs) {
        const float as = arc.start;
        const float ae = arc.end;
        if (as <= s && ae >= e) {
            // The cut lies inside this arc and splits it. Either half can come out empty when the
            // cut shares an end with the arc; BuildVertices skips such arcs. The new half inherits
            // the visibility, so a hidden arc stays hidden.
            arc.end = s;
            piece = OutlineArc{e, ae, arc.visible, ArcKind_ArcOnly};
            remembered = true;
        } else if (as >= s && ae <= e) {
            // Swallowed arcs are hidden instead of erased, since erasing would invalidate the
            // loop's iterators.
            arc.visible = false;
        } else if (as < s && ae > s) {
            arc.end = s;
        } else if (as < e && ae > e) {
            arc.start = e;
        }
    }
    // Added after the loop for the same reason: growing the list inside it could move the arcs
    // being walked.
    if (remembered) arcs.push_back(piece);
}

void OutlineCircle::CutOverlap(OutlineCircle& other)
{
    const float dx = other.centre.x - centre.x;
    const float dz = other.centre.z - centre.z;
    float d2 = dx * dx + dz * dz;
    // This compares the squared distance, so centres within about 0.03 of each other count as the
    // same spot. It also keeps d away from zero for the divisions below.
    if (d2 <= OutlineBuilder::kTolerance) return;
    const float delta = radius - other.radius;
    // Squared form of "the radii differ by more than the distance". Radii 5 and 2 with centres 2
    // apart give 9 > 4, so the smaller circle's whole rim is hidden.
    if (delta * delta > d2) {
        // One lies wholly inside the other.
        OutlineCircle& inner = delta > 0.0f ? other : *this;
        for (OutlineArc& arc : inner.arcs) arc.visible = false;
        return;
    }
    const float d = std::sqrt(d2);
    if (d >= radius + other.radius - OutlineBuilder::kTolerance) return;
    d2 = d * d;
    const float rA2 = radius * radius;
    const float rB2 = other.radius * other.radius;
    // The crossing points lie a along the line between the centres and hA to either side of it.
    // For two radii of 5 with centres 8 apart, nA is 64, a is 4 and hA is 3. A negative a means
    // the crossings lie behind this centre, and more than half the rim is cut.
    const float nA = d2 - rB2 + rA2;
    const float a = nA / (2.0f * d);
    const float hA = std::sqrt((4.0f * d2 * rA2 - nA * nA) / (4.0f * d2));
    if (hA == 0.0f) return;
    const float nB = d2 - rA2 + rB2;
    const float b = nB / (2.0f * d);
    const float hB2 = (4.0f * d2 * rB2 - nB * nB) / (4.0f * d2);
    const float hB = hB2 > 0.0f ? std::sqrt(hB2) : 0.0f;

    const float theta = OutlinePolarAngle(dx, dz);
    // Turns the local crossing angles into world angles by adding the direction to the other
    // centre. With that centre along +x, the example above cuts this rim from 5.64 to 0.64, across
    // the wrap.
    const float aEnd = OutlineWrapOnce(theta + OutlinePolarAngle(a, hA));
    const float aStart = OutlineWrapOnce(theta + OutlinePolarAngle(a, -hA));
    // Seen from the other circle the line runs the opposite way, hence the half turn: its cut goes
    // from 2.50 to 3.79, centred on pi.
    const float bEnd = OutlineWrapOnce(theta - Math::kPi + OutlinePolarAngle(b, hB));
    const float bStart = OutlineWrapOnce(theta - Math::kPi + OutlinePolarAngle(b, -hB));
    CutInterval(aStart, aEnd);
    other.CutInterval(bStart, bEnd);
}

// An arc that crosses +x is stored as two, since an interval may not wrap. A start of 6 and end of
// 7 shift to -0.28 and 0.72, giving 6 to 2 pi with the leading radius line and 0 to 0.72 with the
// trailing one.
void OutlineBuilder::AddArc(const Math::Vector3f& centre, float radius, float start, float end, const uint32_t& colour,
                            bool fixedHeight, float height)
{
    if (end > Math::kTwoPi) {
        start -= Math::kTwoPi;
        end -= Math::kTwoPi;
    }
    // A span of a turn or more is the whole circle: its arcs stay within
    // one turn.
    if (!(end - start < Math::kTwoPi)) {
        // The negated test above also sends a span that is not a number here.
        start = 0.0f;
        end = Math::kTwoPi;
    }
    OutlineCircle& circle = m_circles.emplace_back();
    circle.centre = centre;
    circle.radius = radius;
    circle.colour = colour;
    circle.fixedHeight = fixedHeight;
    circle.height = height;
    const bool partial = end - start < Math::kTwoPi;
    if (start >= 0.0f) {
        circle.arcs.push_back({start, end, true, partial ? ArcKind_Sector : ArcKind_ArcOnly});
    } else {
        circle.arcs.push_back(
            {start + Math::kTwoPi, Math::kTwoPi, true, partial ? ArcKind_CentreThenArc : ArcKind_ArcOnly});
        circle.arcs.push_back({0.0f, end, true, partial ? ArcKind_ArcThenCentre : ArcKind_ArcOnly});
    }
}

void OutlineBuilder::AddCircle(const Math::Vector3f& centre, float radius, const uint32_t& colour, bool fixedHeight,
                               float height)
{
    AddArc(centre, radius, 0.0f, Math::kTwoPi, colour, fixedHeight, height);
}

void OutlineBuilder::Resolve()
{
    std::sort(m_circles.begin(), m_circles.end(),
              [](const OutlineCircle& l, const OutlineCircle& r) { return l.centre.x < r.centre.x; });
    // Each pair is visited once, because CutOverlap trims both circles. Cuts only ever remove rim,
    // so the result does not depend on the order of the pairs.
    for (size_t i = 0; i < m_circles.size(); ++i) {
        for (size_t j = i + 1; j < m_circles.size(); ++j) {
            OutlineCircle& ci = m_circles[i];
            OutlineCircle& cj = m_circles[j];
            const float reach = ci.radius + cj.radius;
            const float dx = ci.centre.x - cj.centre.x;
            const float dz = ci.centre.z - cj.centre.z;
            if (reach * reach > dx * dx + dz * dz) ci.CutOverlap(cj);
        }
    }
}

void OutlineBuilder::BuildVertices(std::vector<vx::ImmediateVertex>& out, const SimTerrain* terrain) const
{
    out.clear();
    out.reserve(512);
    Math::Vector3f points[kMaxArcPoints];
    std::vector<Math::Vector3f> samples;
    for (const OutlineCircle& circle : m_circles) {
        for (const OutlineArc& arc : circle.arcs) {
            if (!arc.visible || !(arc.end > arc.start)) continue;
            // Only x and z of these points are used below; height comes from the terrain samples,
            // zero or the circle's fixed height.
            const int count = BuildArcPoints(points, circle.centre, circle.radius, arc.start, arc.end, arc.kind);
            for (int k = 1; k < count; ++k) {
                samples.clear();
                const Math::Vector3f& from = points[k - 1];
                const Math::Vector3f& to = points[k];
                if (terrain) {
                    terrain->BuildGroundPath(samples, from.x, from.z, to.x, to.z, kSampleStep);
                } else {
                    samples.push_back({from.x, 0.0f, from.z});
                    samples.push_back({to.x, 0.0f, to.z});
                }
                // Each neighbouring pair of samples becomes a separate segment, so n samples give
                // 2(n - 1) vertices.
                for (size_t q = 1; q < samples.size(); ++q) {
                    for (const Math::Vector3f* p : {&samples[q - 1], &samples[q]}) {
                        vx::ImmediateVertex& v = out.emplace_back();
                        v.x = p->x;
                        v.y = (circle.fixedHeight ? circle.height : p->y) + kLift;
                        v.z = p->z;
                        v.diffuse = circle.colour;
                        v.specular = 0xFF000000u;
                    }
                }
            }
        }
    }
}

void OutlineBuilder::Draw(const SimTerrain* terrain) const
{
    std::vector<vx::ImmediateVertex> vertices;
    BuildVertices(vertices, terrain);
    // The device takes a 16-bit count: larger sets go in whole segments.
    constexpr size_t kMaxCall = 65534;
    size_t done = 0;
    // The test comes last, so an empty set still makes one call with a count of 0. With 70000
    // vertices the calls take 65534 and 4466.
    do {
        const size_t count = std::min(kMaxCall, vertices.size() - done);
        vxDrawPrimitives(nullptr, vx::PRIM_LINELIST, vertices.data() + done, static_cast<uint16_t>(count));
        done += count;
    } while (done < vertices.size());
}
