// The developer console's engine switches and dumps of the library
// "GameEngine": the terrain's switches on the render terrain of the
// terrain holder, the debug views on a device that records what it is
// asked, the dumps as the files they write.
#include "Src/Lua/ScriptLibraries.h"

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// What the device was asked, in order: "control 27 shader", "control 29 1",
// "depthfunc 7", "depthwrite 0", "fog 1", "fill 1", "shader released".
std::vector<std::string>& Calls()
{
    // A function-local static is built at first use and lives to the end of the program, so a
    // shader destroyed late in a teardown still has a list to write to. One list serves all tests,
    // which is why they clear it before the part they measure.
    static std::vector<std::string> s_calls;
    return s_calls;
}

// Handed out by reference, so CreateShader and the shader's destructor can both write it. It owns
// nothing, and reads null once the latest shader is destroyed.
vx::Shader*& LastShader()
{
    static vx::Shader* s_shader = nullptr;
    return s_shader;
}

// Logs its own destruction into the same list as the device calls, so a test can check that a
// release comes after the override calls and not before them.
class CountedShader final : public vx::NullShader {
public:
    explicit CountedShader(vx::NullDevice* owner) : vx::NullShader(owner) {}
    ~CountedShader() override
    {
        Calls().push_back("shader released");
        // Only the latest shader clears the pointer. An older one that dies after its replacement
        // was created must not wipe the newer entry.
        if (LastShader() == this) LastShader() = nullptr;
    }
};

// Turns the requests the tests care about into short texts. Control still passes on to the null
// device, while the depth, fog and fill overrides record and go no further.
class CallRecordingDevice final : public vx::NullDevice {
public:
    vx::Shader* CreateShader() override
    {
        auto* shader = new CountedShader(this);
        // Noted before the shader is returned, so that a later operation 27 with this pointer is
        // written as "shader" and not as "other".
        LastShader() = shader;
        return shader;
    }
    intptr_t Control(int32_t operation, void* data) override
    {
        // The pointer itself differs from run to run, so it is reduced to three words: null, the
        // latest shader, or something else. The null test comes first because LastShader() may be
        // null too.
        if (operation == 27) {
            Calls().push_back(std::string("control 27 ") + (data == nullptr        ? "null"
                                                            : data == LastShader() ? "shader"
                                                                                   : "other"));
        } else if (operation == 29 || operation == 30) {
            // These two operations carry a plain number in the pointer argument, so it is cast
            // back and not dereferenced: a data value of 1 for operation 29 becomes "control 29
            // 1".
            Calls().push_back("control " + std::to_string(operation) + " " +
                              std::to_string(reinterpret_cast<intptr_t>(data)));
        }
        return vx::NullDevice::Control(operation, data);
    }
    void SetDepthFunc(int32_t comparison) override { Calls().push_back("depthfunc " + std::to_string(comparison)); }
    void SetDepthWrite(bool on) override { Calls().push_back(std::string("depthwrite ") + (on ? "1" : "0")); }
    bool EnableFog(bool on) override
    {
        Calls().push_back(std::string("fog ") + (on ? "1" : "0"));
        // Answers with the requested state, as a device that accepted the switch would.
        return on;
    }
    void SetFillMode(int32_t mode) override { Calls().push_back("fill " + std::to_string(mode)); }
};

// Describes one driver as a begin and end pair. The descriptor is static because the returned
// pointers must outlive the call, and one past a single object is a valid end.
vx::DriverArray InspectCallRecording(int32_t* version, int32_t* revision, int32_t*)
{
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d;
        d.name = "CallRecording";
        return d;
    }();
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    return {&s_desc, &s_desc + 1};
}

vx::Device* CreateCallRecording(int32_t, const char*)
{
    return new CallRecordingDevice();
}

// Gives each test a recording device, a render terrain, a console state with the library
// registered, and temporary folders behind the "data" and "log" aliases. Set-up runs from the
// device upwards and tear-down takes the library away first, while the terrain and the device it
// works on still exist.
class GameEngineLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts from a reset state whatever ran before. It has to come before the registration
        // below, since it also clears the list of built-in drivers.
        CloseDevice();
        // The enumeration is pointed at a folder whose only file is plain text, so the device
        // opened below comes from the built-in registration.
        m_drivers.Write("vxnone.so", "not a library");
        vxRegisterBuiltInDriver(&InspectCallRecording, &CreateCallRecording);
        int32_t status = 0;
        vxEnumerateDrivers(&status, (m_drivers.Path().string() + "/").c_str());
        // The driver is chosen by name, so its place in the list doesn't matter. If it is absent
        // no device opens, and the check after the loop stops the set-up.
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            if (d.name == "CallRecording") {
                ASSERT_TRUE(vxOpenDevice(&d));
            }
        }
        ASSERT_NE(vxGetDevice(), nullptr);
        ASSERT_TRUE(
            FilePath::AddAlias("data", "game engine lib", 100, FilePathHD::Create(m_data.Path().string().c_str(), 3)));
        ASSERT_TRUE(
            FilePath::AddAlias("log", "game engine lib", 100, FilePathHD::Create(m_logs.Path().string().c_str(), 3)));
        TerrainHolder::Create();
        // Borrowed from the holder: the pointer is good only until TerrainHolder::Destroy().
        terrain = TerrainHolder::Instance()->GetRenderTerrain();
        ASSERT_NE(terrain, nullptr);
        ASSERT_TRUE(state.RegisterLibrary("GameEngine"));
        // Drops whatever opening the device and registering the library recorded.
        Calls().clear();
    }
    void TearDown() override
    {
        // Must precede CloseDevice(): unregistering may still send calls to the device and
        // releases the shader the library keeps.
        state.DeRegisterLibrary("GameEngine");
        TerrainHolder::Destroy();
        FXManager::Destroy();
        FilePath::RemoveAlias("data", "game engine lib");
        FilePath::RemoveAlias("log", "game engine lib");
        CloseDevice();
    }
    static void CloseDevice()
    {
        // Destroys the device only if one is open, so the function can run at both ends of a test.
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vxClearBuiltInDrivers();
    }
    // A failed assertion here leaves only Run, not the test that called it, so the script line is
    // printed to show which call went wrong.
    void Run(const char* line) { ASSERT_TRUE(state.RunString(line)) << line; }
    // The calls one line made.
    std::vector<std::string> CallsOf(const char* line)
    {
        Calls().clear();
        Run(line);
        return Calls();
    }

    // Members are destroyed in reverse order: the script state goes before the libraries object,
    // and the folders go last.
    TempFolder m_drivers{"gameenginedrivers"};
    TempFolder m_data{"gameenginedata"};
    TempFolder m_logs{"gameenginelogs"};
    ScriptLibraries libraries;
    LuaConfig state{"console"};
    Terrain* terrain = nullptr;
};

using CallList = std::vector<std::string>;

// The steps build on each other, as the terrain is not reset between them. With no argument, or
// one that is not a number, a switch flips; a number sets it, zero to off and others to on, so a
// repeated decal_toggle(0) stays off.
TEST_F(GameEngineLibTest, SwitchesFlipWithoutArgumentAndFollowANumber)
{
    struct Step {
        const char* line;
        bool decals, detail, lod;
    };
    // Decals and detail start on, the distance fade off.
    const Step steps[] = {
        {"decal_toggle()", false, true, false},    {"decal_toggle()", true, true, false},
        {"decal_toggle(0)", false, true, false},   {"decal_toggle(0)", false, true, false},
        {"decal_toggle('1')", true, true, false}, // a numeric string counts as a number
        {"detail_toggle('2')", true, true, false}, {"detail_toggle()", true, false, false},
        {"terrlod_toggle(1)", true, false, true},  {"terrlod_toggle('x')", true, false, false}, // not a number: flips
    };
    // All three switches are compared after each step, so a function that moved a neighbour's
    // switch would show.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        Run(s.line);
        EXPECT_EQ(terrain->AreDecalsVisible(), s.decals);
        EXPECT_EQ(terrain->IsDetailEnabled(), s.detail);
        EXPECT_EQ(terrain->IsLodEnabled(), s.lod);
    }

    // Replaces the state's print with one that collects its texts, so the usage lines can be
    // counted and compared from a script line.
    Run("printed = {} print = function(s) printed[#printed + 1] = s end");
    Run("terrlod_dist(30, 5)");
    // The distance is kept squared: a minDist of 30 gives 30 * 30 = 900.
    EXPECT_FLOAT_EQ(terrain->GetLodDistanceSq(), 900.0f);
    Run("terrlod_dist(100)"); // the usage line, nothing changes
    // Two arguments are not enough, both must be numbers. This prints the usage line a second time
    // and leaves 900 in place.
    Run("terrlod_dist('a', 2)");
    EXPECT_FLOAT_EQ(terrain->GetLodDistanceSq(), 900.0f);
    // (an unknown function fails the line: the console state has no assert)
    Run("if not (#printed == 2 and printed[1] == 'terrlod_dist( minDist, levelWidth )' and printed[2] == printed[1]) "
        "then fail() end");
}

// Fog counts as off when its end is not beyond its start. Switching off sets the end to 0 and
// remembers the pair 50 and 80; switching on restores it. Repeating a state must not overwrite the
// remembered pair with 50 and 0.
TEST_F(GameEngineLibTest, FogToggleKeepsTheDistancesItSwitchedOff)
{
    struct Step {
        const char* line;
        float start, end;
    };
    // Fog starts on: 50 to 80.
    const Step steps[] = {
        {"fog_toggle(1)", 50.0f, 80.0f}, // already on
        {"fog_toggle()", 50.0f, 0.0f},   // off: end 0, the pair kept
        {"fog_toggle(0)", 50.0f, 0.0f},  // already off
        {"fog_toggle()", 50.0f, 80.0f},  // on: the kept pair back
        {"fog_toggle(0)", 50.0f, 0.0f},  {"fog_toggle(1)", 50.0f, 80.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        Run(s.line);
        EXPECT_FLOAT_EQ(terrain->GetFogStart(), s.start);
        EXPECT_FLOAT_EQ(terrain->GetFogEnd(), s.end);
    }
    // Fog that was off by itself (start = end) has no pair to go back to.
    terrain->SetFogStart(80.0f);
    // The start now equals the end, 80 and 80, so the toggle takes the fog for off. The pair
    // remembered earlier was already used up by switching on, and both values stay as they are.
    Run("fog_toggle()");
    EXPECT_FLOAT_EQ(terrain->GetFogStart(), 80.0f);
    EXPECT_FLOAT_EQ(terrain->GetFogEnd(), 80.0f);
}

TEST_F(GameEngineLibTest, WithoutARenderTerrainTheTerrainFunctionsDoNothing)
{
    // From here the fixture's terrain pointer dangles and must not be used. TearDown destroys the
    // holder and unregisters the library a second time, so both calls have to tolerate repetition.
    TerrainHolder::Destroy();
    for (const char* line : {"decal_toggle()", "detail_toggle(1)", "terrlod_toggle()", "terrlod_dist(1, 2)",
                             "fog_toggle()", "dynamicdecal_dump()", "staticdecal_dump()", "fx_dump()"}) {
        // Run fails on a script error, so each function must return quietly and not raise one.
        Run(line);
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_logs.Path()));
    // Unregistering takes every function away again.
    state.DeRegisterLibrary("GameEngine");
    for (const char* line : {"decal_toggle()", "render_togglexray()", "fx_dump()"}) {
        // The names are gone from the state, so calling them is a script error.
        EXPECT_FALSE(state.RunString(line, false)) << line;
    }
}

TEST_F(GameEngineLibTest, WireframeSwapsWithSolidAndAnyOtherModeBecomesWireframe)
{
    struct Row {
        int32_t before, after;
    };
    // Modes 0 and 1 swap, and 2 goes to 1. A second toggle from there would give 0, not the
    // original 2.
    for (const Row& row : {Row{0, 1}, Row{1, 0}, Row{2, 1}}) {
        // Set before CallsOf, which empties the list first, so this call is not counted with the
        // toggle's.
        vxSetFillMode(row.before);
        EXPECT_EQ(CallsOf("render_togglewireframe()"), CallList{"fill " + std::to_string(row.after)});
        EXPECT_EQ(vxGetFillMode(), row.after);
    }
}

TEST_F(GameEngineLibTest, XrayOverridesTheDrawsAndPutsTheStatesBack)
{
    // Each state is given a value the view changes (2 to 7, on to off, fog on to off), so a state
    // that was not put back would be noticed.
    vxSetDepthFunc(2);
    vxSetDepthWrite(true);
    vxEnableFog(true);

    EXPECT_EQ(CallsOf("render_togglexray()"),
              (CallList{"control 27 shader", "depthfunc 7", "depthwrite 0", "control 29 1", "fog 0", "control 30 1"}));
    vx::Shader* shader = LastShader();
    ASSERT_NE(shader, nullptr);
    vx::ShaderNode* root = shader->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(shader->GetNodeKind(root), vx::NODE_COLOUR);
    EXPECT_EQ(shader->GetColourSource(root), vx::COLOUR_CONSTANT);
    uint32_t colour = 0;
    shader->GetConstantColour(&colour, root);
    EXPECT_EQ(colour, 0xFF404040u);
    int32_t source = 0, destination = 0;
    shader->GetBlendFactors(&source, &destination);
    EXPECT_EQ(source, 1);
    EXPECT_EQ(destination, 1);

    // Switching off ends the overrides first, 30 and then 29, and detaches the shader before the
    // saved depth and fog states are restored.
    EXPECT_EQ(CallsOf("render_togglexray()"),
              (CallList{"control 30 0", "control 29 0", "control 27 null", "depthfunc 2", "depthwrite 1", "fog 1"}));
    EXPECT_EQ(vxGetDepthFunc(), 2);
    EXPECT_TRUE(vxGetDepthWrite());
    EXPECT_TRUE(vxIsFogEnabled());

    // The states are read again at each switching on; the shader is kept.
    vxSetDepthFunc(3);
    vxEnableFog(false);
    Run("render_togglexray()");
    // CreateShader overwrites LastShader(), so an unchanged pointer means the second switching on
    // reused the first shader.
    EXPECT_EQ(LastShader(), shader);
    EXPECT_EQ(CallsOf("render_togglexray()"),
              (CallList{"control 30 0", "control 29 0", "control 27 null", "depthfunc 3", "depthwrite 1", "fog 0"}));
}

TEST_F(GameEngineLibTest, RainbowDrawsThePictureOrAnEmptyTextureNode)
{
    // The pass without the picture has to come first: the file written in the second pass stays in
    // the data folder until the test ends.
    for (const bool withPicture : {false, true}) {
        SCOPED_TRACE(withPicture ? "with the picture" : "without it");
        if (withPicture) {
            ImageDXT1 picture; // one block
            picture.Create(4, 4, true);
            m_data.MakeFolder("Art");
            ASSERT_TRUE(SaveImageFile((m_data.Path() / "Art/rainbow.dds").string().c_str(), picture));
        }
        // In the first pass SetUp has already registered the library, so this also relies on a
        // repeated registration succeeding. In the second it follows the unregistering at the end
        // of the loop.
        ASSERT_TRUE(state.RegisterLibrary("GameEngine"));
        vxEnableFog(true);
        EXPECT_EQ(CallsOf("render_togglerainbow()"), (CallList{"fog 0", "control 27 shader", "control 30 1"}));
        vx::Shader* shader = LastShader();
        ASSERT_NE(shader, nullptr);
        vx::ShaderNode* root = shader->GetRoot();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(shader->GetNodeKind(root), vx::NODE_TEXTURE);
        EXPECT_EQ(shader->GetFilter(root), 5);
        vx::Texture* texture = shader->GetTexture(root);
        // A missing picture is no error: the texture node is still built, with a null texture.
        EXPECT_EQ(texture != nullptr, withPicture);
        if (texture) {
            EXPECT_EQ(texture->GetWidth(), 4);
        }
        int32_t source = 0, destination = 0;
        shader->GetBlendFactors(&source, &destination);
        EXPECT_EQ(source, 1);
        EXPECT_EQ(destination, 0);

        EXPECT_EQ(CallsOf("render_togglerainbow()"), (CallList{"control 30 0", "control 27 null", "fog 1"}));
        // The shader (and the picture it holds) goes with the library.
        Calls().clear();
        state.DeRegisterLibrary("GameEngine");
        // The view was switched off before, so the release is the only call. With a view still on,
        // the override calls would come first.
        EXPECT_EQ(Calls(), CallList{"shader released"});
        EXPECT_EQ(LastShader(), nullptr);
    }
}

// If the shader were released while operation 27 still pointed at it, the device would keep a
// dangling pointer. The release must therefore come last, after the same calls as a normal
// switching off.
TEST_F(GameEngineLibTest, UnregisteringWithAViewOnEndsTheOverrideBeforeTheShaderGoes)
{
    struct Row {
        const char* line;
        CallList calls; // of the unregistering
    };
    const Row rows[] = {
        {"render_togglexray()",
         {"control 30 0", "control 29 0", "control 27 null", "depthfunc 2", "depthwrite 1", "fog 1",
          "shader released"}},
        {"render_togglerainbow()", {"control 30 0", "control 27 null", "fog 1", "shader released"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ASSERT_TRUE(state.RegisterLibrary("GameEngine"));
        vxSetDepthFunc(2);
        vxSetDepthWrite(true);
        vxEnableFog(true);
        Run(row.line);
        // Leaves only the calls of the unregistering in the list, not those of switching the view
        // on.
        Calls().clear();
        state.DeRegisterLibrary("GameEngine");
        EXPECT_EQ(Calls(), row.calls);
        EXPECT_EQ(vxGetDepthFunc(), 2);
        EXPECT_TRUE(vxIsFogEnabled());
        // The view counts as off: the next call switches it on again with a
        // new shader.
        ASSERT_TRUE(state.RegisterLibrary("GameEngine"));
        Calls().clear();
        Run(row.line);
        ASSERT_FALSE(Calls().empty());
        // Switching on ends with "control 30 1", while switching off starts with "control 30 0",
        // so the last call tells which way the toggle went.
        EXPECT_EQ(Calls().back(), "control 30 1");
        // Switches the view off again, so the next row starts with no override active.
        Run(row.line);
        state.DeRegisterLibrary("GameEngine");
    }
}

TEST_F(GameEngineLibTest, DumpsWriteTheirLogs)
{
    // Nothing to write yet: no static decals, no effect manager.
    Run("staticdecal_dump() dynamicdecal_dump() fx_dump()");
    EXPECT_FALSE(m_logs.Exists("staticdecaldump1.csv"));
    EXPECT_FALSE(m_logs.Exists("fxdump1.csv"));

    StaticDecals& decals = terrain->GetStaticDecals();
    ASSERT_TRUE(decals.RegisterTexture(3, "scorch"));
    ASSERT_TRUE(decals.RegisterTexture(5, "ash"));
    // The fifth argument scales the texture's size. Texture 3 gets 2.0 and 4.0, an average of 3.0
    // over two decals; texture 5 gets a single 0.5.
    ASSERT_NE(decals.CreateStoredDecal(5, 1, 0.0f, 0.0f, 0.5f, 0.0f), nullptr);
    ASSERT_NE(decals.CreateStoredDecal(3, 2, 0.0f, 0.0f, 2.0f, 0.0f), nullptr);
    ASSERT_NE(decals.CreateStoredDecal(3, 3, 0.0f, 0.0f, 4.0f, 0.0f), nullptr);
    // The sizes are read from the textures, so the expected text holds whatever their dimensions
    // are.
    const float scorchWidth = static_cast<float>(decals.GetDecalTexture(3)->Width());
    const float scorchHeight = static_cast<float>(decals.GetDecalTexture(3)->Height());
    const float ashWidth = static_cast<float>(decals.GetDecalTexture(5)->Width());
    const float ashHeight = static_cast<float>(decals.GetDecalTexture(5)->Height());
    Run("staticdecal_dump()");
    char expected[256];
    // Rows follow the texture id, not the order of creation: scorch (3) comes before ash (5)
    // although the ash decal was made first.
    std::snprintf(expected, sizeof expected,
                  "Name,Average Width (metres),Average Height (metres),NumCreated\n"
                  "art/decals/scorch,%0.3f,%0.3f, 2\nart/decals/ash,%0.3f,%0.3f, 1\n",
                  3.0 * scorchWidth, 3.0 * scorchHeight, 0.5 * ashWidth, 0.5 * ashHeight);
    EXPECT_EQ(m_logs.Read("staticdecaldump1.csv"), expected);

    ASSERT_TRUE(FXManager::Create(false, true));
    Run("fx_dump()");
    // With a manager but no effects created the file is still written, holding just its header.
    // Without a manager there was no file at all.
    EXPECT_EQ(m_logs.Read("fxdump1.csv"), "Name,NumCreated,TotalUpdateTime,AvgUpdateTime,NumUpdates\n");
}

} // namespace
