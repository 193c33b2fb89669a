// The start-up steps of the file-access log, the engine archives, the
// resource warehouse flush, fonts, animation events, effects and the world
// manager: what each load brings up, what its unload takes down, and how
// options and Local.ini settings shape them.
#include "Src/App/AppInit.h"

#include "Cross/FX/FXManager.h"
#include "Cross/Font/FontDB.h"
#include "Cross/Font/FontRender.h"
#include "Cross/RenderAnim/EventFileDB.h"
#include "Cross/RenderAnim/EventSink.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ArchiveManager.h"
#include "Engine/File/ArchiveWriter.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Options.h"
#include "Engine/Util/FilePathLogger.h"
#include "Engine/Util/Inventory.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/App/AppSubsystems.h"
#include "Src/App/ApplicationData.h"
#include "Engine/TestSupport/WorkingFolderTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Replaces the whole command line, so an empty list drops the options of an earlier call. The
// vector is taken by value because the program name has to be put in front.
void SetOptions(std::vector<const char*> args)
{
    args.insert(args.begin(), "gravetide");
    Plat::Options::SetCommandLine(static_cast<int>(args.size()), args.data());
    Plat::Options::Setup();
}

// A failed open gives a marker text instead of an error, so tests can compare found and absent
// files alike. The open goes through FilePath, which is also what a registered listener gets to
// see.
std::string ReadAliased(const char* path)
{
    ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
    if (!stream) return "<missing>";
    std::string text(static_cast<size_t>(stream->GetLength()), '\0');
    stream->Read(text.data(), text.size());
    return text;
}

class ResourceNamed final : public Inv::NamedResource {};
class TestResourceType final : public Inv::ResourceTypeInfo {
public:
    const char* GetTypeName() const override { return "Test Resource"; }
};

// A working folder with the configuration files and the engine's folders;
// "data" serves engine\data\ as the source "Raw HD Data" and "log" the
// folder LogFiles\, as the folder-alias step would.
class AppInitResourcesTest : public WorkingFolderTest {
protected:
    AppInitResourcesTest() : WorkingFolderTest("appres") {}

    // The base class comes first because it provides the working folder that the files and aliases
    // live in. The engine and log folders are made before the aliases that point at them.
    void SetUp() override
    {
        WorkingFolderTest::SetUp();
        Write("Quon.ini", "; product\n");
        Write("Regions.ini", "lang=english\n");
        Write("engine/data/art/a.lua", "engine a");
        MakeFolder("LogFiles");
        MakeFolder("engine/data/Font");
        ASSERT_TRUE(FilePath::AddAlias("data", "Raw HD Data", 150, FilePathHD::Create("engine/data", 1)));
        ASSERT_TRUE(FilePath::AddAlias("log", "hd", 100, FilePathHD::Create("LogFiles", 3)));
        Inv::Warehouse::Setup();
        ArchiveManager::Startup();
        SetOptions({});
    }

    // Some tests leave a manager or database behind on purpose, so everything is destroyed here
    // whether or not the test made it. The listener and the options are reset too, or "-filelog"
    // would carry over into the next test.
    void TearDown() override
    {
        FXManager::Destroy();
        EventFileDB::Destroy();
        FontDB::Destroy();
        UnloadConfigFiles();
        ArchiveManager::Shutdown();
        Inv::Warehouse::Shutdown();
        FilePath::RemoveListener("app listener");
        FilePath::RemoveAlias("data", "Raw HD Data");
        FilePath::RemoveAlias("log", "hd");
        SetOptions({});
        WorkingFolderTest::TearDown();
    }

    // Local.ini [global] holding one key (none when key is null).
    void UseLocalSetting(const char* key, int value)
    {
        UnloadConfigFiles(); // it saves Local.ini: done before the new one is written
        Write("Local.ini", key ? "[global]\n" + std::string(key) + "=" + std::to_string(value) + "\n" : "[global]\n");
        // Loading also relies on the Quon.ini and Regions.ini that SetUp wrote. A failed
        // ASSERT_TRUE leaves only this helper, not the test that called it.
        ASSERT_TRUE(LoadConfigFiles(m_dir.string()));
    }

    void WriteArchive(const char* path, const char* file, const char* text)
    {
        ArchiveWriter writer;
        // The length excludes the terminating zero, so the packed file reads back as exactly the
        // given text.
        ASSERT_TRUE(writer.AddBytes(file, std::vector<uint8_t>(text, text + std::char_traits<char>::length(text))));
        MakeFolder("engine");
        ASSERT_TRUE(writer.Write((m_dir / path).string()));
    }
};

TEST_F(AppInitResourcesTest, FileLoggerOnlyWithTheOption)
{
    ApplicationData data;
    // The step writes the logger through a reference to this field, so data is declared first and
    // outlives the step.
    AppInit::EntryPtr step = AppInit::InitFileLogger(data.fileLogger);
    // Without the option the step still succeeds; having nothing to log is no failure. The unload
    // below must likewise cope with a load that created nothing.
    ASSERT_TRUE(step->Load());
    EXPECT_EQ(data.fileLogger, nullptr);
    EXPECT_FALSE(Exists("LogFiles/Files-All.txt"));
    AddFileLoggerComment(data, "[APP START]"); // no logger: nothing to do
    step->Unload();
    EXPECT_EQ(data.fileLogger, nullptr);
}

// With "filelog" the four listings exist, opens and the application's
// comments reach them, and the unload stops the listening.
TEST_F(AppInitResourcesTest, FileLoggerListsOpensUntilUnloaded)
{
    SetOptions({"-filelog"});
    ApplicationData data;
    AppInit::EntryPtr step = AppInit::InitFileLogger(data.fileLogger);
    ASSERT_TRUE(step->Load());
    ASSERT_NE(data.fileLogger, nullptr);
    EXPECT_EQ(data.fileLogger->GetListingCount(), 4u);

    AddFileLoggerComment(data, "[APP START]");
    EXPECT_EQ(ReadAliased("Data:art/a.lua"), "engine a");
    EXPECT_EQ(ReadAliased("Data:art/none.lua"), "<missing>");
    AddFileLoggerComment(data, "[APP STOP]");

    // The listings are read while the logger is still loaded, so each line must already have
    // reached the disk. This one holds successful opens from "Raw HD Data" only, which is why
    // none.lua is absent here but appears as "(not found)" in Files-All.txt.
    EXPECT_EQ(Read("LogFiles/Files-EngineData.txt"), "[APP START]\nData:art/a.lua\n[APP STOP]\n");
    EXPECT_EQ(Read("LogFiles/Files-ModData.txt"), "[APP START]\n[APP STOP]\n");
    EXPECT_EQ(Read("LogFiles/Files-AllData.txt"), "[APP START]\nData:art/a.lua\n[APP STOP]\n");
    EXPECT_EQ(Read("LogFiles/Files-All.txt"), "[APP START]\n"
                                              "R Data:art/a.lua (Raw HD Data)\n"
                                              "R Data:art/none.lua (not found)\n"
                                              "[APP STOP]\n");

    step->Unload();
    EXPECT_EQ(data.fileLogger, nullptr);
    ReadAliased("Data:art/a.lua");
    // The listing ended with "[APP STOP]" and a newline. An open that was still recorded would add
    // a line starting with "R" right behind it.
    EXPECT_EQ(Read("LogFiles/Files-All.txt").find("[APP STOP]\nR"), std::string::npos);
    // The name is free again.
    FilePathLogger other;
    // Adding succeeds only if the step gave up its listener name. The listener is removed again
    // because other is a local object and must not stay registered after the test.
    EXPECT_TRUE(FilePath::AddListener("app listener", &other));
    FilePath::RemoveListener("app listener");
}

// A list that goes without unloading takes the listener with it, so the
// file library never calls a deleted logger.
TEST_F(AppInitResourcesTest, FileLoggerStepDestroyedWhileLoadedStopsListening)
{
    SetOptions({"-filelog"});
    // Declared outside the block because the step refers to it and has to go first.
    FilePathLogger* field = nullptr;
    {
        AppInit::EntryPtr step = AppInit::InitFileLogger(field);
        ASSERT_TRUE(step->Load());
        ASSERT_NE(field, nullptr);
    }
    // This open would call the deleted logger if the step's destruction had left it registered.
    EXPECT_EQ(ReadAliased("Data:art/a.lua"), "engine a");
    FilePathLogger other;
    EXPECT_TRUE(FilePath::AddListener("app listener", &other));
    FilePath::RemoveListener("app listener");
}

TEST_F(AppInitResourcesTest, EngineArchivesServeDataWithTheNewOneFirst)
{
    // Both archives pack the same path with different text, so the text that comes back tells
    // which archive was asked first.
    WriteArchive("engine/engine.sga", "art/packed.lua", "old");
    WriteArchive("engine/engine-new.sga", "art/packed.lua", "new");
    AppInit::EntryPtr step = AppInit::InitEngineArchive();
    ASSERT_TRUE(step->Load());
    EXPECT_EQ(ArchiveManager::GetLoadedCount(), 2u);
    EXPECT_EQ(ReadAliased("Data:art/packed.lua"), "new");
    EXPECT_EQ(ReadAliased("Data:art/a.lua"), "engine a"); // the folder below still serves
    step->Unload();
    EXPECT_EQ(ArchiveManager::GetLoadedCount(), 0u);
    EXPECT_EQ(ReadAliased("Data:art/packed.lua"), "<missing>");
}

// Either archive missing fails the step with its own line, and nothing
// stays loaded.
TEST_F(AppInitResourcesTest, MissingEngineArchivesFailTheStep)
{
    struct Case {
        bool first;
        bool second;
        const char* line;
    } cases[] = {
        {false, true, "GAME -- Failed to load engine archive"},
        {true, false, "GAME -- Failed to load new engine archive"},
        {false, false, "GAME -- Failed to load engine archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The folder lasts through all cases, so both archives are removed first and only those
        // the case wants are written.
        std::filesystem::remove_all(m_dir / "engine/engine.sga");
        std::filesystem::remove_all(m_dir / "engine/engine-new.sga");
        if (c.first) WriteArchive("engine/engine.sga", "art/packed.lua", "old");
        if (c.second) WriteArchive("engine/engine-new.sga", "art/packed.lua", "new");
        db::CaptureSink capture;
        AppInit::EntryPtr step = AppInit::InitEngineArchive();
        EXPECT_FALSE(step->Load());
        EXPECT_TRUE(capture.Contains(c.line));
        // When only the second archive is absent, the first has already been loaded and must be
        // taken down again by the failing step. With both absent, the message names the first, as
        // that one is tried first.
        EXPECT_EQ(ArchiveManager::GetLoadedCount(), 0u);
        EXPECT_EQ(ReadAliased("Data:art/packed.lua"), "<missing>");
    }
}

TEST_F(AppInitResourcesTest, InvResourcesFlushesOnLoadAndUnload)
{
    // Static, so that it outlives the fixture's TearDown, which shuts the warehouse down after the
    // locals of the test are gone.
    static const TestResourceType type;
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    // Ownership moves into the warehouse and the caller gets a plain pointer, good only until a
    // flush deletes the object. AddRef is what protects "kept" from the first flush.
    auto add = [&warehouse](const char* name) {
        auto object = std::make_unique<ResourceNamed>();
        object->SetName(name);
        return warehouse.AddResource(std::move(object), type);
    };
    Inv::Resource* kept = add("kept");
    kept->AddRef();
    add("loose");
    AppInit::EntryPtr step = AppInit::InitInvResources();
    ASSERT_TRUE(step->Load());
    EXPECT_EQ(warehouse.GetCount(type), 1u); // only the referenced one stays
    add("loose again");
    // Giving up the reference leaves both remaining resources unused, so the unload has to flush
    // them both. The pointer kept must not be used after that.
    kept->Release();
    step->Unload();
    EXPECT_EQ(warehouse.GetCount(type), 0u);
}

TEST_F(AppInitResourcesTest, EventFileDBDetailLevelFromLocalIni)
{
    // Values 0, 1 and 2 are taken as they are. Anything else gives the default 2.0 and is not
    // moved to the nearest limit: -1 becomes 2.0, not 0.0.
    struct Case {
        const char* key;
        int value;
        float level;
    } cases[] = {
        {nullptr, 0, 2.0f},
        {"event_detail_level", 0, 0.0f},
        {"event_detail_level", 1, 1.0f},
        {"event_detail_level", 2, 2.0f},
        {"event_detail_level", 5, 2.0f},
        {"event_detail_level", -1, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        UseLocalSetting(c.key, c.value);
        AppInit::EntryPtr step = AppInit::InitEventFileDB();
        ASSERT_TRUE(step->Load());
        ASSERT_NE(EventFileDB::Instance(), nullptr);
        EXPECT_EQ(GetEventDetailLevel(), c.level);
        step->Unload();
        EXPECT_EQ(EventFileDB::Instance(), nullptr);
    }
}

TEST_F(AppInitResourcesTest, EventFileDBStepFailsWhenTheDatabaseExists)
{
    // The database made here is not the step's own, so the load refuses it. TearDown destroys it.
    ASSERT_TRUE(EventFileDB::Create());
    EXPECT_FALSE(AppInit::InitEventFileDB()->Load());
}

TEST_F(AppInitResourcesTest, FXOptionsChooseDisabledAndUsageLog)
{
    // Disabling wins over logging: with both options the manager is disabled and the usage log
    // stays off.
    struct Case {
        std::vector<const char*> options;
        bool disabled;
        bool logUsage;
    } cases[] = {
        {{}, false, false},
        {{"-nofx"}, true, false},
        {{"-logfx"}, false, true},
        {{"-nofx", "-logfx"}, true, false},
    };
    // The step also takes its detail level from Local.ini, so the configuration is loaded even
    // though only the options matter here.
    UseLocalSetting(nullptr, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.size());
        SetOptions(c.options);
        AppInit::EntryPtr step = AppInit::InitFX();
        ASSERT_TRUE(step->Load());
        ASSERT_NE(FXManager::Instance(), nullptr);
        EXPECT_EQ(FXManager::Instance()->IsDisabled(), c.disabled);
        EXPECT_EQ(FXManager::Instance()->IsLoggingUsage(), c.logUsage);
        step->Unload();
        EXPECT_EQ(FXManager::Instance(), nullptr);
    }
}

TEST_F(AppInitResourcesTest, FXDetailLevelFromLocalIni)
{
    // The stored number is halved: 0 gives 0.0, 1 gives 0.5 and 2 gives 1.0. An absent key or a
    // number outside 0 to 2 gives the full 1.0, even when it is negative.
    struct Case {
        const char* key;
        int value;
        float level;
    } cases[] = {
        {nullptr, 0, 1.0f},           {"fx_detail_level", 0, 0.0f}, {"fx_detail_level", 1, 0.5f},
        {"fx_detail_level", 2, 1.0f}, {"fx_detail_level", 7, 1.0f}, {"fx_detail_level", -3, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        UseLocalSetting(c.key, c.value);
        AppInit::EntryPtr step = AppInit::InitFX();
        ASSERT_TRUE(step->Load());
        EXPECT_EQ(FXManager::Instance()->GetDetailLevel(), c.level);
        step->Unload();
    }
    ASSERT_TRUE(FXManager::Create(false, false));
    EXPECT_FALSE(AppInit::InitFX()->Load()); // a manager already there fails the step
}

// The font database comes up with its renderer and both factories, reads
// "Data:Font", and a second load while it exists registers nothing twice.
TEST_F(AppInitResourcesTest, FontsStepBuildsTheDatabase)
{
    // The description names sans.ttf, which the test does not write, so the font cannot load. The
    // logged failure proves that the folder was read, and the step must succeed all the same.
    Write("engine/data/Font/Sans.fnt", "font = { type = 'FreeType2', file = 'sans.ttf' }");
    db::CaptureSink capture;
    AppInit::EntryPtr step = AppInit::InitFonts();
    ASSERT_TRUE(step->Load());
    FontDB* fonts = FontDB::Instance();
    ASSERT_NE(fonts, nullptr);
    EXPECT_NE(dynamic_cast<FontRenderImp*>(fonts->GetRenderer()), nullptr);
    EXPECT_EQ(fonts->GetFactoryCount(), 2u);
    EXPECT_NE(fonts->FindFactory("Windows"), nullptr);
    EXPECT_NE(fonts->FindFactory("FreeType2"), nullptr);
    EXPECT_TRUE(capture.Contains("Failed to load font (Data:Font/Sans.fnt)"));

    // This second step is a temporary, gone at the end of the statement. The same database must
    // still be there afterwards, with its two factories, for the first step to unload.
    EXPECT_TRUE(AppInit::InitFonts()->Load());
    EXPECT_EQ(FontDB::Instance(), fonts);
    EXPECT_EQ(fonts->GetFactoryCount(), 2u);

    step->Unload();
    EXPECT_EQ(FontDB::Instance(), nullptr);
}

// The step must also load again after an unload, so no state from the first round may stand in its
// way.
TEST_F(AppInitResourcesTest, WorldManagerStepAlwaysSucceeds)
{
    AppInit::EntryPtr step = AppInit::InitWorldManager();
    EXPECT_TRUE(step->Load());
    step->Unload();
    EXPECT_TRUE(step->Load());
}

} // namespace
