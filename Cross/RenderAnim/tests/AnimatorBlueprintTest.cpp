// Visual blueprints: the attribute files' look-up chain, broken files, the
// warehouse type, and the attribute map.
#include "Cross/RenderAnim/AnimatorBlueprint.h"

#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AnimatorBlueprintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Paths that start with "DATA:" now resolve into the temporary folder, so the look-ups
        // read only what a test has written there.
        ASSERT_TRUE(FilePath::AddAlias("data", "animbp", 100,
                                       FilePathHD::Create(m_folder.Path().string().c_str(), FilePath::Mode_Read)));
    }
    void TearDown() override { FilePath::RemoveAlias("data", "animbp"); }

    // As a member it is built before SetUp and destroyed after TearDown, so the alias never points
    // at a folder that is already gone.
    TempFolder m_folder{"animbp"};
};

// The attribute file of a name: the model's own, else its folder's
// defaults, else the shared defaults; each read replaces every attribute.
TEST_F(AnimatorBlueprintTest, AttributeFilesFollowTheLookupChain)
{
    m_folder.Write("Art/EBPs/DefaultSimVisAttributes.LUA",
                   "simvis_attributes = { speed = 1 }\nsimvis_attributes_strings = { shadow_texture = 'shared' }\n");
    m_folder.Write("Art/EBPs/Tanks/Tank.LUA",
                   "simvis_attributes = { speed = 3, occluder = 1 }\n"
                   "simvis_attributes_strings = { speed = 'fast', shadow_texture = 'tank' }\n");
    // The folder's defaults set no strings. The Jeep must therefore end with no shadow texture,
    // which shows that the shared defaults are not merged in underneath.
    m_folder.Write("Art/EBPs/Tanks/DefaultSimVisAttributes.LUA", "simvis_attributes = { speed = 2 }\n");
    struct Case {
        const char* name;
        const char* file;
        float speed;
        const char* shadow; // "" when the file sets none
    };
    // Each file has its own speed, so the number read tells which one was used: the Tank has its
    // own file, the Jeep falls back to its folder's defaults, and the Scout, whose folder has
    // none, gets the shared ones.
    const Case kCases[] = {
        {"Art/EBPs/Tanks/Tank", "DATA:Art/EBPs/Tanks/Tank.LUA", 3.0f, "tank"},
        {"Art/EBPs/Tanks/Jeep", "DATA:Art/EBPs/Tanks/DefaultSimVisAttributes.LUA", 2.0f, ""},
        {"Art/EBPs/Scouts/Scout", AnimatorBlueprint::kDefaultAttributesPath, 1.0f, "shared"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        AnimatorBlueprint blueprint(c.name);
        // Set before the load, to show that a successful read replaces what was there and does not
        // add to it.
        blueprint.GetAttributes().SetString("stale", "x");
        ASSERT_TRUE(AnimatorBlueprint::LoadAttributes(blueprint, c.name));
        EXPECT_EQ(blueprint.GetAttributesPath(), c.file);
        const GameAttributeMap& map = blueprint.GetAttributes();
        EXPECT_FLOAT_EQ(map.GetFloat("speed"), c.speed);
        std::string shadow;
        map.GetString("shadow_texture", shadow);
        EXPECT_EQ(shadow, c.shadow);
        EXPECT_FALSE(map.HasString("stale")) << "a read empties both arrays first";
    }
    AnimatorBlueprint tank("Art/EBPs/Tanks/Tank");
    ASSERT_TRUE(AnimatorBlueprint::LoadAttributes(tank, "Art/EBPs/Tanks/Tank"));
    std::string speed;
    tank.GetAttributes().GetString("speed", speed);
    EXPECT_EQ(speed, "fast") << "a string may share a float's name";
    EXPECT_FLOAT_EQ(tank.GetAttributes().GetFloat("speed"), 3.0f);
}

TEST_F(AnimatorBlueprintTest, BrokenOrMissingFilesLeaveTheAttributesWithAWarning)
{
    m_folder.Write("Art/EBPs/Broken.LUA", "simvis_attributes = = 3\n");
    // This is valid syntax, unlike the first file, so the load has to fail when the call to os
    // runs. Both kinds of failure must give the same report.
    m_folder.Write("Art/EBPs/Escape.LUA", "simvis_attributes = { speed = os.time() }\n");
    for (const char* name : {"Art/EBPs/Broken", "Art/EBPs/Escape"}) {
        SCOPED_TRACE(name);
        AnimatorBlueprint blueprint(name);
        // A good read would drop this value, so finding it afterwards shows that a failed read
        // does not empty the map.
        blueprint.GetAttributes().SetFloat("kept", 5.0f);
        db::CaptureSink log;
        EXPECT_FALSE(AnimatorBlueprint::LoadAttributes(blueprint, name));
        EXPECT_TRUE(HasLineStarting(log, std::string("RENDER ANIM -- '") + name + "': Unable to read the attributes"))
            << "a broken file is reported";
        EXPECT_FLOAT_EQ(blueprint.GetAttributes().GetFloat("kept"), 5.0f);
    }
    AnimatorBlueprint orphan("Other/Orphan"); // no file, no defaults anywhere
    orphan.GetAttributes().SetFloat("kept", 5.0f);
    EXPECT_FALSE(AnimatorBlueprint::LoadAttributes(orphan, "Other/Orphan"));
    EXPECT_FLOAT_EQ(orphan.GetAttributes().GetFloat("kept"), 5.0f);
}

// The warehouse keeps visual blueprints under "Art/EBPs/<entity blueprint>",
// each named like its entity blueprint; a holder is refilled, never leaked.
TEST_F(AnimatorBlueprintTest, EntityVisualsComeFromTheWarehouse)
{
    const AnimatorBlueprintTypeInfo& type = AnimatorBlueprintTypeInfo::Instance();
    EXPECT_STREQ(type.GetTypeName(), "Animator Blueprint");
    EXPECT_TRUE(type.GetFlag());
    char translated[Inv::kMaxResourceName];
    // Backslashes become slashes and the case is kept, unlike the anim type, which folds the case
    // and leaves the separators.
    type.TranslateName(translated, "Art\\EBPs\\Tank");
    EXPECT_STREQ(translated, "Art/EBPs/Tank");

    Inv::Resource* holder = nullptr;
    LoadAnimatorBlueprint(holder, "Tank"); // no warehouse yet
    EXPECT_EQ(holder, nullptr);

    m_folder.Write("Art/EBPs/Tank.LUA", "simvis_attributes = { speed = 3 }\n");
    Inv::Warehouse::Setup();
    LoadAnimatorBlueprint(holder, "Tank");
    ASSERT_NE(holder, nullptr);
    Inv::Resource* tank = holder;
    const auto* blueprint = tank->GetDataAs<AnimatorBlueprint>();
    // The blueprint carries the short entity name, while its model path is the full warehouse name
    // with the folder in front.
    EXPECT_STREQ(blueprint->GetName(), "Tank");
    EXPECT_EQ(blueprint->GetModelPath(), "Art/EBPs/Tank");
    EXPECT_FLOAT_EQ(blueprint->GetAttributes().GetFloat("speed"), 3.0f);
    EXPECT_EQ(tank->GetRefCount(), 1u);

    // Refilling the holder must release its old reference first. The tank then drops to 0 but
    // stays in the warehouse, so its count can still be read.
    LoadAnimatorBlueprint(holder, "Jeep");
    EXPECT_NE(holder, tank);
    EXPECT_EQ(tank->GetRefCount(), 0u) << "the old one is released";
    LoadAnimatorBlueprint(holder, "");
    ASSERT_NE(holder, nullptr) << "a folder names no visual: the missing model's stands in";
    EXPECT_STREQ(holder->GetDataAs<AnimatorBlueprint>()->GetName(), "MissingModel");
    // The last reference is given back while the warehouse still exists, since the shutdown takes
    // the resources with it.
    holder->Release();
    Inv::Warehouse::Shutdown();
}

// A warehouse name finds the same blueprint its entity name loads; a flush
// of the blueprints destroys those nothing holds and keeps the held ones.
TEST_F(AnimatorBlueprintTest, BlueprintsAreFoundByWarehouseNameAndFlushedWhenUnheld)
{
    Inv::Resource* found = nullptr;
    FindAnimatorBlueprint(found, "Art/EBPs/Tank"); // no warehouse yet
    EXPECT_EQ(found, nullptr);
    FlushAnimatorBlueprints(); // nothing to flush, no fault

    m_folder.Write("Art/EBPs/Tank.LUA", "simvis_attributes = { speed = 3 }\n");
    Inv::Warehouse::Setup();
    const AnimatorBlueprintTypeInfo& type = AnimatorBlueprintTypeInfo::Instance();
    Inv::Resource* loaded = nullptr;
    LoadAnimatorBlueprint(loaded, "Tank");
    // This call takes the full warehouse name, whereas LoadAnimatorBlueprint takes the entity name
    // and adds the folder itself.
    FindAnimatorBlueprint(found, "Art/EBPs/Tank");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, loaded) << "no folder is put in front of a warehouse name";
    // The two holders, loaded and found, each count once on the same resource.
    EXPECT_EQ(found->GetRefCount(), 2u);
    // No file or defaults exist for the Jeep here, yet a blueprint is still made. Missing
    // attributes do not stop a visual from existing.
    FindAnimatorBlueprint(found, "Art/EBPs/Jeep");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->GetDataAs<AnimatorBlueprint>()->GetName(), "Jeep");
    EXPECT_EQ(loaded->GetRefCount(), 1u) << "the holder let go of the tank";
    // Passing no name releases the Jeep, which leaves it without holders and ready for the flush
    // below.
    FindAnimatorBlueprint(found, nullptr);
    EXPECT_EQ(found, nullptr) << "no name empties the holder";

    FlushAnimatorBlueprints();
    EXPECT_EQ(Inv::Warehouse::Instance().FindNamedResource("Art/EBPs/Jeep", type), nullptr);
    EXPECT_EQ(Inv::Warehouse::Instance().FindNamedResource("Art/EBPs/Tank", type), loaded) << "held: kept";
    // After this release the next flush destroys the tank, so the pointer must not be used again.
    loaded->Release();
    FlushAnimatorBlueprints();
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(type), 0u);
    Inv::Warehouse::Shutdown();
}

} // namespace

namespace {

TEST(GameAttributeMap, SetGetRemoveAndDump)
{
    GameAttributeMap map;
    EXPECT_FALSE(map.HasFloat("never_used_anywhere"));
    // A missing float gives a fixed marker value. A missing string instead leaves the caller's
    // text as it was, so the caller can put a default there first.
    EXPECT_EQ(map.GetFloat("never_used_anywhere"), GameAttributeMap::kMissingFloat);
    std::string text = "unchanged";
    map.GetString("never_used_anywhere", text);
    EXPECT_EQ(text, "unchanged");

    map.SetFloat("occluder", 1.0f);
    map.SetFloat("always_visible", 0.0f);
    // Overwriting keeps the name's place in the order, so occluder is still listed before
    // always_visible in the dump.
    map.SetFloat("occluder", 2.0f); // overwrites
    map.SetString("shadow_texture", "blob");
    EXPECT_EQ(map.GetFloatCount(), 2u);
    EXPECT_FLOAT_EQ(map.GetFloat("occluder"), 2.0f);
    EXPECT_FALSE(map.HasString("occluder")) << "floats and strings are apart";
    {
        // The sink lives only in this block, so it captures the lines of the dump and nothing from
        // the calls around it.
        db::CaptureSink log;
        map.Dump();
        const std::vector<std::string> lines = log.Texts();
        // Floats come first, printed with six decimals, then a separator line and the strings.
        // Sorting by name would put always_visible first.
        const std::vector<std::string> expected = {
            "----------------------gameattributemap-START-------------------------",
            "occluder=2.000000",
            "always_visible=0.000000",
            "---",
            "shadow_texture=blob",
            "----------------------gameattributemap-END---------------------------",
        };
        EXPECT_EQ(lines, expected) << "key order: the order names were first set";
    }
    map.RemoveFloat("occluder");
    // Removing a name that is already gone does nothing, and the other entries stay.
    map.RemoveFloat("occluder");
    EXPECT_FALSE(map.HasFloat("occluder"));
    EXPECT_TRUE(map.HasFloat("always_visible"));
    map.RemoveString("shadow_texture");
    EXPECT_FALSE(map.HasString("shadow_texture"));
    map.Clear();
    EXPECT_EQ(map.GetFloatCount() + map.GetStringCount(), 0u);
}

} // namespace
