#include "Cross/FX/FXUtil.h"

#include "Cross/FX/FXManager.h"

#include <gtest/gtest.h>

namespace {

TEST(FXCollisionTest, TheDefaultSurfaceIsTheGroundPlane)
{
    const FXCollisionSurf& ground = FXDefaultCollisionSurface();
    struct Case {
        const char* name;
        Math::Vector3f start, end;
        bool hits;
        Math::Vector3f hit;
    } cases[] = {
        {"down through it", {0, 5, 0}, {0, -5, 0}, true, {0, 0, 0}},
        {"up through it", {2, -1, 3}, {2, 3, 3}, true, {2, 0, 3}},
        {"stops above it", {0, 5, 0}, {0, 1, 0}, false, {}},
        {"horizontal", {0, 0, 0}, {5, 0, 0}, false, {}},
        {"ends on it", {0, 2, 0}, {0, 0, 0}, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Math::Vector3f hit{9, 9, 9}, normal{9, 9, 9};
        ASSERT_EQ(ground.IntersectSegment(c.start, c.end, hit, normal), c.hits);
        if (!c.hits) continue;
        EXPECT_EQ(hit, c.hit);
        EXPECT_EQ(normal, (Math::Vector3f{0, 1, 0}));
    }
    EXPECT_TRUE(ground.IsInFront({0, 0, 0}));
    EXPECT_FALSE(ground.IsInFront({0, -0.5f, 0}));

    FXCollisionSurfPlanar wall;
    wall.SetPlane(1, 0, 0, -2); // x = 2
    Math::Vector3f hit, normal;
    ASSERT_TRUE(wall.IntersectSegment({0, 0, 0}, {4, 0, 0}, hit, normal));
    EXPECT_EQ(hit, (Math::Vector3f{2, 0, 0}));
}

TEST(FXRandomTest, DrawsFromTheManagersGenerator)
{
    EXPECT_EQ(FXRandomUnit(), 0.0f); // no manager
    ASSERT_TRUE(FXManager::Create(false, false));
    Random expected(4);
    const float a = FXRandomUnit();
    EXPECT_EQ(a, static_cast<float>(expected.GetUnitInclusive()));
    EXPECT_GE(a, 0.0f);
    EXPECT_LE(a, 1.0f);
    FXManager::Destroy();
}

TEST(FXResourcePathTest, NamesWithoutAnAliasComeFromTheEffectFolder)
{
    std::string path;
    ASSERT_TRUE(FXResourcePath(path, "spark.tga"));
    EXPECT_EQ(path, "DATA:ART/FX/spark.tga");
    ASSERT_TRUE(FXResourcePath(path, "Data:Art/Other/spark.tga"));
    EXPECT_EQ(path, "Data:Art/Other/spark.tga");
    EXPECT_FALSE(FXResourcePath(path, std::string(300, 'x').c_str()));
    EXPECT_FALSE(FXResourcePath(path, nullptr));
}

} // namespace
