#pragma once
// The merged ground outline of a set of circles and circle sectors: where
// shapes of one set overlap, only the rim of their union is drawn. The
// caller owns one builder and reuses it every frame: Reset, AddArc or
// AddCircle for each shape, then (unless IsEmpty) Resolve and Draw.
//
// Each circle keeps the angle intervals of its rim still to be drawn
// (OutlineArc, radians in [0, 2 pi], from +x towards +z); resolving cuts,
// for every overlapping pair, the part of each rim inside the other circle
// out of its list. The straight radius lines of a sector are never cut.
// Drawing follows the terrain surface (lifted 0.05) unless a circle has a
// fixed height, and issues one line-list call for the whole set.
//
// Angles are taken as given, except that an end beyond 2 pi moves the
// shape back by one turn and a span of more than a full turn is drawn as a
// full circle. Main thread only.
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

#include <boost/container/small_vector.hpp>

class SimTerrain;
namespace vx {
struct ImmediateVertex;
}

// Which centre points the drawn line of an arc includes.
enum ArcKind : int32_t {
    ArcKind_CentreThenArc = 0, // a sector's leading radius line and rim
    ArcKind_ArcThenCentre = 1, // rim and trailing radius line
    ArcKind_Sector = 2,        // centre, arc, centre
    ArcKind_ArcOnly = 3,
};

struct OutlineArc {
    float start = 0.0f;
    float end = 0.0f;
    bool visible = true;
    int32_t kind = ArcKind_ArcOnly;
};

struct OutlineCircle {
    Math::Vector3f centre; // x and z on the ground; y only for sector centres
    float radius = 0.0f;
    uint32_t colour = 0; // packed vertex colour
    boost::container::small_vector<OutlineArc, 32> arcs;
    bool fixedHeight = false;
    float height = 0.0f;

    // Cuts from this circle and `other` the rim piece of each inside the
    // other (heights ignored; circles on the same spot cut nothing).
    void CutOverlap(OutlineCircle& other);
    // Removes the counter-clockwise interval from s to e from the arcs (an
    // interval with e < s wraps past 2 pi).
    void CutInterval(float s, float e);
};

// The points of one arc's line: optional centre, rim points every
// OutlineArcStep from start, the rim point at end, optional centre. At most
// kMaxArcPoints; a span longer than a full turn is taken as a full turn so
// nothing is written past `out`. Returns the count.
constexpr int kMaxArcPoints = 19;
int BuildArcPoints(Math::Vector3f* out, const Math::Vector3f& centre, float radius, float start, float end,
                   int32_t kind);
// Tessellation step of the rim: 2 pi / 15.
extern const float OutlineArcStep;

class OutlineBuilder {
public:
    static constexpr float kLift = 0.05f;       // above the sampled surface
    static constexpr float kSampleStep = 1.0f;  // metres between surface samples
    static constexpr float kTolerance = 0.001f; // distances

    void Reset() { m_circles.clear(); }
    void AddArc(const Math::Vector3f& centre, float radius, float start, float end, const uint32_t& colour,
                bool fixedHeight, float height);
    void AddCircle(const Math::Vector3f& centre, float radius, const uint32_t& colour, bool fixedHeight, float height);
    bool IsEmpty() const { return m_circles.empty(); }
    // Sorts the circles by centre x and cuts every overlapping pair.
    void Resolve();
    // Fills `out` with the line-list vertices of every visible arc, draped
    // on `terrain` (null: the ground at height 0).
    void BuildVertices(std::vector<vx::ImmediateVertex>& out, const SimTerrain* terrain) const;
    // One line-list draw of the whole set, inside the handlers' scene. A
    // set beyond 65535 vertices is drawn in several calls.
    void Draw(const SimTerrain* terrain) const;

    const std::vector<OutlineCircle>& GetCircles() const { return m_circles; }

private:
    std::vector<OutlineCircle> m_circles;
};
