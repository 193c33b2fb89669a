/*
 * Runs a table of point pairs through GetDirToTarget and compares the x and z that come back.
 */
#include "Engine/Sim/EntityUtil.h"

#include <gtest/gtest.h>

#include "Engine/Sim/Entity.h"

namespace {

TEST(EntityUtil, TheDirectionToATargetLiesOnTheGroundAndHasUnitLength)
{
    struct Case {
        const char* name;
        float from[3];
        float to[3];
        float x;
        float z;
    };
    // The "height ignored" pair lies 3 and 4 apart on the ground, length 5, hence 0.6 and 0.8.
    // Points with no ground distance between them have no direction, so zero is expected there,
    // not unit length.
    const Case cases[] = {
        {"along x", {1, 0, 1}, {5, 0, 1}, 1.0f, 0.0f},          {"along -z", {0, 0, 0}, {0, 0, -2}, 0.0f, -1.0f},
        {"height ignored", {0, -7, 0}, {3, 20, 4}, 0.6f, 0.8f}, {"straight above", {2, 0, 3}, {2, 9, 3}, 0.0f, 0.0f},
        {"one spot", {2, 1, 3}, {2, 1, 3}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity from(1, nullptr);
        Entity to(2, nullptr);
        from.SetPosition(c.from[0], c.from[1], c.from[2]);
        to.SetPosition(c.to[0], c.to[1], c.to[2]);
        const EntityUtil::GroundDirection dir = EntityUtil::GetDirToTarget(from, to);
        EXPECT_FLOAT_EQ(dir.x, c.x);
        EXPECT_FLOAT_EQ(dir.z, c.z);
    }
}

} // namespace
