// The per-player textures of a model's team-colourable materials: which
// materials take part, what each player's slot gets, and the exported
// texture that the first painted one replaces.
#include "Src/GameObj/TeamColourTextures.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/File/FilePath.h"
#include "Engine/MathBox/MathBox.h"
#include "Engine/Sim/Player.h"
#include "Engine/TestSupport/WorkingFolderTest.h"
#include "Engine/Util/Inventory.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/TeamColourPattern.h"
#include "Src/GameSetup/TeamColourUIDefaults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a one-material model on the null render device, applies the team colours to it and reads
// back which texture each player's slot of the shader received. The fixture prepares a data
// folder, the math library, the device and the resource warehouse; MakeModel then chains exported
// texture, shader, mesh and model. Slot and FirstTexel turn the result into a resource pointer or
// a plain colour that can be compared. Pattern files must be written before the colours are
// applied, because their presence decides whether a material takes part.
constexpr uint32_t kExportedColour = 0xFF808080u;
constexpr uint32_t kRed = 0xFFC00000u;
constexpr uint32_t kBlue = 0xFF0000C0u;
constexpr uint32_t kForcedColour = 0xFF00A000u;

// One colour fills the whole image, so a single texel is enough to tell which picture a texture
// came from.
std::unique_ptr<ImageRGBA32> Filled(uint32_t size, uint32_t argb)
{
    auto image = std::make_unique<ImageRGBA32>();
    image->Create(size, size, true);
    image->Fill(MathPrim::Colour::FromARGB(argb));
    return image;
}

// The colour of the first texel of the texture's top level (alpha dropped).
uint32_t FirstTexel(const Inv::Resource* holder)
{
    // Zero means no readable texture. It cannot be mistaken for a test colour, as each of the four
    // constants has a non-zero part below its alpha byte.
    if (!holder || !holder->GetData()) return 0;
    vx::Texture* device = const_cast<Inv::Resource*>(holder)->GetDataAs<Texture>()->GetDeviceTexture();
    void* data = nullptr;
    int32_t pitch = 0;
    if (!device || !device->Lock(&data, &pitch, 0, 0, 0, 0, -1, -1, 0)) return 0;
    const uint32_t texel = *static_cast<const uint32_t*>(data);
    device->Unlock(0);
    // 0xFFC00000 comes back as 0x00C00000, which is why the expected values are masked in the same
    // way.
    return texel & 0x00FFFFFFu;
}

class TeamColourTextures : public WorkingFolderTest {
protected:
    TeamColourTextures() : WorkingFolderTest("tctx") {}

    void SetUp() override
    {
        WorkingFolderTest::SetUp();
        MakeFolder("data/Art/Units");
        // "DATA:" paths now resolve into the test's own folder, so the pattern and texture files
        // written by the tests land below data/Art/Units.
        FilePath::AddAlias("data", "test data", 150, FilePathHD::Create((m_dir / "data").string().c_str(), 3));
        ASSERT_TRUE(MathBox::Initialize(true, MathBox::kVersion));
        vx::DriverDesc null;
        null.name = "Null";
        // FirstTexel locks device textures, so a device has to be open before a test creates any.
        ASSERT_TRUE(vxOpenDevice(&null));
        Inv::Warehouse::Setup();
        // Index 0 becomes red and index 1 blue; the tests pick customizations by these positions.
        for (uint32_t colour : {kRed, kBlue}) {
            TeamColour::UnitCustomization custom;
            custom.SetColour(TeamColour::Primary, colour);
            m_customs.push_back(custom);
        }
    }
    void TearDown() override
    {
        // Users go before what they use: the model points to the mesh resource and the mesh to the
        // shader resource, both as raw pointers. The warehouse, which holds the exported texture,
        // is shut down while the device is still open.
        m_model.reset();
        m_mesh.reset();
        m_shader.reset();
        Inv::Warehouse::Shutdown();
        vxDestroyDevice();
        MathBox::Shutdown();
        FilePath::RemoveAllAliases();
        WorkingFolderTest::TearDown();
    }

    // A pattern for Art/Units/tank.tga that paints every pixel primary.
    static void WritePattern()
    {
        TeamColour::Pattern pattern;
        pattern.width = pattern.height = 4;
        pattern.hasLayer[TeamColour::Primary] = true;
        // One full-strength entry for each of the 4 x 4 = 16 pixels, matching the 4 x 4 exported
        // image.
        pattern.layers[TeamColour::Primary].assign(16, 255);
        ASSERT_TRUE(TeamColour::SavePatternFile("Art/Units/tank_default", pattern));
    }

    // The model: one material whose shader draws the exported texture.
    void MakeModel(bool flagged)
    {
        std::unique_ptr<ImageRGBA32> image = Filled(4, kExportedColour);
        std::unique_ptr<Texture> texture = Texture::CreateFromImage(0, *image, false, false, 0);
        ASSERT_NE(texture, nullptr);
        // The name leads to the pattern: Art/Units/tank.tga is looked up as tank_default.gtp in
        // the same folder.
        texture->SetName("Art/Units/tank.tga");
        // The warehouse takes the texture over; m_exported is a plain pointer kept for identity
        // checks.
        m_exported = Inv::Warehouse::Instance().AddResource(std::move(texture), TextureTypeInfo::Instance());
        ASSERT_NE(m_exported, nullptr);
        auto shader = ShaderImp::CreateNew();
        shader->SetChannelMode(0, 1);
        shader->SetChannelTexture(0, m_exported);
        // This flag is what marks the material as team-colourable; with false the material must be
        // left alone even if a pattern exists.
        shader->SetParamFlag(flagged);
        m_shader = std::make_unique<Inv::Resource>(std::move(shader));
        auto mesh = std::make_unique<ra::Mesh>();
        mesh->ResizeMaterials(1);
        mesh->SetMaterialShader(0, m_shader.get());
        m_mesh = std::make_unique<Inv::Resource>(std::move(mesh));
        auto group = std::make_unique<MeshGroup>();
        group->ResizeSlices(1);
        group->SetSliceMesh(0, m_mesh.get());
        m_model = std::make_unique<RenderModel>();
        m_model->SetName("art/units/tank");
        m_model->SetMeshGroup(std::move(group));
    }
    ShaderImp& Shader() { return *m_shader->GetDataAs<ShaderImp>(); }
    // Reads a slot by swapping null in, which hands out the held texture, and then swapping that
    // texture back. After the Release the result is a borrowed pointer, to be used only while the
    // slot or another owner keeps the texture.
    Inv::Resource* Slot(int32_t slot)
    {
        Inv::Resource* held = nullptr;
        Shader().SwapVariantTexture(&held, slot, nullptr);
        Inv::Resource* back = nullptr;
        Shader().SwapVariantTexture(&back, slot, held);
        if (held) held->Release();
        return held;
    }

    std::vector<TeamColour::UnitCustomization> m_customs;
    Inv::Resource* m_exported = nullptr;
    std::unique_ptr<Inv::Resource> m_shader;
    std::unique_ptr<Inv::Resource> m_mesh;
    std::unique_ptr<RenderModel> m_model;
};

TEST_F(TeamColourTextures, EachPlayersSlotGetsItsColoursAndTheFirstReplacesTheExportedTexture)
{
    WritePattern();
    {
        // The player with the loadable forced texture is added third below and so has slot 2,
        // hence the _2 in the file name.
        std::unique_ptr<Texture> forcedSet = Texture::CreateFromImage(0, *Filled(2, kForcedColour), false, false, 0);
        ASSERT_NE(forcedSet, nullptr);
        ASSERT_TRUE(Texture::SaveToFile("DATA:Art/Units/tank_default_2.mtx", *forcedSet));
    }
    MakeModel(true);
    // The last player is in the list handed over but is never added to the defaults, so it has no
    // slot and slot 5 stays empty.
    Player red(1001), plain(1002), forced(1003), blue(1004), missingForced(1005), absent(1006);
    TeamColourUIDefaults defaults(nullptr);
    // The order of these calls fixes the slots: red 0, plain 1, forced 2, blue 3, missingForced 4.
    defaults.AddPlayer(&red, nullptr, &m_customs[0], nullptr, nullptr);
    defaults.AddPlayer(&plain, nullptr, nullptr, nullptr, nullptr);
    defaults.AddPlayer(&forced, "ui_skirmish", nullptr, nullptr, nullptr);
    defaults.AddPlayer(&blue, nullptr, &m_customs[1], nullptr, nullptr);
    defaults.AddPlayer(&missingForced, "nothing_such", nullptr, nullptr, nullptr);
    // The list's order is the rules'; slots are the defaults' entries.
    ApplyTeamColourTextures(*m_model, {&plain, &blue, &red, &forced, &missingForced, &absent}, defaults, false);

    ASSERT_EQ(Shader().GetVariantCount(), kTeamColourSlots);
    struct Row {
        int32_t slot;
        uint32_t texel; // 0: no texture
    };
    const Row rows[] = {
        {0, kRed & 0xFFFFFF},
        {1, kExportedColour & 0xFFFFFF}, // no customization: the exported texture, not another player's
        {2, kForcedColour & 0xFFFFFF},   // the slot's numbered texture file
        {3, kBlue & 0xFFFFFF},
        {4, kExportedColour & 0xFFFFFF}, // the forced file does not load
        {5, 0},                          // no player of this slot
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FirstTexel(Slot(row.slot)), row.texel) << "slot " << row.slot;
    }
    // The first painted texture (blue's, as the list has it first) is the
    // diffuse texture from now on; the exported one is still held by the
    // slots that show it.
    EXPECT_EQ(Shader().GetChannelTexture(0), Slot(3));
    // Compares pointers, not colours: the slot shares the exported resource itself rather than a
    // copy of it.
    EXPECT_EQ(Slot(1), m_exported);
}

TEST_F(TeamColourTextures, MaterialsThatDoNotTakePartAreLeftAlone)
{
    Player red(1001);
    TeamColourUIDefaults defaults(nullptr);
    defaults.AddPlayer(&red, nullptr, &m_customs[0], nullptr, nullptr);
    struct Case {
        const char* name;
        bool flagged;
        bool pattern;
    };
    // Each case breaks one condition and meets the other, so either one alone must be enough to
    // keep the material out.
    const Case cases[] = {{"not team-colourable", false, true}, {"no pattern beside the texture", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pattern) WritePattern();
        MakeModel(c.flagged);
        // Has to exist before the call below so that it catches the messages of this case only.
        db::CaptureSink capture;
        ApplyTeamColourTextures(*m_model, {&red}, defaults, false);
        EXPECT_EQ(Shader().GetVariantCount(), 0);
        EXPECT_EQ(Shader().GetChannelTexture(0), m_exported);
        // A material that asks for team colours without its pattern is a
        // fault of the data: the file looked for is named.
        bool warned = false;
        for (const std::string& line : capture.Texts())
            warned = warned || (line.find("is team coloured but its pattern") != std::string::npos &&
                                line.find("tank_default.gtp") != std::string::npos);
        // Works out to false for the unflagged material, although its pattern exists, and to true
        // for the flagged one without a pattern.
        EXPECT_EQ(warned, c.flagged && !c.pattern);
        // The model, mesh and shader go before the flush, so nothing here still refers to the
        // exported texture when the next case adds one of the same name.
        m_model.reset();
        m_mesh.reset();
        m_shader.reset();
        Inv::Warehouse::Instance().Flush();
        // Keeps the first case's pattern from reaching the second. Removing a file that does not
        // exist just returns false, so the second pass is fine too.
        std::filesystem::remove(m_dir / "data/Art/Units/tank_default.gtp");
    }
}

TEST_F(TeamColourTextures, AShaderIsColouredOnceAndSlotsPastItsTexturesAreSkipped)
{
    WritePattern();
    MakeModel(true);
    std::vector<std::unique_ptr<Player>> players;
    std::vector<const Player*> list;
    TeamColourUIDefaults defaults(nullptr);
    // The <= makes one player more than there are slots; the last one has index kTeamColourSlots
    // and must be skipped without harm to the others. Even indices are red, odd ones blue.
    for (int32_t i = 0; i <= kTeamColourSlots; ++i) {
        players.push_back(std::make_unique<Player>(1000 + i));
        defaults.AddPlayer(players.back().get(), nullptr, &m_customs[size_t(i) % 2], nullptr, nullptr);
        list.push_back(players.back().get());
    }
    ApplyTeamColourTextures(*m_model, list, defaults, false);
    ASSERT_EQ(Shader().GetVariantCount(), kTeamColourSlots);
    Inv::Resource* first = Slot(0);
    EXPECT_EQ(FirstTexel(first), kRed & 0xFFFFFF);
    // Blue is right here only while kTeamColourSlots is even, which makes the last slot's index
    // odd.
    EXPECT_EQ(FirstTexel(Slot(kTeamColourSlots - 1)), kBlue & 0xFFFFFF);

    // A second model sharing the shader (or a second call) changes nothing.
    ApplyTeamColourTextures(*m_model, {list.back()}, defaults, false);
    // The same pointer as before shows that slot 0 was not painted again, which an equal colour
    // alone would not prove.
    EXPECT_EQ(Slot(0), first);
    EXPECT_EQ(Shader().GetVariantCount(), kTeamColourSlots);
}

} // namespace
