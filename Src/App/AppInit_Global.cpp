// Steps of the global start-up list.
#include "Src/App/AppInit.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ArchiveManager.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/MathBox/MathBox.h"
#include "Engine/Plat/Logger.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraManager.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/AppInitMod.h"
#include "Src/App/AppLua.h"
#include "Src/App/TellanApp.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameSetup/UnitCustomizationManager.h"
#include "corvex/internal/core/ChatText.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/OfflineItemFile.h"
#include "corvex/internal/core/SteamUtilities.h"
#include "corvex/internal/match/MatchService.h"
#include "corvex/internal/service/worldwide/WorldwideLoginService.h"
#include "corvex/internal/session/SessionManager.h"
#include "Src/Lobby/CorvexListeners.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "Src/Lua/LCWatcher.h"

#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

namespace AppInit {
namespace {

// Builds the load and unload halves of start-up steps. A step that keeps something between the two
// halves is a class of its own here, while the others wrap two callables through MakeGlobalEntry.
// A load reports failure by returning false, and an unload undoes the work in the reverse order.
// The steps lean on one another: the window, locale and network steps read the configuration, the
// offline items and the chat word list go through the folder aliases, and the chat filter step
// needs the manager that the network step creates. The process arguments are shared state that has
// to be filled before the network step loads.
struct ProcessArguments {
    std::vector<std::string> storage;
    // These pointers lead into the strings of `storage`, so the two vectors are rebuilt together.
    // Changing `storage` alone would leave them dangling.
    std::vector<const char*> argv;
};

ProcessArguments& Arguments()
{
    // Built on the first call and kept until the process exits, so the pointers handed to the
    // network manager outlive the step that passed them on.
    static ProcessArguments arguments;
    return arguments;
}

// A step over two callables.
EntryPtr MakeGlobalEntry(std::function<bool()> load, std::function<void()> unload)
{
    // The entry owns both callables. Whatever they capture by reference has to outlive the entry,
    // because the unload half may run much later than the load.
    return std::make_unique<InitList::EntryTemplate>(std::move(load), std::move(unload));
}

// ---- "Platform"

class PlatformInitializer final : public InitList::Entry {
public:
    explicit PlatformInitializer(const int32_t& exitCode) : m_exitCode(exitCode) {}
    bool Load() override
    {
        const char* logTo = Plat::Options::Get("logto");
        return Plat::Logger::LogFileCreate(logTo ? logTo : "", true);
    }
    void Unload() override { Plat::Logger::LogFileClose(m_exitCode); }

private:
    // A reference, not a copy: with 0 in the variable at start-up and 3 in it at shutdown, the log
    // is closed with 3. The variable must therefore outlive the step.
    const int32_t& m_exitCode;
};

// ---- "Window"

class WindowInitializer final : public InitList::Entry {
public:
    explicit WindowInitializer(const TellanApp& app) : m_app(app) {}

    bool Load() override
    {
        // The local string keeps the text alive while Setup reads it through c_str().
        const std::string guid = m_app.GetApplicationGuid();
        // A failure returns before the title and the debug window are touched, so nothing of this
        // step is left to undo.
        if (!Plat::Window::Setup(nullptr, guid.c_str())) {
            dbTracef("APP -- The Application Failed to Initialize the Platform Window");
            return false;
        }
        Plat::Window::SetTitle("Emberfall: Gravetide");
        // The answer is kept in a member because Unload has to know whether a debug window was
        // opened.
        m_debugWindow = Plat::Options::Exist("debugwindow");
        if (m_debugWindow) {
            int32_t x = -1, y = -1, width = -1, height = -1;
            // The stored placement is used only when it is complete.
            if (ConfigFile* local = AppConfig::GetLocalIni()) {
                // GetInt fills temporaries because the chain below stops at the first missing key.
                // With debug_xpos 40 and debug_ypos 60 but no debug_width, xs and ys are already
                // 40 and 60, yet x, y, width and height all stay -1.
                int xs = 0, ys = 0, ws = 0, hs = 0;
                if (local->GetInt("debug_xpos", xs) && local->GetInt("debug_ypos", ys) &&
                    local->GetInt("debug_width", ws) && local->GetInt("debug_height", hs)) {
                    x = xs;
                    y = ys;
                    width = ws;
                    height = hs;
                }
            }
            Plat::Logger::DebugWindowCreate(x, y, width, height);
        }
        return true;
    }

    void Unload() override
    {
        if (m_debugWindow) {
            int32_t x = 0, y = 0, width = 0, height = 0;
            // The placement has to be asked for while the window still exists, so this comes
            // before DebugWindowClose. When the query fails or there is no Local.ini, the values
            // stored earlier stay as they are.
            if (Plat::Logger::DebugWindowGetPos(&x, &y, &width, &height)) {
                if (ConfigFile* local = AppConfig::GetLocalIni()) {
                    local->SetInt("debug_xpos", x);
                    local->SetInt("debug_ypos", y);
                    local->SetInt("debug_width", width);
                    local->SetInt("debug_height", height);
                }
            }
            Plat::Logger::DebugWindowClose();
            // Clearing the flag keeps a second Unload from storing the placement or closing the
            // window again.
            m_debugWindow = false;
        }
        Plat::Window::Shutdown();
    }

private:
    const TellanApp& m_app;
    bool m_debugWindow = false;
};

// ---- "File Path"

struct FolderAlias {
    // The texts are borrowed. For the "log" entry the pointer leads into the local string `logs`,
    // which must live until the table has been walked.
    const char* alias;
    const char* folder;
    // Passed to AddAlias with the source. It matters where one alias has several sources: "data"
    // can get the engine folder at 150, the "extradata" folder at 1 and the localised folder at
    // 5001.
    int priority;
    int streamMode;
};

// Records each alias as it is accepted, and Unload works from that record. The same code can
// therefore undo a complete load and one that stopped half way.
class FilepathInitializer final : public InitList::Entry {
public:
    bool Load() override
    {
        const char* logFolder = Plat::Options::Get("logfiles");
        // An option that is missing or has no text falls back to the default folder. The choice
        // affects the "log" alias alone; the other user folders are fixed.
        const std::string logs = (logFolder && *logFolder) ? logFolder : "LogFiles\\";
        const FolderAlias userFolders[] = {
            {"log", logs.c_str(), 100, 3},       {"badges", "badges\\", 100, 3},     {"banners", "banners\\", 100, 3},
            {"screen", "screenshots\\", 100, 3}, {"playback", "playback\\", 100, 3}, {"patch", "patch\\", 100, 3},
            {"stats", "stats\\", 100, 3},        {"online", "online\\", 100, 3},
        };
        for (const FolderAlias& folder : userFolders) {
            // If "patch" fails, for example, m_added holds log, badges, banners, screen and
            // playback, and Fail removes just those five.
            if (!Add(folder)) return Fail("GAME -- Failed to aliased standard folders");
        }
        if (!Add({"data", "engine\\data\\", 150, 1})) return Fail("GAME -- Failed to aliased engine data folder");
        if (!Add({"movies", "engine\\movies\\", 150, 1})) return Fail("GAME -- Failed to aliased engine movies folder");
        const char* extra = Plat::Options::Get("extradata");
        // The extra folder is optional: when its source cannot be created or added, m_extra stays
        // false and the step still succeeds.
        if (extra && *extra) {
            if (auto source = FilePathHD::Create(extra, 1))
                m_extra = FilePath::AddAlias("data", "extra", 1, std::move(source));
        }
        return true;
    }

    void Unload() override
    {
        // An alias is removed together with the source name "hd", so other sources under the same
        // alias, such as "localized-data" under "data", are left alone.
        for (const std::string& alias : m_added) FilePath::RemoveAlias(alias.c_str(), "hd");
        m_added.clear();
        // This source was added under the name "extra" and is not in m_added, so it needs its own
        // flag and its own removal.
        if (m_extra) FilePath::RemoveAlias("data", "extra");
        m_extra = false;
    }

private:
    bool Add(const FolderAlias& folder)
    {
        auto source = FilePathHD::Create(folder.folder, folder.streamMode);
        // The order of the tests matters: a null source stops the expression before AddAlias,
        // which takes over the ownership of the source.
        if (!source || !FilePath::AddAlias(folder.alias, "hd", folder.priority, std::move(source))) return false;
        // Recorded only after success, so Unload never removes an alias that this step failed to
        // add.
        m_added.emplace_back(folder.alias);
        return true;
    }

    // A failed load leaves no alias behind: the list never unloads a step
    // that did not load.
    bool Fail(const char* line)
    {
        dbTracef("%s", line);
        Unload();
        return false;
    }

    std::vector<std::string> m_added; // in the order they were added
    bool m_extra = false;
};

// ---- "Locale"

class LocaleInitializer final : public InitList::Entry {
public:
    bool Load() override
    {
        // The language comes from the configuration, which must be loaded by now. For a language
        // "English" the strings are taken from "Engine\Locale\English" and the data from its
        // "Data" subfolder.
        const std::string folder = std::string("Engine\\Locale\\") + AppConfig::GetLanguage();
        m_files = Localizer::ResLoadFolder(folder.c_str());
        // The string tables are required: a folder that yields no table fails the step, while a
        // missing data folder further down only leaves a warning.
        if (m_files.empty()) {
            dbTracef("GAME -- Failed to load engine localized string files");
            return false;
        }
        const std::string dataFolder = folder + "\\Data";
        auto source = FilePathHD::Create(dataFolder.c_str(), 1);
        // The flag is true only when the source was created and the alias accepted. Unload relies
        // on it to remove no mapping that was never made.
        m_dataMapped = source && FilePath::AddAlias("data", "localized-data", 5001, std::move(source));
        if (!m_dataMapped) dbTracef("GAME -- Warning: Failed to map folder '%s'.", dataFolder.c_str());
        return true;
    }

    void Unload() override
    {
        // The data mapping was made after the string tables, so it goes first.
        if (m_dataMapped) FilePath::RemoveAlias("data", "localized-data");
        m_dataMapped = false;
        // The list returned by ResLoadFolder is what names the tables to release, so it is cleared
        // only after this call.
        Localizer::ResUnload(m_files);
        m_files.clear();
    }

private:
    Localizer::ResourceList m_files;
    bool m_dataMapped = false;
};

// ---- "Corvex Network"

// The signed offline copy of the player's items lives in the user's
// "online" folder, one file per platform user (the client names it).
std::string OfflineItemFolder(const char* name, int mode)
{
    // The name is appended to the alias, ConvertFromAlias rewrites the path in place, and the file
    // name is then cut off. If "online:items.dat" resolves to "user\online\items.dat", the result
    // is "user\online". An alias that does not resolve gives an empty string.
    std::string path = std::string("online:") + name;
    if (!FilePath::ConvertFromAlias(path, mode)) return {};
    return std::filesystem::path(path).parent_path().string();
}

void SaveOfflineItems(const char* name, const NetworkArray<char>& bytes)
{
    const std::string folder = OfflineItemFolder(name, FilePath::Mode_Write);
    std::error_code error;
    // The folder may not exist before the first save. The error_code overload keeps a failure here
    // from throwing, and the trace below depends on the result of the save itself.
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (!Corvex::SaveOfflineItemFileInFolder(folder, name, bytes)) dbTracef("APP -- The offline items were not saved");
}

NetworkArray<char> LoadOfflineItems(const char* name)
{
    // Resolved in read mode, and no folder is created: looking for a copy leaves the disk as it
    // was.
    return Corvex::LoadOfflineItemFileFromFolder(OfflineItemFolder(name, FilePath::Mode_Read), name);
}

// The chat word filter's list from the mod's data, read through the file
// layer and bounded; without it, or when it is too large to be a word list,
// the filter masks nothing.
void AppLoadChatFilterWords(Corvex::ChatInterface& chat)
{
    ByteStreamProxy stream = FilePath::OpenStream("DATA:chat_filter_words.txt", FilePath::Mode_Read);
    if (!stream) {
        dbTracef("APP -- No chat filter word list in the data");
        return;
    }
    const uint64_t length = stream->GetLength();
    // The length is checked before the buffer is allocated, so an oversized file costs no memory.
    // A file of exactly the limit is still read.
    if (length > Corvex::kMaxChatFilterFileBytes) {
        dbTracef("APP -- The chat filter word list is too large (%llu bytes); it is not used",
                 static_cast<unsigned long long>(length));
        return;
    }
    std::string bytes(static_cast<size_t>(length), '\0');
    // A short read discards the whole list, so a word cut off in the middle cannot become a filter
    // entry.
    if (stream->Read(bytes.data(), bytes.size()) != bytes.size()) {
        dbTracef("APP -- The chat filter word list could not be read");
        return;
    }
    NetworkArray<Corvex::WideString> words;
    Corvex::ParseChatFilterWords(bytes.data(), static_cast<uint32_t>(bytes.size()), words);
    // Reached only with a list that was read completely. The earlier returns leave the filter's
    // words untouched.
    chat.SetFilterWords(words);
    dbTracef("APP -- The chat filter knows %u words", static_cast<unsigned>(words.Count()));
}

// The certificates the online client trusts for the service's HTTPS and for
// updates: those of the PEM file "-onlineCertificateFile" names. Without
// one it trusts none, and only a service on loopback, over plain HTTP, can
// be reached. The manager keeps pointers to the texts, so they live as long
// as the process.
void AppLoadOnlineCertificates(Corvex::NetworkSettings& settings)
{
    static constexpr uint64_t kMaxCertificateFileBytes = 1u << 20;
    // Each load that names a file assigns this vector anew, which ends the texts of the load
    // before. No manager made from earlier settings may still be using them then.
    static std::vector<std::string> certificates;
    const char* path = Plat::Options::Get("onlineCertificateFile");
    if (path == nullptr || *path == '\0') return;
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    std::string pem;
    // The size is tested before reading: 1,048,576 bytes are accepted, one more is not. A file
    // that is missing or too large leaves `pem` empty and ends in the same trace as a file without
    // certificates.
    if (!error && size <= kMaxCertificateFileBytes) {
        std::ifstream in(path, std::ios::binary);
        pem.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) pem.clear();
    }
    // The limit also bounds the loop below, which writes one entry of settings.certificates for
    // each text found.
    certificates = AppInit::SplitPemCertificates(pem, Corvex::NetworkSettings::kMaxCertificates);
    if (certificates.empty()) {
        dbTracef("APP -- No certificate could be read from '%s' (a PEM file of at most 1 MiB): the online "
                 "client trusts none",
                 path);
        return;
    }
    settings.certificateCount = static_cast<int32_t>(certificates.size());
    for (size_t i = 0; i < certificates.size(); ++i) {
        settings.certificates[i] = certificates[i].c_str();
    }
    dbTracef("APP -- The online client trusts %d certificates of '%s'", settings.certificateCount, path);
}

// Load goes from the settings to the manager, then the listeners, then the session state, since
// each stage needs the one before. Unload walks the same chain backwards.
class NetworkInitializer final : public InitList::Entry {
public:
    // A list may be deleted without its unload half: the registered state
    // must not outlive this step.
    ~NetworkInitializer() override { NetworkSessionState::Unregister(&m_sessionState); }

    bool Load() override
    {
        Corvex::NetworkSettings settings;
        settings.itemValueA = 0;
        settings.itemValueB = 0;
        settings.minorVersion = 0;
        // Copying at most size minus one characters cuts a longer text and never writes the last
        // byte. The text is terminated only if that byte starts out as zero, which holds for the
        // other strncpy calls here too.
        std::strncpy(settings.version, "0.0.0", sizeof(settings.version) - 1);
        std::strncpy(settings.title, "qwy1gt", sizeof(settings.title) - 1);
        std::strncpy(settings.serviceName, Plat::Options::Exist("usingTestServer") ? "test" : "qwy1gt",
                     sizeof(settings.serviceName) - 1);
        std::strncpy(settings.language, LanguageCode(AppConfig::GetLanguage()), sizeof(settings.language) - 1);
        // Both callbacks resolve the "online" alias when they are called, so the folder aliases
        // must be in place for as long as the manager can use them.
        settings.saveOfflineItems = SaveOfflineItems;
        settings.loadOfflineItems = LoadOfflineItems;
        AppLoadOnlineCertificates(settings);

        const ProcessArguments& arguments = Arguments();
        // The manager makes the peer-session layer (the session manager
        // with its transport and network thread, and the message channels),
        // the match service over it and the login service (the web calls and
        // the long poll to the online service) while it is built.
        // The platform's identity (when its client runs) is what a platform
        // login and the offline copy of the items are made for; without a
        // client the game plays on, signed out.
        Corvex::InitSteam(false);
        Corvex::SessionManager::InstallInNetworkManager();
        Corvex::MatchService::InstallInNetworkManager();
        Corvex::WorldwideLoginService::InstallInNetworkManager();
        Corvex::NetworkManager::Create(settings, static_cast<int>(arguments.argv.size()), arguments.argv.data());
        // The listeners register with the manager: none may exist without it.
        if (!Corvex::NetworkManager::Instance()) {
            dbTracef("APP -- The online services could not be started");
            return false;
        }

        m_invitation = std::make_unique<CorvexInvitationListener>();
        m_advertisement = std::make_unique<CorvexAdvertisementListener>();
        m_automatch = std::make_unique<CorvexAutomatchListener>();
        m_chat = std::make_unique<CorvexChatListener>();
        m_match = std::make_unique<CorvexMatchListener>();
        m_news = std::make_unique<CorvexNewsListener>();
        // The match's session events reach the lobby and the game through
        // the application's router; the lobby's own messages reach the lobby
        // alone.
        m_netEvents = std::make_unique<CorvexNetEventRouter>(
            [](std::unique_ptr<Net::Event> event) {
                // The event's ownership moves on to the application. When there is no application,
                // the event is destroyed with the lambda's parameter.
                if (TellanApp* app = TellanApp::Instance()) app->DispatchNetEvent(std::move(event));
            },
            [](std::unique_ptr<Net::Event> event) {
                TellanApp* app = TellanApp::Instance();
                // The lobby gets a reference only, and the event dies when the lambda returns, so
                // a lobby that needs it longer must copy what it wants. Without an application or
                // a lobby the event is dropped.
                if (Lobby* lobby = app ? app->GetLobby() : nullptr) lobby->OnNetEvent(*event);
            });
        // The game object asks through the game description whether an
        // online session is active; the answer lives here, above it.
        NetworkSessionState::Register(&m_sessionState);
        return true;
    }

    void Unload() override
    {
        // Comes first so that the game stops asking before the parts behind the answer go. The
        // destructor repeats the call, so Unregister has to accept a state that is no longer
        // registered.
        NetworkSessionState::Unregister(&m_sessionState);
        // The listeners are registered with the manager and must go while it still exists. The
        // disconnect further down therefore reaches none of them.
        m_invitation.reset();
        m_advertisement.reset();
        m_automatch.reset();
        m_chat.reset();
        m_match.reset();
        m_news.reset();
        m_netEvents.reset();
        if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance()) {
            // An open match is left before the services are shut down, and both happen before
            // Destroy takes away the interfaces they use.
            if (manager->GetMatchInterface().IsConnected()) manager->GetMatchInterface().Disconnect(0, "");
            manager->ServiceShutdownHook();
        }
        Corvex::NetworkManager::Destroy();
        // The platform client was started before the manager was created, so it is closed after
        // the manager is gone.
        SteamAPI_Shutdown();
    }

private:
    std::unique_ptr<CorvexInvitationListener> m_invitation;
    std::unique_ptr<CorvexAdvertisementListener> m_advertisement;
    std::unique_ptr<CorvexAutomatchListener> m_automatch;
    std::unique_ptr<CorvexChatListener> m_chat;
    std::unique_ptr<CorvexMatchListener> m_match;
    std::unique_ptr<CorvexNewsListener> m_news;
    std::unique_ptr<CorvexNetEventRouter> m_netEvents;
    NetworkSessionStateImp m_sessionState;
};

} // namespace

// Has to run before the network step loads. A later call would free the strings whose pointers
// were already passed to the manager.
void SetProcessArguments(int argc, const char* const* argv)
{
    ProcessArguments& arguments = Arguments();
    arguments.storage.clear();
    arguments.argv.clear();
    // A null argument becomes an empty string so that positions are kept: from "game", null,
    // "-window" come three entries, with "-window" still at index 2.
    for (int i = 0; i < argc; ++i) arguments.storage.emplace_back(argv[i] ? argv[i] : "");
    // The pointers are taken in a second pass, once `storage` has stopped growing. A vector that
    // grows moves its strings, and a short string keeps its characters inside the object, so
    // pointers taken earlier could dangle.
    for (const std::string& argument : arguments.storage) arguments.argv.push_back(argument.c_str());
}

EntryPtr InitPlatform(const int32_t& exitCode)
{
    return std::make_unique<PlatformInitializer>(exitCode);
}

EntryPtr InitConfig()
{
    return MakeGlobalEntry([] { return LoadConfigStep(); }, [] { UnloadConfigFiles(); });
}

EntryPtr InitWindow(const TellanApp& app)
{
    return std::make_unique<WindowInitializer>(app);
}

EntryPtr InitMathbox()
{
    // The result of Initialize is the result of the step, so a math library that does not come up
    // fails the load.
    return MakeGlobalEntry([] { return MathBox::Initialize(Plat::Options::Exist("disableCPUextensions"), 5); },
                           [] { MathBox::Shutdown(); });
}

EntryPtr InitInventory()
{
    return MakeGlobalEntry(
        [] {
            Inv::Warehouse::Setup();
            return true;
        },
        [] { Inv::Warehouse::Shutdown(); });
}

EntryPtr InitArchiveManager()
{
    return MakeGlobalEntry(
        [] {
            ArchiveManager::Startup();
            return true;
        },
        [] { ArchiveManager::Shutdown(); });
}

EntryPtr InitFilepath()
{
    return std::make_unique<FilepathInitializer>();
}

EntryPtr InitLocale()
{
    return std::make_unique<LocaleInitializer>();
}

EntryPtr InitCameraManager()
{
    return MakeGlobalEntry(
        [] {
            // The effects are created after the camera manager and destroyed before it, so they
            // never exist without it.
            ra::CameraManager::Create();
            CameraEffects::Create();
            return true;
        },
        [] {
            CameraEffects::Destroy();
            ra::CameraManager::Destroy();
        });
}

EntryPtr InitLua()
{
    return MakeGlobalEntry(
        [] {
            // The script state has to exist before GetState is used for the registration below.
            GlobalLua::Initialize();
            // The library lives from the first load to the process's exit.
            LuaLibraryApp::Instance();
            // The step succeeds whatever the registration says.
            GlobalLua::GetState().RegisterLibrary(LuaLibraryApp::kName);
            return true;
        },
        [] {
            // The library is taken out while the state still lives, since Shutdown ends it. The
            // test avoids asking for a state that was never made or is already gone.
            if (GlobalLua::IsInitialized()) GlobalLua::GetState().DeRegisterLibrary(LuaLibraryApp::kName);
            GlobalLua::Shutdown();
        });
}

EntryPtr InitLuaTools()
{
    return MakeGlobalEntry(
        [] {
            // The library object has to exist before it is registered by name. The load uses
            // GetState without a test, so the "Lua" step must have loaded first.
            LuaLCWatcherLib::Create();
            // The tools are a convenience: the step succeeds either way.
            GlobalLua::GetState().RegisterLibrary(LuaLCWatcherLib::kName);
            return true;
        },
        [] {
            // If the script state is already down there is nothing to deregister, but the library
            // object is still destroyed. Deregistering first keeps the state from naming a
            // destroyed library.
            if (GlobalLua::IsInitialized()) GlobalLua::GetState().DeRegisterLibrary(LuaLCWatcherLib::kName);
            LuaLCWatcherLib::Destroy();
        });
}

EntryPtr InitModInterface()
{
    return MakeGlobalEntry([] { return LoadModManager(); }, [] { UnloadModManager(); });
}

EntryPtr InitUnitCustomizationManager()
{
    return MakeGlobalEntry(
        [] {
            CreateUnitCustomizationManager();
            return true;
        },
        [] { DestroyUnitCustomizationManager(); });
}

EntryPtr InitProfileManager(PlayerProfileMan::Observer& observer)
{
    // The observer is captured by reference in both halves, so it has to outlive the entry.
    return MakeGlobalEntry(
        [&observer] {
            CreatePlayerProfileMan();
            if (PlayerProfileMan* profiles = GetPlayerProfileMan()) profiles->AddObserver(&observer);
            return true;
        },
        [&observer] {
            if (PlayerProfileMan* profiles = GetPlayerProfileMan()) {
                // The profile is unloaded while the observer is still attached, so the observer
                // can follow it. Only then is the observer removed and the manager destroyed.
                profiles->UnloadProfile();
                profiles->RemoveObserver(&observer);
            }
            DestroyPlayerProfileMan();
        });
}

EntryPtr InitModChatFilter()
{
    return MakeGlobalEntry(
        [] {
            // Without a network manager there is no chat to filter, and the step does nothing. The
            // words are read on each load of this step, so they follow the data mapped at that
            // time.
            if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance()) {
                AppLoadChatFilterWords(manager->GetChatInterface());
            }
            return true; // chat without a list masks nothing; the mod still loads
        },
        [] {
            if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance()) {
                // An empty list takes the words out again, so those of one mod do not carry over
                // to the next.
                manager->GetChatInterface().SetFilterWords(NetworkArray<Corvex::WideString>());
            }
        });
}

EntryPtr InitNetwork()
{
    return std::make_unique<NetworkInitializer>();
}

} // namespace AppInit
