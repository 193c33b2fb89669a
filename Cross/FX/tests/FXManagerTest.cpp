#include "Cross/FX/FXManager.h"

#include "Cross/FX/tests/FXTestStyle.h"
#include "Cross/RenderAnim/ModelEventServices.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using fxtest::AddTestType;
using fxtest::Log;
using fxtest::ObjOf;
using fxtest::TestType;

class FXManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Log().clear(); }
    void TearDown() override
    {
        FXManager::Destroy();
        Log().clear();
    }
};

TEST_F(FXManagerTest, OneManagerBetweenCreateAndDestroy)
{
    EXPECT_EQ(FXManager::Instance(), nullptr);
    ASSERT_TRUE(FXManager::Create(true, false));
    FXManager* first = FXManager::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsDisabled());
    EXPECT_FALSE(first->IsLoggingUsage());

    // A second Create keeps the first manager and its flags.
    EXPECT_FALSE(FXManager::Create(false, true));
    EXPECT_EQ(FXManager::Instance(), first);
    EXPECT_TRUE(FXManager::Instance()->IsDisabled());

    FXManager::Destroy();
    EXPECT_EQ(FXManager::Instance(), nullptr);
    FXManager::Destroy(); // nothing left: harmless
    ASSERT_TRUE(FXManager::Create(false, true));
    EXPECT_FALSE(FXManager::Instance()->IsDisabled());
    EXPECT_TRUE(FXManager::Instance()->IsLoggingUsage());
}

TEST_F(FXManagerTest, DefaultsOfANewManager)
{
    FXManager manager(false, false);
    EXPECT_EQ(manager.GetDetailLevel(), 1.0f);
    EXPECT_FALSE(manager.GetPrecacheAll());
    EXPECT_EQ(manager.GetMaxTimeStep(), 8.0f);
    EXPECT_STREQ(manager.GetFXFolder(), "DATA:ART/FX/");
    EXPECT_STREQ(FXManager::GetFXExtension(), ".lua");
    // The styles' draws are reproducible: the generator starts at seed 4.
    Random expected(4);
    EXPECT_EQ(manager.GetRandom().GetSeed(), 4u);
    EXPECT_EQ(manager.GetRandom().GetUInt32(), expected.GetUInt32());
    FXManager::Statistics stats;
    stats.fill(7);
    manager.GetStatistics(stats);
    for (uint32_t word : stats) EXPECT_EQ(word, 0u);
}

TEST_F(FXManagerTest, DetailLevelIsClampedToZeroToOne)
{
    struct Case {
        float in;
        float stored;
    } cases[] = {
        {0.0f, 0.0f},
        {0.5f, 0.5f},
        {1.0f, 1.0f},
        {1.5f, 1.0f},
        {-2.0f, 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    FXManager manager(false, false);
    for (const Case& c : cases) {
        manager.SetDetailLevel(c.in);
        EXPECT_EQ(manager.GetDetailLevel(), c.stored) << c.in;
    }
}

TEST_F(FXManagerTest, FolderIsCutToItsBuffer)
{
    FXManager manager(false, false);
    manager.SetFXFolder("Data:Mod/FX/");
    EXPECT_STREQ(manager.GetFXFolder(), "Data:Mod/FX/");
    manager.SetFXFolder(std::string(400, 'x').c_str());
    EXPECT_EQ(std::string(manager.GetFXFolder()).size(), FXManager::kMaxFolder - 1);
    manager.SetFXFolder(nullptr);
    EXPECT_STREQ(manager.GetFXFolder(), "");
}

TEST_F(FXManagerTest, TypeNamesAreLowerCasedAndCutToTheirBuffer)
{
    TestType type;
    type.SetName("Big_Boom-2");
    EXPECT_STREQ(type.GetName(), "big_boom-2");
    EXPECT_TRUE(type.SetName(nullptr));
    EXPECT_STREQ(type.GetName(), "");
    type.SetName(std::string(2000, 'A').c_str());
    EXPECT_EQ(std::string(type.GetName()), std::string(FXManager::Type::kMaxName - 1, 'a'));
}

// Effects are started by name every few frames, and the look-up remembers
// what it found by the address of the caller's text and by the name's
// hash: the answer must still follow the characters alone, in any case,
// from any buffer, cut as type names are.
TEST_F(FXManagerTest, TypesAreFoundByTheirNamesWhateverTextCarriesThem)
{
    FXManager manager(false, false);
    TestType* spark = AddTestType(manager, "spark");
    TestType* smoke = AddTestType(manager, "Smoke");
    TestType* cut = AddTestType(manager, std::string(2000, 'L').c_str());
    const std::string fullLength(FXManager::Type::kMaxName - 1, 'l');
    const struct Case {
        std::string name;
        FXManager::Type* type;
    } cases[] = {
        {"spark", spark},
        {"SPARK", spark},
        {"sMoKe", smoke},
        {"spar", nullptr},
        {"sparks", nullptr},
        {"smoke ", nullptr},
        {fullLength, cut},
        {std::string(3000, 'L'), cut},
        {fullLength.substr(1), nullptr},
    };
    std::vector<char> text(4000);
    // The second round answers from what the first remembered.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name.substr(0, 12) + " " + std::to_string(c.name.size()));
            std::copy(c.name.c_str(), c.name.c_str() + c.name.size() + 1, text.begin()); // one buffer for all
            EXPECT_EQ(manager.FindOrLoadType(text.data()), c.type);
            EXPECT_EQ(manager.FindOrLoadType(c.name.c_str()), c.type);
        }
    }
    // Released types are not remembered: the table's new one is found.
    manager.Reset();
    TestType* again = AddTestType(manager, "spark");
    std::copy_n("SPARK", 6, text.begin());
    EXPECT_EQ(manager.FindOrLoadType(text.data()), again);
    EXPECT_EQ(manager.FindOrLoadType("spark"), again);
}

// A remembered name is confirmed by reading the caller's text, and no
// further than its page: texts that end anywhere up to the last byte
// before a page that cannot be read, names of one to four words and
// longer, each then shortened and lengthened in place.
TEST_F(FXManagerTest, RememberedNamesAreConfirmedUpToTheEndOfTheTextsPage)
{
    FXManager manager(false, false);
    const std::string names[] = {"fx", "spark", "bench_ring", "a_rather_long_effect_name", std::string(40, 'q')};
    std::vector<FXManager::Type*> types;
    for (const std::string& name : names) types.push_back(AddTestType(manager, name.c_str()));
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* block = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(block) + page, page, PROT_NONE), 0);
    char* const end = static_cast<char*>(block) + page;
    for (size_t n = 0; n < std::size(names); ++n) {
        const std::string& name = names[n];
        for (size_t back = name.size() + 1; back <= name.size() + 40; ++back) {
            SCOPED_TRACE(name + " ending " + std::to_string(back - name.size() - 1) + " before the page");
            char* const text = end - back;
            std::memcpy(text, name.c_str(), name.size() + 1);
            EXPECT_EQ(manager.FindOrLoadType(text), types[n]);
            EXPECT_EQ(manager.FindOrLoadType(text), types[n]); // from what it remembered
            std::memcpy(text, name.c_str(), name.size() - 1);
            text[name.size() - 1] = '\0';
            EXPECT_EQ(manager.FindOrLoadType(text), nullptr);
            if (back >= name.size() + 2) {
                std::memcpy(text, (name + "x").c_str(), name.size() + 2);
                EXPECT_EQ(manager.FindOrLoadType(text), nullptr);
            }
            std::memcpy(text, name.c_str(), name.size() + 1);
            text[0] = static_cast<char>(name[0] - 'a' + 'A'); // the same name in another case
            EXPECT_EQ(manager.FindOrLoadType(text), types[n]);
        }
    }
    munmap(block, 2 * page);
}

// A text shortened in place inside a block just large enough for the name
// it carried: the confirmation stays within the block for the checkers.
TEST_F(FXManagerTest, ATextShortenedInPlaceIsNotTheNameItWas)
{
    FXManager manager(false, false);
    TestType* spark = AddTestType(manager, "spark");
    const auto text = std::make_unique<char[]>(6);
    std::memcpy(text.get(), "spark", 6);
    EXPECT_EQ(manager.FindOrLoadType(text.get()), spark);
    std::memcpy(text.get(), "spa", 4);
    EXPECT_EQ(manager.FindOrLoadType(text.get()), nullptr);
    std::memcpy(text.get(), "Spark", 6);
    EXPECT_EQ(manager.FindOrLoadType(text.get()), spark);
}

TEST_F(FXManagerTest, ResetReleasesObjectsAndTypesAndKeepsTheManager)
{
    const uint32_t liveBefore = FXManager::Type::LiveCount();
    ASSERT_TRUE(FXManager::Create(false, false));
    FXManager* manager = FXManager::Instance();
    manager->SetDetailLevel(0.25f);
    manager->SetFXFolder("Data:Mod/FX/");

    AddTestType(*manager, "Spark");
    AddTestType(*manager, "smoke");
    // Same name in another case: the table keeps the first, the second is
    // not taken over.
    std::weak_ptr<FXManager::Type> refused;
    {
        auto again = std::make_shared<TestType>();
        again->SetName("SPARK");
        refused = again;
        manager->AddType(again);
        manager->AddType(nullptr);
    }
    EXPECT_TRUE(refused.expired());
    const FXHandle spark = manager->CreateFX("spark");
    ASSERT_FALSE(spark.IsNull());
    FXManager::Statistics stats{};
    manager->GetStatistics(stats);
    EXPECT_EQ(stats[FXManager::Stat_Types], 2u);
    EXPECT_EQ(stats[FXManager::Stat_LiveTypes], liveBefore + 2);
    EXPECT_EQ(stats[FXManager::Stat_Objects], 1u);

    manager->Reset();
    EXPECT_TRUE(manager->IsDead(spark));
    EXPECT_EQ(manager->GetObjectCount(), 0u);
    EXPECT_EQ(FXManager::Instance(), manager);
    EXPECT_EQ(manager->GetDetailLevel(), 0.25f);
    EXPECT_STREQ(manager->GetFXFolder(), "Data:Mod/FX/");
    manager->GetStatistics(stats);
    EXPECT_EQ(stats[FXManager::Stat_Types], 0u);
    EXPECT_EQ(stats[FXManager::Stat_TypesMax], 2u);
    EXPECT_EQ(stats[FXManager::Stat_LiveTypes], liveBefore);
    EXPECT_EQ(stats[FXManager::Stat_Objects], 0u);
    EXPECT_EQ(stats[FXManager::Stat_ObjectsMax], 1u);
}

// The models' effects reach the manager while it lives; a destroyed
// effect is dead at once.
TEST_F(FXManagerTest, ModelEffectsForwardWhileTheManagerLives)
{
    ASSERT_TRUE(FXManager::Create(false, false));
    AddTestType(*FXManager::Instance(), "spark");
    ModelEffectsInterface* effects = ModelEffectsInterface::Instance();
    ASSERT_NE(effects, nullptr);
    const ModelFXHandle spark = effects->CreateFX("spark", 2);
    ASSERT_FALSE(spark.IsNull());
    EXPECT_TRUE(effects->CreateFX("no such type", 2).IsNull());
    EXPECT_FALSE(effects->IsDead(spark));
    effects->SetScale(spark, 2.0f);
    EXPECT_EQ(FXManager::Instance()->GetScale({spark.slot, spark.tagSerial}), 2.0f);
    effects->DestroyFX(spark);
    EXPECT_TRUE(effects->IsDead(spark));
    EXPECT_EQ(FXManager::Instance()->GetObjectCount(), 0u);
    FXManager::Destroy();
    EXPECT_EQ(ModelEffectsInterface::Instance(), nullptr);
}

// The life of a handle, step by step: each row acts, then checks which of
// the handles made so far are live.
TEST_F(FXManagerTest, HandleLifeCycle)
{
    FXManager manager(false, false);
    TestType* type = AddTestType(manager, "spark");
    type->loop = true;
    FXHandle parent, child, reused, stale;

    parent = manager.CreateFX("spark");
    ASSERT_FALSE(parent.IsNull());
    EXPECT_EQ(parent.Tag(), 222);
    EXPECT_EQ(parent.Serial(), 1); // a fresh slot's first handle
    EXPECT_TRUE(manager.IsLive(parent));
    EXPECT_EQ(manager.GetParent(parent), kNullFXHandle);

    child = manager.CreateChild(type, nullptr, parent, 0.0f);
    ASSERT_FALSE(child.IsNull());
    EXPECT_EQ(manager.GetParent(child), parent);
    std::vector<FXHandle> children{parent, parent}; // emptied first
    manager.GetChildren(parent, children);
    EXPECT_EQ(children, std::vector<FXHandle>{child});

    // Killing the parent kills the child too; both end in the next update,
    // the child first, then the parent once it has no children left.
    manager.Kill(parent);
    manager.Update(0.0f);
    EXPECT_TRUE(manager.IsDead(child));
    EXPECT_TRUE(manager.IsLive(parent)); // finished, waits for its child's end
    manager.Update(0.0f);
    EXPECT_TRUE(manager.IsDead(parent));
    EXPECT_EQ(manager.GetObjectCount(), 0u);

    // The released slots are handed out again, last released first: the old
    // handles stay dead, the new one differs only in its serial.
    reused = manager.CreateFX("spark");
    EXPECT_EQ(reused.Index(), parent.Index());
    EXPECT_NE(reused.Serial(), parent.Serial());
    EXPECT_TRUE(manager.IsLive(reused));
    EXPECT_TRUE(manager.IsDead(parent));
    EXPECT_EQ(manager.GetObject(parent), nullptr);

    // A child of a dead parent is not made.
    EXPECT_TRUE(manager.CreateChild(type, nullptr, parent, 0.0f).IsNull());
    EXPECT_TRUE(manager.CreateChild(type, nullptr, kNullFXHandle, 0.0f).IsNull());

    // Reset: every handle of before is stale, also once the slots are reused.
    stale = reused;
    manager.Reset();
    TestType* again = AddTestType(manager, "spark");
    again->loop = true;
    const FXHandle after = manager.CreateFX("spark");
    EXPECT_TRUE(manager.IsLive(after));
    EXPECT_TRUE(manager.IsDead(stale));
}

// One slot started and ended again and again: each start's handle has the
// next serial, round through 0 after 65535, and is live exactly until its
// end; the one before it is not.
TEST_F(FXManagerTest, ASlotsSerialGoesRoundAndOnlyItsLatestHandleLives)
{
    FXManager manager(false, false);
    AddTestType(manager, "spark");
    const FXHandle first = manager.CreateFX("spark");
    manager.DestroyFX(first);
    FXHandle previous = first;
    for (uint32_t start = 1; start <= 65536; ++start) {
        const FXHandle handle = manager.CreateFX("spark");
        if (handle.Index() != first.Index() || handle.Serial() != (first.Serial() + start) % 65536 ||
            !manager.IsLive(handle) || manager.IsLive(previous)) {
            ADD_FAILURE() << "start " << start << ": serial " << handle.Serial() << " of slot " << handle.Index();
            break;
        }
        if (start == 65536) {
            EXPECT_EQ(handle, first); // round once: the first start's handle again
        }
        manager.DestroyFX(handle);
        if (manager.IsLive(handle)) {
            ADD_FAILURE() << "start " << start << " is live after its end";
            break;
        }
        previous = handle;
    }
}

TEST_F(FXManagerTest, HandlesOfAnEarlierManagerAreStale)
{
    FXHandle old;
    {
        FXManager first(false, false);
        AddTestType(first, "spark")->loop = true;
        old = first.CreateFX("spark");
        ASSERT_TRUE(first.IsLive(old));
    }
    // Same slot, same serial, another manager: not live, nothing read.
    FXManager second(false, false);
    AddTestType(second, "spark")->loop = true;
    const FXHandle fresh = second.CreateFX("spark");
    EXPECT_EQ(fresh.Index(), old.Index());
    EXPECT_EQ(fresh.Serial(), old.Serial());
    EXPECT_TRUE(second.IsDead(old));
    EXPECT_EQ(second.GetObject(old), nullptr);
    EXPECT_EQ(second.GetScale(old), 0.0f);
}

// Every operation on a handle that is not live: setters change nothing,
// getters answer their defaults. Null handles, handles of a freed slot and
// forged handles behave alike.
TEST_F(FXManagerTest, OperationsOnDeadHandlesAreIgnored)
{
    FXManager manager(false, false);
    AddTestType(manager, "spark");
    const FXHandle live = manager.CreateFX("spark");
    FXHandle forged = live;
    forged.tagSerial ^= 1u << 16;
    FXHandle outOfRange = FXHandle::Make(live.Stamp(), 9999, 1);
    FXHandle badTag = live;
    badTag.tagSerial = (live.tagSerial & 0xFFFF0000u) | 221;
    // A released slot's handle with the free slots' magic for its tag.
    const FXHandle released = manager.CreateFX("spark");
    manager.DestroyFX(released);
    FXHandle freeTag = released;
    freeTag.tagSerial = (released.tagSerial & 0xFFFF0000u) | 220;

    for (const FXHandle dead : {kNullFXHandle, forged, outOfRange, badTag, released, freeTag}) {
        SCOPED_TRACE(dead.slot);
        EXPECT_TRUE(manager.IsDead(dead));
        manager.SetTransform(dead, Math::Matrix43f());
        manager.SetVelocity(dead, {1.0f, 2.0f, 3.0f});
        manager.SetScale(dead, 5.0f);
        manager.SetLength(dead, 5.0f);
        manager.SetMinCullRadius(dead, 5.0f);
        manager.SetVisible(dead, false);
        manager.Stop(dead);
        manager.Kill(dead);
        Math::Matrix43f m;
        m.m[3][0] = 7.0f;
        EXPECT_FALSE(manager.GetTransform(dead, m));
        EXPECT_EQ(m.m[3][0], 7.0f);
        EXPECT_EQ(manager.GetScale(dead), 0.0f);
        EXPECT_EQ(manager.GetLength(dead), 0.0f);
        EXPECT_EQ(manager.GetCullRadius(dead), 0.0f);
        EXPECT_EQ(manager.GetCollisionRadius(dead), 0.0f);
        EXPECT_EQ(manager.GetGravwellStrength(dead), 0.0f);
        Math::Vector3f end{9.0f, 9.0f, 9.0f};
        EXPECT_FALSE(manager.GetEndPoint(dead, end));
        EXPECT_EQ(manager.GetParent(dead), kNullFXHandle);
        EXPECT_EQ(manager.GetObject(dead), nullptr);
        std::vector<FXHandle> children{live};
        manager.GetChildren(dead, children);
        EXPECT_TRUE(children.empty());
        EXPECT_FALSE(manager.IsShownAtDetail(dead));
    }
    // The live object saw none of it.
    const FXManager::Object& object = *manager.GetObject(live);
    EXPECT_EQ(object.GetScale(), 1.0f);
    EXPECT_TRUE(object.IsVisible());
    EXPECT_FALSE(object.IsStopped() || object.IsKilled());
}

TEST_F(FXManagerTest, ObjectDefaultsAndTheirLimits)
{
    FXManager manager(false, false);
    AddTestType(manager, "spark")->offset = {1.0f, 0.0f, 0.0f};
    const FXHandle h = manager.CreateFX("spark");
    FXManager::Object& object = *manager.GetObject(h);
    EXPECT_EQ(object.GetScale(), 1.0f);
    EXPECT_EQ(object.GetLength(), 1.0f);
    EXPECT_EQ(object.GetCullRadius(), 0.1f);
    EXPECT_EQ(object.GetCollisionRadius(), 0.1f);

    manager.SetScale(h, -2.0f);
    EXPECT_EQ(manager.GetScale(h), 0.0f);
    manager.SetLength(h, 3.0f);
    Math::Vector3f end;
    ASSERT_TRUE(manager.GetEndPoint(h, end));
    EXPECT_EQ(end, (Math::Vector3f{3.0f, 0.0f, 0.0f}));
    manager.SetLength(h, -1.0f);
    EXPECT_EQ(manager.GetLength(h), 0.0f);

    object.SetCullRadius(0.005f); // below the minimum of 0.1
    EXPECT_EQ(object.GetCullRadius(), 0.1f);
    manager.SetMinCullRadius(h, -1.0f);
    EXPECT_EQ(object.GetMinCullRadius(), 0.01f);
    object.SetCullRadius(-5.0f);
    EXPECT_EQ(object.GetCullRadius(), 0.01f);
    object.SetCollisionRadius(0.0f);
    EXPECT_EQ(manager.GetCollisionRadius(h), 0.01f);

    Math::Matrix43f moved;
    moved.m[3][0] = 4.0f;
    manager.SetTransform(h, moved);
    Math::Matrix43f read;
    ASSERT_TRUE(manager.GetTransform(h, read));
    EXPECT_EQ(read.m[3][0], 4.0f);
}

TEST_F(FXManagerTest, ChildrenGoBeforeTheirParents)
{
    FXManager manager(false, false);
    TestType* type = AddTestType(manager, "spark");
    type->loop = true;
    // An unrelated object first, so that after it goes the last child moves
    // into the table before its parent.
    const FXHandle first = manager.CreateFX("spark");
    const FXHandle root = manager.CreateFX("spark");
    const FXHandle a = manager.CreateChild(type, nullptr, root, 0.0f);
    const FXHandle a1 = manager.CreateChild(type, nullptr, a, 0.0f);
    const FXHandle b = manager.CreateChild(type, nullptr, root, 0.0f);
    int tag = 1;
    for (FXHandle h : {root, a, a1, b}) ObjOf(manager, h)->tag = tag++;

    manager.Kill(first);
    manager.Update(0.0f);
    ASSERT_TRUE(manager.IsDead(first));
    // The last entry (b) took the freed place; its handle still works.
    EXPECT_EQ(manager.GetObjectHandle(0), b);
    EXPECT_EQ(ObjOf(manager, b)->tag, 4);
    std::vector<FXHandle> children;
    manager.GetChildren(root, children);
    EXPECT_EQ(children, (std::vector<FXHandle>{a, b}));

    Log().clear();
    manager.DestroyAllObjects();
    // Every object went while its parent still lived.
    EXPECT_EQ(Log(), (std::vector<std::string>{"gone:3", "gone:2", "gone:4", "gone:1"}));
    EXPECT_EQ(manager.GetObjectCount(), 0u);
}

TEST_F(FXManagerTest, VisibilityStopAndKillWalkTheTree)
{
    FXManager manager(false, false);
    TestType* type = AddTestType(manager, "spark");
    type->loop = true;
    const FXHandle root = manager.CreateFX("spark");
    const FXHandle child = manager.CreateChild(type, nullptr, root, 0.0f);
    const FXHandle grandchild = manager.CreateChild(type, nullptr, child, 0.0f);

    manager.SetVisible(root, false);
    for (FXHandle h : {root, child, grandchild}) EXPECT_FALSE(manager.GetObject(h)->IsVisible());
    // A child shown on its own; hiding the already hidden root again does
    // not reach it.
    manager.SetVisible(child, true);
    manager.SetVisible(root, false);
    EXPECT_TRUE(manager.GetObject(child)->IsVisible());
    EXPECT_TRUE(manager.GetObject(grandchild)->IsVisible());

    manager.Stop(child);
    EXPECT_FALSE(manager.GetObject(root)->IsStopped());
    EXPECT_TRUE(manager.GetObject(child)->IsStopped());
    EXPECT_TRUE(manager.GetObject(grandchild)->IsStopped());
    EXPECT_FALSE(manager.GetObject(grandchild)->IsKilled());
}

TEST_F(FXManagerTest, DetailLevelFiltersCreationAndDisplay)
{
    FXManager manager(false, false);
    TestType* high = AddTestType(manager, "high");
    TestType* low = AddTestType(manager, "low");
    high->loop = low->loop = true;
    FXValue v;
    v.SetFloat(0.6f);
    ASSERT_TRUE(high->SetProperty("Detail_From", v));

    manager.SetDetailLevel(0.5f);
    FXManager::Statistics before{};
    manager.GetStatistics(before);
    EXPECT_TRUE(manager.CreateFX("high").IsNull());
    FXManager::Statistics after{};
    manager.GetStatistics(after);
    EXPECT_EQ(before, after);

    // Shown only while the whole chain of parents is shown.
    manager.SetDetailLevel(1.0f);
    const FXHandle parent = manager.CreateFX("high");
    const FXHandle child = manager.CreateChild(low, nullptr, parent, 0.0f);
    EXPECT_TRUE(manager.IsShownAtDetail(child));
    manager.SetDetailLevel(0.5f);
    EXPECT_FALSE(manager.IsShownAtDetail(parent));
    EXPECT_FALSE(manager.IsShownAtDetail(child));
    // With precache-all such effects are removed in the next update.
    manager.SetPrecacheAll(true);
    manager.Update(0.0f);
    EXPECT_TRUE(manager.IsDead(child));
    manager.Update(0.0f);
    EXPECT_TRUE(manager.IsDead(parent));
}

TEST_F(FXManagerTest, TypesPrecacheAndReleaseThroughTheTable)
{
    FXManager manager(false, false);
    AddTestType(manager, "smoke");
    AddTestType(manager, "Ash");
    manager.PrecacheType("SMOKE", "unit.lua");
    manager.PrecacheType("", "unit.lua"); // no name: nothing
    manager.ReleaseTypeResources();
    // In table order, which is by name.
    EXPECT_EQ(Log(), (std::vector<std::string>{"precache:smoke:unit.lua", "release:ash", "release:smoke"}));

    // A display range that starts above its end shows the type at no level.
    TestType* odd = AddTestType(manager, "odd");
    FXValue from, to;
    from.SetFloat(0.6f);
    to.SetFloat(0.4f);
    ASSERT_TRUE(odd->SetProperty("Detail_From", from));
    ASSERT_TRUE(odd->SetProperty("Detail_To", to));
    for (float level : {0.0f, 0.4f, 0.5f, 0.6f, 1.0f}) {
        SCOPED_TRACE(level);
        manager.SetDetailLevel(level);
        EXPECT_FALSE(odd->IsDisplayed());
        EXPECT_TRUE(manager.CreateFX("odd").IsNull());
    }
}

TEST_F(FXManagerTest, DisabledManagerCreatesNothing)
{
    FXManager manager(true, false);
    AddTestType(manager, "spark");
    EXPECT_TRUE(manager.CreateFX("spark").IsNull());
    EXPECT_EQ(manager.FindOrLoadType("spark"), nullptr);
    FXManager enabled(false, false);
    EXPECT_TRUE(enabled.CreateFX("").IsNull());
    EXPECT_TRUE(enabled.CreateFX(nullptr).IsNull());
}

// A child that pokes its parent from its constructor, and a parent that
// makes such a child in its own constructor, as a combination makes its
// members: the parent's object is not there yet.
struct PokingObj : fxtest::TestObj {
    PokingObj(TestType* type, FXHandle own, FXHandle parent, int arg) : TestObj(type, own, parent, arg)
    {
        FXManager& manager = *type->GetManager();
        manager.SetTransform(parent, Math::Matrix43f());
        manager.SetVisible(parent, false);
        manager.Stop(parent);
        manager.Kill(parent);
        seenParent = manager.GetObject(parent) != nullptr;
    }
    bool seenParent = true;
};
struct PokingType : TestType {
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int arg) override
    {
        return FXManager::Construct<PokingObj>(storage, this, own, parent, arg);
    }
};
struct ChainObj : fxtest::TestObj {
    ChainObj(TestType* type, TestType* childType, FXHandle own, FXHandle parent, int arg)
        : TestObj(type, own, parent, arg)
    {
        type->GetManager()->CreateChild(childType, nullptr, own, 0.0f);
    }
};
struct ChainType : TestType {
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int arg) override
    {
        return FXManager::Construct<ChainObj>(storage, this, &poking, own, parent, arg);
    }
    PokingType poking;
};

TEST_F(FXManagerTest, ParentsUnderConstructionTakeChildrenButNoRequests)
{
    FXManager manager(false, false);
    auto chain = std::make_shared<ChainType>();
    chain->SetManager(&manager);
    chain->SetName("chain");
    chain->BuildProperties();
    chain->poking.SetManager(&manager);
    chain->poking.BuildProperties();
    manager.AddType(chain);

    const FXHandle parent = manager.CreateFX("chain");
    ASSERT_FALSE(parent.IsNull());
    std::vector<FXHandle> children;
    manager.GetChildren(parent, children);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_FALSE(static_cast<PokingObj*>(manager.GetObject(children[0]))->seenParent);
    // None of the requests reached the parent while it was being made.
    const FXManager::Object& made = *manager.GetObject(parent);
    EXPECT_TRUE(made.IsVisible());
    EXPECT_FALSE(made.IsStopped() || made.IsKilled());
    manager.DestroyAllObjects();
    EXPECT_EQ(manager.GetObjectCount(), 0u);
}

// A parent that makes more children in its constructor than the manager
// keeps records for beforehand: the slot records grow (and move) while the
// parent is being made, and its links must come through whole.
constexpr int kBrood = 1100;
struct BroodObj : fxtest::TestObj {
    BroodObj(TestType* type, TestType* childType, FXHandle own, FXHandle parent, int arg)
        : TestObj(type, own, parent, arg)
    {
        for (int i = 0; i < kBrood; ++i) type->GetManager()->CreateChild(childType, nullptr, own, 0.0f);
    }
};
struct BroodType : TestType {
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int arg) override
    {
        return FXManager::Construct<BroodObj>(storage, this, &child, own, parent, arg);
    }
    TestType child;
};

TEST_F(FXManagerTest, ATreeMadeWhileTheSlotsGrowKeepsItsLinks)
{
    FXManager manager(false, false);
    auto brood = std::make_shared<BroodType>();
    brood->SetManager(&manager);
    brood->SetName("brood");
    brood->BuildProperties();
    brood->child.SetManager(&manager);
    brood->child.BuildProperties();
    brood->child.loop = true;
    manager.AddType(brood);

    const FXHandle parent = manager.CreateFX("brood");
    ASSERT_FALSE(parent.IsNull());
    ASSERT_NE(manager.GetObject(parent), nullptr);
    std::vector<FXHandle> children;
    manager.GetChildren(parent, children);
    ASSERT_EQ(children.size(), size_t(kBrood));
    for (FXHandle child : children) {
        const FXManager::Object* object = manager.GetObject(child);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetParentHandle(), parent);
        // Each object starts a cache line of its own.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 64, 0u);
    }

    // The first, a middle and the last child go: the others stay linked in
    // their order, and the table's holes are closed around them.
    std::vector<FXHandle> left = children;
    for (const size_t at : {size_t(kBrood - 1), size_t(kBrood / 2), size_t(0)}) {
        manager.DestroyFX(left[at]);
        left.erase(left.begin() + std::ptrdiff_t(at));
    }
    manager.GetChildren(parent, children);
    EXPECT_EQ(children, left);
    // A child made now goes to the end of its parent's list.
    const FXHandle late = manager.CreateChild(&brood->child, nullptr, parent, 0.0f);
    left.push_back(late);
    manager.GetChildren(parent, children);
    EXPECT_EQ(children, left);

    manager.Kill(parent);
    for (FXHandle child : left) EXPECT_TRUE(manager.GetObject(child)->IsKilled());
    manager.DestroyFX(parent);
    EXPECT_EQ(manager.GetObjectCount(), 0u);
    for (FXHandle child : left) EXPECT_TRUE(manager.IsDead(child));
}

// Dynamics that count how many of them live: copies built in the slot's
// room, or from the pool when inSlot is false.
struct CountedDynamics final : FXManager::Dynamics {
    explicit CountedDynamics(bool inSlot_) : inSlot(inSlot_) { ++Live(); }
    ~CountedDynamics() override { --Live(); }
    static int& Live()
    {
        static int live = 0;
        return live;
    }
    static int& Steps()
    {
        static int steps = 0;
        return steps;
    }
    std::unique_ptr<FXManager::Dynamics> Clone() const override { return std::make_unique<CountedDynamics>(inSlot); }
    FXManager::Dynamics* CloneInto(void* storage) const override
    {
        return inSlot ? FXManager::ConstructDynamics<CountedDynamics>(storage) : nullptr;
    }
    CountedDynamics() : CountedDynamics(true) {}
    void SetPosition(const Math::Vector3f&) override {}
    void SetVelocity(const Math::Vector3f&) override {}
    void SetDrag(float) override {}
    bool Step(FXManager::Object&, float, bool&) override
    {
        ++Steps();
        return false;
    }
    bool inSlot = true;
};

TEST_F(FXManagerTest, EachObjectsDynamicsEndOnceWithIt)
{
    CountedDynamics::Live() = 0;
    CountedDynamics::Steps() = 0;
    {
        FXManager manager(false, false);
        AddTestType(manager, "spark")->loop = true;
        const CountedDynamics inSlot(true);
        const CountedDynamics pooled(false);
        std::vector<FXHandle> made;
        for (int i = 0; i < 8; ++i) made.push_back(manager.CreateFX("spark", i % 2 ? &pooled : &inSlot));
        EXPECT_EQ(CountedDynamics::Live(), 2 + 8);
        // Ended from the front, so that the last entries move into the
        // holes and carry their dynamics with them.
        for (int i = 0; i < 3; ++i) manager.DestroyFX(made[size_t(i)]);
        EXPECT_EQ(CountedDynamics::Live(), 2 + 5);
        // The moved entries' dynamics still step, once each.
        manager.Update(0.1f);
        EXPECT_EQ(CountedDynamics::Steps(), 5);
        manager.Kill(made[3]);
        manager.Update(0.1f);
        EXPECT_EQ(CountedDynamics::Live(), 2 + 4);
        // The manager's end takes the rest.
    }
    EXPECT_EQ(CountedDynamics::Live(), 0);
}

} // namespace
