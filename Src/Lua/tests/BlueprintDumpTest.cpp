// The developer library "blueprint": the rows "blueprint_dump()" writes for a
// small warehouse of visual blueprints built in memory, its argument errors,
// and the manager that the mod list's step makes and unloads.
#include "Src/Lua/BlueprintManager.h"
#include "Src/Lua/ScriptLibraries.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

class BlueprintDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            FilePath::AddAlias("log", "blueprint dump", 100, FilePathHD::Create(m_logs.Path().string().c_str(), 3)));
        Inv::Warehouse::Setup();
        ASSERT_TRUE(state.RegisterLibrary("blueprint"));
    }
    void TearDown() override
    {
        state.DeRegisterLibrary("blueprint");
        if (Inv::Warehouse::IsSetup()) Inv::Warehouse::Shutdown();
        FilePath::RemoveAlias("log", "blueprint dump");
        // Shaders hold their textures and meshes their shaders: the last made goes first.
        while (!m_held.empty()) m_held.pop_back();
    }

    // A shader with textures in the given channels, held by the test.
    Inv::Resource* MakeShader(const char* name, std::initializer_list<int32_t> texturedChannels)
    {
        auto shader = ShaderImp::CreateNew();
        shader->SetName(name);
        for (int32_t channel : texturedChannels) {
            m_held.push_back(std::make_unique<Inv::Resource>());
            shader->SetChannelTexture(channel, m_held.back().get());
        }
        m_held.push_back(std::make_unique<Inv::Resource>(std::move(shader)));
        return m_held.back().get();
    }
    // A mesh with the two polygon totals and the shaders as its materials.
    Inv::Resource* MakeMesh(int32_t low, int32_t high, std::initializer_list<Inv::Resource*> shaders)
    {
        auto mesh = std::make_unique<ra::Mesh>();
        mesh->SetGeometryValue(0, low);
        mesh->SetGeometryValue(1, high);
        mesh->ResizeMaterials(static_cast<int32_t>(shaders.size()));
        int32_t material = 0;
        for (Inv::Resource* shader : shaders) mesh->SetMaterialShader(material++, shader);
        m_held.push_back(std::make_unique<Inv::Resource>(std::move(mesh)));
        return m_held.back().get();
    }
    // An anim with one bone channel per entry of `active`, named "bone0"...
    static Inv::Resource* MakeAnim(const char* name, std::initializer_list<uint8_t> active)
    {
        auto anim = std::make_unique<Anim>();
        anim->SetName(name);
        anim->ResizeBoneChannels(static_cast<int32_t>(active.size()));
        int32_t channel = 0;
        for (uint8_t a : active) {
            anim->SetBoneChannelName(channel, KeyFromName(("bone" + std::to_string(channel)).c_str()).value);
            anim->SetBoneChannelActive(channel++, a);
        }
        Inv::Resource* holder = nullptr;
        EXPECT_NE(AddAnimToWarehouse(holder, std::move(anim)), nullptr);
        return holder;
    }
    static void AddAnim(RenderModel& model, Inv::Resource* anim, const char* source)
    {
        auto entry = std::make_unique<AnimListEntry>(model.GetBoneCount(), 0, 0);
        entry->SetAnim(anim);
        anim->Release(); // the entry holds it now
        if (source) entry->SetSourceName(source);
        model.GetAnimList()->Add(std::move(entry), false);
    }
    // Registers the model and a blueprint "Art/EBPs/<name>" holding it.
    static void AddBlueprint(std::unique_ptr<RenderModel> model, const char* name)
    {
        ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(model), RenderModelTypeInfo::Instance()), nullptr);
        auto blueprint = AnimatorBlueprint::Create((std::string(kEntityVisualFolder) + name).c_str());
        blueprint->SetName((std::string(kEntityVisualFolder) + name).c_str());
        ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(blueprint), AnimatorBlueprintTypeInfo::Instance()),
                  nullptr);
    }
    static std::unique_ptr<RenderModel> NewModel(const char* name)
    {
        auto model = std::make_unique<RenderModel>();
        model->SetName(name);
        return model;
    }
    void Run(const char* line) { ASSERT_TRUE(state.RunString(line, false)) << line << ": " << state.GetLastError(); }

    TempFolder m_logs{"blueprintdump"};
    ScriptLibraries libraries;
    LuaConfig state{"console"};
    std::vector<std::unique_ptr<Inv::Resource>> m_held; // meshes, shaders, textures: outlive the warehouse
};

const std::string kHeader = std::string(kBlueprintDumpHeader) + "\n";

TEST_F(BlueprintDumpTest, WritesOneRowPerLoadedBlueprintModel)
{
    // A tank: four bones, two markers; a skinned slice that also names a
    // link bone, a linked one and two free ones; materials textured in the
    // diffuse channel only, in the specular one and in the spare one.
    auto tank = NewModel("art/ebps/tank");
    auto bones = std::make_unique<BoneList>(4);
    for (int32_t bone = 0; bone < 4; ++bone) {
        bones->SetNameKey(bone, KeyFromName(("bone" + std::to_string(bone)).c_str()).value);
    }
    tank->SetSkeleton(std::move(bones));
    tank->ResizeMarkers(2);
    auto group = std::make_unique<MeshGroup>();
    group->ResizeSlices(4);
    group->ResizeSkinPairs(0, 1);
    group->SetSkinPair(0, 0, 0, 3);
    group->SetSliceBone(0, 2);
    group->SetSliceBone(1, 1);
    Inv::Resource* plain = MakeShader("plain", {0});
    Inv::Resource* shiny = MakeShader("shiny", {0, 1});
    Inv::Resource* spare = MakeShader("spare", {5});
    group->SetSliceMesh(0, MakeMesh(10, 40, {plain, shiny}));
    group->SetSliceMesh(1, MakeMesh(5, 20, {spare, plain}));
    tank->SetMeshGroup(std::move(group));
    // Bone 0 is driven by its own anim, bone 2 by one from another file
    // (matched by name); bone 1's channel is inactive; bone 3 has none.
    tank->SetAnimList(std::make_unique<AnimList>(*tank));
    AddAnim(*tank, MakeAnim("tank_idle", {1, 0}), nullptr);
    AddAnim(*tank, MakeAnim("tank_fire", {0, 0, 7}), "art/ebps/turret");
    AddBlueprint(std::move(tank), "Tank");

    // A crate without skeleton whose anims all come from other files.
    auto crate = NewModel("art/ebps/crate");
    auto crateGroup = std::make_unique<MeshGroup>();
    crateGroup->ResizeSlices(1);
    crate->SetMeshGroup(std::move(crateGroup));
    crate->SetAnimList(std::make_unique<AnimList>(*crate));
    AddAnim(*crate, MakeAnim("crate_fall", {1}), "art/ebps/props");
    AddAnim(*crate, MakeAnim("crate_open", {1}), "art/ebps/props");
    AddBlueprint(std::move(crate), "Crate");

    // A model named with a comma and a quote, without mesh group or anims.
    AddBlueprint(NewModel("art/ebps/odd,\"one\""), "Odd,\"One\"");

    // A blueprint without model writes no row.
    auto ghost = std::make_unique<AnimatorBlueprint>("Art/EBPs/Ghost");
    ghost->SetName("Art/EBPs/Ghost");
    ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(ghost), AnimatorBlueprintTypeInfo::Instance()), nullptr);
    // A hidden blueprint is not what its name finds: fetching that name
    // would load a second blueprint (and write its model's row).
    ASSERT_NE(Inv::Warehouse::Instance().AddResource(NewModel("art/ebps/hidden"), RenderModelTypeInfo::Instance()),
              nullptr);
    auto hidden = AnimatorBlueprint::Create("Art/EBPs/Hidden");
    hidden->SetName("Art/EBPs/Hidden");
    ASSERT_NE(Inv::Warehouse::Instance().AddHiddenResource(std::move(hidden), AnimatorBlueprintTypeInfo::Instance()),
              nullptr);
    const size_t blueprints = Inv::Warehouse::Instance().GetCount(AnimatorBlueprintTypeInfo::Instance());

    Run("blueprint_dump()");
    EXPECT_EQ(m_logs.Read("blueprintdump1.csv"), kHeader + "art/ebps/crate,1,0,0,1,0,2,0,0,0,0,0,0,0\n"
                                                           "\"art/ebps/odd,\"\"one\"\"\",0,0,0,0,0,0,0,0,0,0,0,0,0\n"
                                                           "art/ebps/tank,4,1,1,2,1,1,4,2,2,15,60,3,2\n");
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(AnimatorBlueprintTypeInfo::Instance()), blueprints)
        << "the dump loads nothing";

    // Each dump is a new file.
    Run("blueprint_dump()");
    EXPECT_EQ(m_logs.Read("blueprintdump2.csv"), m_logs.Read("blueprintdump1.csv"));
}

TEST_F(BlueprintDumpTest, WithoutBlueprintsOrWarehouseTheFileHoldsTheHeaderAlone)
{
    // Render models alone are not blueprints.
    ASSERT_NE(Inv::Warehouse::Instance().AddResource(NewModel("art/ebps/tank"), RenderModelTypeInfo::Instance()),
              nullptr);
    Run("blueprint_dump()");
    EXPECT_EQ(m_logs.Read("blueprintdump1.csv"), kHeader);
    Inv::Warehouse::Shutdown();
    Run("blueprint_dump()");
    EXPECT_EQ(m_logs.Read("blueprintdump2.csv"), kHeader);
}

TEST_F(BlueprintDumpTest, ArgumentsAreRefusedAndTheFunctionLeavesWithTheLibrary)
{
    struct Case {
        const char* line;
        const char* error;
    };
    const Case kCases[] = {
        {"blueprint_dump(1)", "Invalid number of arguments in call to 'blueprint_dump': 0 expected, 1 given"},
        {"blueprint_dump('../../etc/x', 'csv')",
         "Invalid number of arguments in call to 'blueprint_dump': 0 expected, 2 given"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_FALSE(state.RunString(c.line, false));
        EXPECT_NE(state.GetLastError().find(c.error), std::string::npos) << state.GetLastError();
    }
    EXPECT_FALSE(m_logs.Exists("blueprintdump1.csv")) << "a refused call writes nothing";

    ASSERT_TRUE(state.DeRegisterLibrary("blueprint"));
    EXPECT_EQ(state.GetType("blueprint_dump"), LuaConfig::TypeNil);
    ASSERT_TRUE(state.RegisterLibrary("blueprint"));
    EXPECT_EQ(state.GetType("blueprint_dump"), LuaConfig::TypeFunction);
}

TEST(BlueprintManagerTest, UnloadDeletesTheManager)
{
    ASSERT_EQ(BlueprintManager::Instance(), nullptr);
    BlueprintManager::Create();
    EXPECT_NE(BlueprintManager::Instance(), nullptr);
    BlueprintManagerUnload();
    EXPECT_EQ(BlueprintManager::Instance(), nullptr);
}

} // namespace
