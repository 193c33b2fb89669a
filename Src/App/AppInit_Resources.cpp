// Steps that bring up the file-access log, the engine archives, and the
// resource subsystems of the device and mod lists: fonts, animation events,
// effects and the world manager.
#include "Src/App/AppInit.h"

#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXUtil.h"
#include "Cross/Font/FontDB.h"
#include "Cross/Font/FontRender.h"
#include "Cross/Font/FontTypefaceFactory.h"
#include "Cross/RenderAnim/EventFileDB.h"
#include "Cross/RenderAnim/EventSink.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ArchiveManager.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Options.h"
#include "Engine/Util/FilePathLogger.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/WorldManager.h"
#include "Src/GameSetup/AppConfig.h"

namespace AppInit {
namespace {

constexpr const char* kFileListenerName = "app listener";

constexpr const char* kEngineArchivePath = "engine\\engine.sga";
constexpr const char* kNewEngineArchivePath = "engine\\engine-new.sga";
// The file library names each loaded archive (and its source on "data")
// uniquely, so the update archive cannot share the first one's name.
constexpr const char* kEngineArchiveName = "App";
constexpr const char* kNewEngineArchiveName = "App New";
constexpr int kEngineArchivePriority = 100;
constexpr int kNewEngineArchivePriority = 101; // above: its files replace the first's

EntryPtr MakeResourceEntry(std::function<bool()> load, std::function<void()> unload)
{
    return std::make_unique<InitList::EntryTemplate>(std::move(load), std::move(unload));
}

// A Local.ini integer, or the fallback when there is no such key.
int LocalInt(const char* key, int fallback)
{
    int value = fallback;
    ConfigFile* local = AppConfig::GetLocalIni();
    if (!local || !local->GetInt(key, value)) return fallback;
    return value;
}

// "event_detail_level": 0 and 1 keep their level, anything else is the
// highest.
float EventDetailLevel(int setting)
{
    if (setting == 0) return 0.0f;
    if (setting == 1) return 1.0f;
    return 2.0f;
}

// "fx_detail_level": low, medium, and anything else high.
float FXDetailLevel(int setting)
{
    if (setting == 0) return 0.0f;
    if (setting == 1) return 0.5f;
    return 1.0f;
}

class FileLoggerInitializer final : public InitList::Entry {
public:
    explicit FileLoggerInitializer(FilePathLogger*& field) : m_field(field) {}

    // A list destroyed without unloading must not leave the file library
    // calling a deleted listener. The field is not touched here: it may
    // already be gone with the object that held it.
    ~FileLoggerInitializer() override
    {
        if (m_listening) FilePath::RemoveListener(kFileListenerName);
    }

    bool Load() override
    {
        if (!Plat::Options::Exist("filelog")) return true;
        if (m_logger) Unload();
        m_logger = std::make_unique<FilePathLogger>();
        m_field = m_logger.get();
        m_logger->LogFiles("Data", "Raw HD Data", "Files-EngineData.txt", false);
        m_logger->LogFiles("Data", "Mod HD Data", "Files-ModData.txt", false);
        m_logger->LogFiles("Data", nullptr, "Files-AllData.txt", false);
        m_logger->LogFiles(nullptr, nullptr, "Files-All.txt", true);
        m_listening = FilePath::AddListener(kFileListenerName, m_logger.get());
        // The log is a developer's aid: without it the game runs on.
        if (!m_listening) dbTracef("APP -- Unable to listen to file access: '%s' is taken", kFileListenerName);
        return true;
    }

    void Unload() override
    {
        if (!m_logger) return;
        if (m_listening) FilePath::RemoveListener(kFileListenerName);
        m_listening = false;
        m_logger.reset();
        m_field = nullptr;
    }

private:
    FilePathLogger*& m_field;
    std::unique_ptr<FilePathLogger> m_logger;
    bool m_listening = false;
};

class EngineArchiveInitializer final : public InitList::Entry {
public:
    ~EngineArchiveInitializer() override = default;

    bool Load() override
    {
        m_engine = ArchiveManager::LoadArchive(kEngineArchivePath, kEngineArchiveName);
        if (m_engine == InvalidArchiveID) {
            dbTracef("GAME -- Failed to load engine archive");
            return false;
        }
        ArchiveManager::MapArchiveFilePath(m_engine, kEngineArchivePriority);

        m_engineNew = ArchiveManager::LoadArchive(kNewEngineArchivePath, kNewEngineArchiveName);
        if (m_engineNew == InvalidArchiveID) {
            dbTracef("GAME -- Failed to load new engine archive");
            // A failed step leaves nothing behind: its unload is not run.
            Unload();
            return false;
        }
        ArchiveManager::MapArchiveFilePath(m_engineNew, kNewEngineArchivePriority);
        return true;
    }

    void Unload() override
    {
        if (m_engineNew != InvalidArchiveID) ArchiveManager::UnLoadArchive(m_engineNew);
        if (m_engine != InvalidArchiveID) ArchiveManager::UnLoadArchive(m_engine);
        m_engineNew = InvalidArchiveID;
        m_engine = InvalidArchiveID;
    }

private:
    ArchiveID m_engine = InvalidArchiveID;
    ArchiveID m_engineNew = InvalidArchiveID;
};

void FlushWarehouse()
{
    if (Inv::Warehouse::IsSetup()) Inv::Warehouse::Instance().Flush();
}

} // namespace

EntryPtr InitFileLogger(FilePathLogger*& field)
{
    return std::make_unique<FileLoggerInitializer>(field);
}

EntryPtr InitEngineArchive()
{
    return std::make_unique<EngineArchiveInitializer>();
}

EntryPtr InitInvResources()
{
    return MakeResourceEntry(
        [] {
            FlushWarehouse();
            return true;
        },
        [] { FlushWarehouse(); });
}

EntryPtr InitFonts()
{
    return MakeResourceEntry(
        [] {
            // A database that is still there keeps its factories: adding
            // them again would be a second registration of each name.
            if (!FontDB::Create()) return true;
            FontDB& fonts = *FontDB::Instance();
            fonts.SetRenderer(std::make_unique<FontRenderImp>());
            fonts.RegisterFactory(std::make_unique<FontTypefaceFactoryWin>());
            fonts.RegisterFactory(std::make_unique<FontTypefaceFactoryFT2>());
            fonts.LoadFolder("Data:Font");
            return true;
        },
        [] { FontDB::Destroy(); });
}

EntryPtr InitEventFileDB()
{
    return MakeResourceEntry(
        [] {
            if (!EventFileDB::Create()) return false;
            SetEventDetailLevel(EventDetailLevel(LocalInt("event_detail_level", 2)));
            return true;
        },
        [] { EventFileDB::Destroy(); });
}

EntryPtr InitFX()
{
    return MakeResourceEntry(
        [] {
            const bool noEffects = Plat::Options::Exist("nofx");
            const bool logEffects = Plat::Options::Exist("logfx") && !noEffects;
            if (!FXManager::Create(noEffects, logEffects)) return false;
            FXManager::Instance()->SetDetailLevel(FXDetailLevel(LocalInt("fx_detail_level", 2)));
            // Told now rather than when the first effect misses a texture.
            if (!noEffects) FXCheckFallbackTexture();
            return true;
        },
        [] { FXManager::Destroy(); });
}

EntryPtr InitWorldManager()
{
    // The world manager is a service of the whole process (GetWorldManager)
    // without state of the mod's: the step makes sure it exists before the
    // mod's scenarios are listed, and has nothing to take down.
    return MakeResourceEntry(
        [] {
            (void)GetWorldManager();
            return true;
        },
        nullptr);
}

} // namespace AppInit
