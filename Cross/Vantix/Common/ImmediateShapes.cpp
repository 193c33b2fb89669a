/*
 * Draws a circle that follows the ground and copies vertex attributes between packed arrays and
 * the streams of a vertex set. The circle asks a callback for the height at each rim point and
 * hands the finished ring to vxDrawPrimitives in one call. Both copy directions share one helper
 * that checks the range, locks the stream and steps through it by its stride.
 */
#include "Cross/Vantix/Common/ImmediateShapes.h"

#include "Cross/Vantix/Common/Vantix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vx {
namespace {

// Rings of up to 32 segments are built on the stack; more go to the heap.
constexpr size_t kStackVertices = 33;
// The vertex count crosses to the device as 16 bits.
constexpr uint32_t kMaxSegments = 0xFFFE;
constexpr float kTwoPi = 6.2831855f;

} // namespace

void DrawGroundCircleWith(GroundHeightQuery height, const void* context, const Math::Vector3f& centre, float radius,
                          uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, uint32_t segments, bool filled)
{
    if (segments == 0 || !height) return;
    // At the limit, count is 0xFFFF and still fits. One segment more would make it 65536, which
    // the 16-bit cast below turns into 0.
    segments = std::min(segments, kMaxSegments);
    const size_t count = segments + 1;

    std::array<ImmediateVertex, kStackVertices> local{};
    std::vector<ImmediateVertex> heap;
    ImmediateVertex* vertices = local.data();
    if (count > kStackVertices) {
        heap.resize(count);
        vertices = heap.data();
    }

    const uint32_t colour = (uint32_t(alpha) << 24) | (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue);
    for (uint32_t n = 0; n < segments; ++n) {
        // Runs from the full turn downwards: with 4 segments the angles are 360, 270, 180 and 90
        // degrees.
        const float angle = kTwoPi * static_cast<float>(segments - n) / static_cast<float>(segments);
        ImmediateVertex& v = vertices[n];
        v.x = centre.x + radius * std::cos(angle);
        v.z = centre.z + radius * std::sin(angle);
        // Needs x and z of this vertex, so it has to come after them.
        v.y = height(context, v.x, v.z) + kGroundCircleLift;
        v.diffuse = colour;
    }
    // Closes the ring with an exact copy, without asking for the height again. A filled circle
    // fans out from this first rim point, as there is no centre vertex.
    vertices[segments] = vertices[0];
    vxDrawPrimitives(nullptr, filled ? PRIM_TRIANGLEFAN : PRIM_LINESTRIP, vertices, static_cast<uint16_t>(count));
}

namespace {

constexpr uint16_t kAllElements = 0xFFFF;

// Shared by both directions: toStream copies packed -> stream.
bool CopyAttribute(VertexSet* set, int32_t attribute, const void* packedIn, void* packedOut, uint16_t first,
                   uint16_t count)
{
    const uint32_t mask = *set->GetFormat();
    // Has to come before the shift below, which is undefined for a negative or too large bit
    // number.
    if (attribute < 0 || attribute >= kVertexComponentCount) throw std::out_of_range("bitset");
    if (!(mask & (1u << attribute))) return false;

    uint32_t n = count;
    // The value 0xFFFF asks for the whole set and is accepted only together with first = 0.
    if (n == kAllElements) {
        if (first != 0) return false;
        n = static_cast<uint16_t>(set->GetCount());
    }
    // Added in 32 bits, so 65000 + 1000 is 66000 and does not wrap round to a small number that
    // would pass.
    if (n == 0 || static_cast<uint32_t>(set->GetCount()) < static_cast<uint32_t>(first) + n) return false;

    int32_t stride = 0;
    auto* stream = static_cast<uint8_t*>(set->Lock(attribute, &stride, 0, kAllElements));
    if (!stream) return false;
    stride &= ~3;
    stream += static_cast<size_t>(first) * stride;

    const size_t size = static_cast<size_t>(VertexComponentSize(attribute));
    // The packed side has no gaps: with size 12 and stride 32, element 2 lies at byte 24 there and
    // at byte 64 in the stream.
    for (uint32_t i = 0; i < n; ++i) {
        if (packedIn)
            std::memcpy(stream + i * stride, static_cast<const uint8_t*>(packedIn) + i * size, size);
        else
            std::memcpy(static_cast<uint8_t*>(packedOut) + i * size, stream + i * stride, size);
    }
    set->Unlock(attribute);
    return true;
}

} // namespace

bool VertexSet::SetAttributeData(VertexSet* set, int32_t attribute, const void* source, uint16_t first, uint16_t count)
{
    if (!set || !source) return false;
    return CopyAttribute(set, attribute, source, nullptr, first, count);
}

bool VertexSet::GetAttributeData(VertexSet* set, int32_t attribute, void* destination, uint16_t first, uint16_t count)
{
    if (!set || !destination) return false;
    return CopyAttribute(set, attribute, nullptr, destination, first, count);
}

} // namespace vx
