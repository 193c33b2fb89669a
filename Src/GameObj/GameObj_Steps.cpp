// The game's start-up list "Game Data Init": 28 steps, each with a load and
// an unload half, in the order later steps rely on (the world before its
// players, the script system before its libraries, the user interface
// before the AI that commands through it).
#include "Src/GameObj/GameObj.h"

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Options.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Util/Inventory.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Mods/ModApi/RulesGameSetup.h"
#include "Simulation/NISletFade.h"
#include "simvis/GhostManager.h"
#include "Simulation/SimFactories.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"
#include "Simulation/WorldManager.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameEndings.h"
#include "Src/GameObj/GameObjData.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/LLGameObj_Game.h"
#include "Src/GameObj/ScriptStateWatcher.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/ParentalControlFileSource.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/TeamColourUIDefaults.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Status text that the fatal-error handler set in LoadZarvPreSim shows after it has paused the
// game.
constexpr uint32_t kScriptErrorText = 1754;
// The device control operation the "Video" step calls on both halves.
constexpr int32_t kVideoControl = 31;
// The clear colour behind a loaded terrain (the sky), and without one.
constexpr uint32_t kTerrainClearColour = 0xFF000000u;

// Can be null, so callers test the result before they use it.
ApplicationServices* App()
{
    return ApplicationServices::Instance();
}

// These four types must stay the same ones InitSession counts. That count is checked against the
// world's players, and InitPlayers then asks the rules for one player per slot that passes here.
bool IsPlayingSlot(const GameInfoPlayer& slot)
{
    return slot.type == PlayerType::Human || slot.type == PlayerType::AI || slot.type == PlayerType::Remote ||
           slot.type == PlayerType::RemoteAI;
}

} // namespace

// Registration order is load order, and LoadStep drives the list. A load half that returns false
// makes LoadStep unload the list and stop the game, so an unload half must cope with a start that
// got only part of the way. The entries hold this object's pointer, so the list must not be used
// after the object is gone.
void GameObj::RegisterSteps()
{
    InitList::Manager& list = m_data->initList;
    auto step = [&list, this](const char* name, bool (GameObj::*load)(), void (GameObj::*unload)()) {
        list.Register(std::make_unique<InitList::EntryTemplate>(this, load, unload), name, 1.0f);
    };
    // A step without an unload half.
    auto loadOnly = [&list, this](const char* name, bool (GameObj::*load)()) {
        // The member call is wrapped in a lambda because the entry takes either two member
        // pointers or two callables. The empty function stands for the absent unload half, so
        // whatever such a step makes has to be given up by another step's unload.
        list.Register(std::make_unique<InitList::EntryTemplate>([this, load] { return (this->*load)(); },
                                                                std::function<void()>{}),
                      name, 1.0f);
    };
    step("Sync Checking", &GameObj::LoadSyncChecking, &GameObj::UnloadSyncChecking);
    // Does no work in either half, but it holds place 2, and the numbers above the load methods
    // below count it.
    list.Register(std::make_unique<InitList::EntryTemplate>(InitList::NoLoad{}, std::function<void()>{}),
                  "Profile Settings", 1.0f);
    step("FX Manager", &GameObj::LoadFXManager, &GameObj::UnloadFXManager);
    step("Parental Control", &GameObj::LoadParentalControl, &GameObj::UnloadParentalControl);
    step("Rendering Systems", &GameObj::LoadRenderingSystems, &GameObj::UnloadRenderingSystems);
    step("Nislets", &GameObj::LoadNislets, &GameObj::UnloadNislets);
    step("World BP", &GameObj::LoadWorldBlueprints, &GameObj::UnloadWorldBlueprints);
    step("Sim-Vis", &GameObj::LoadSimVis, &GameObj::UnloadSimVis);
    step("MOD Loader", &GameObj::LoadMod, &GameObj::UnloadMod);
    step("Session", &GameObj::InitSession, &GameObj::ShutdownSession);
    // Needs both steps before it: the rules from "MOD Loader" create the players, in the world
    // that "Session" loaded.
    loadOnly("Player", &GameObj::InitPlayers);
    step("Zarv Pre-Sim", &GameObj::LoadZarvPreSim, &GameObj::UnloadZarvPreSim);
    step("Sim", &GameObj::LoadSim, &GameObj::UnloadSim);
    step("Team Colour System", &GameObj::LoadTeamColourSystem, &GameObj::UnloadTeamColourSystem);
    loadOnly("EBP Precache", &GameObj::LoadModelPrecache);
    loadOnly("Team Colour", &GameObj::LoadTeamColour);
    // Must come before "AI", because LoadAI hands the game screen created here to each computer
    // player.
    step("UI", &GameObj::InitUI, &GameObj::ShutdownUI);
    step("Lua Reset", &GameObj::LoadLua, &GameObj::UnloadLua);
    step("Zarv Post-Sim", &GameObj::LoadZarvPostSim, &GameObj::UnloadZarvPostSim);
    loadOnly("Event Precache", &GameObj::LoadEventPrecache);
    loadOnly("Sim-Vis Handlers", &GameObj::LoadSimVisHandlers);
    step("Music", &GameObj::LoadMusic, &GameObj::UnloadMusic);
    step("AI", &GameObj::LoadAI, &GameObj::UnloadAI);
    // Runs after "Zarv Post-Sim", so the marks of a saved game are put back on top of whatever the
    // rules' InitScripts has set.
    loadOnly("ZARV", &GameObj::LoadZarvState);
    step("Shiny Objects", &GameObj::LoadShinyObjects, &GameObj::UnloadShinyObjects);
    step("Video", &GameObj::LoadVideo, &GameObj::UnloadVideo);
    loadOnly("Sim-Vis Pre-Update", &GameObj::LoadSimVisPreUpdate);
    loadOnly("Meta Map Post-Load", &GameObj::LoadMetaMapPostLoad);
}

// 1
bool GameObj::LoadSyncChecking()
{
    dbTracef("GAME -- Initializing sync checking...");
    CRCBlockManager::Initialize();
    // Both flags start clear, so an error of an earlier game cannot trigger the report in
    // UnloadSyncChecking. StartMission clears the first one again.
    m_data->syncErrorSeen = false;
    m_data->syncErrorDuringLoad = false;
    return true;
}

void GameObj::UnloadSyncChecking()
{
    Data& d = *m_data;
    // Only an error seen in play ends the program. One flagged as raised during loading is dropped
    // here without a report.
    if (d.syncErrorSeen && !d.syncErrorDuringLoad) {
        // A synchronisation error during play: a report for the developers
        // names the match, and the program ends (its world can no longer be
        // trusted). The exit code says that a sync error ended it.
        char text[256];
        std::snprintf(text, sizeof(text), "Match ");
        for (const uint8_t byte : d.matchId) {
            // Room for two hex digits and the terminator: byte 0x0a gives "0a", the leading zero
            // kept so that each byte takes two characters.
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02x", byte);
            // strncat writes its terminator beyond the count it is given, hence the extra 1 taken
            // off. After "Match " (6 characters) the limit is 256 - 6 - 1 = 249, and an id too
            // long for the buffer is cut short instead of running over.
            std::strncat(text, hex, sizeof(text) - std::strlen(text) - 1);
        }
        dbCrashRunBugReport("Sync error", text, true);
        if (ApplicationServices* app = App()) app->Quit(kExitGameSyncError);
    }
    // Cleared after the report, so a second unload does not send it again.
    d.syncErrorSeen = false;
    d.syncErrorDuringLoad = false;
    CRCBlockManager::Shutdown();
}

// 3
bool GameObj::LoadFXManager()
{
    dbTracef("GAME -- Initializing FX Manager...");
    // Loading is the same clean-up as unloading: the game starts with an empty manager even if the
    // last one did not get as far as its own unload. Without a manager the step still succeeds.
    UnloadFXManager();
    return true;
}

void GameObj::UnloadFXManager()
{
    // Every effect of the last game goes, with the resources only it held.
    if (FXManager* effects = FXManager::Instance()) {
        effects->DestroyAllObjects();
        effects->DestroyAllObjects();
        effects->ReleaseTypeResources(); // the types let go, then the warehouse frees what nobody holds
        effects->Reset();
    }
}

// 4
bool GameObj::LoadParentalControl()
{
    ConfigFile* ini = AppConfig::GetLocalIni();
    // The flag records whether this step really attached something. Without a local ini nothing is
    // attached, the flag is false and the step still passes.
    m_data->parentalControlInstalled = ini != nullptr && AttachParentalControl(*ini);
    return true;
}

void GameObj::UnloadParentalControl()
{
    // Removes only what LoadParentalControl attached; clearing the flag afterwards makes a
    // repeated unload harmless.
    if (m_data->parentalControlInstalled) RemoveParentalControl();
    m_data->parentalControlInstalled = false;
}

// 6
bool GameObj::LoadNislets()
{
    dbTracef("GAME -- Initializing NISLets...");
    NISletAnimManager::Create();
    // The global fade, which the cinematics fade the screen with.
    if (FadeAnim* fade = FadeAnim::Create()) fade->SetName("GlobalFade");
    return true;
}

void GameObj::UnloadNislets()
{
    // The reverse of the load order: the fade was created after the animation manager and goes
    // before it.
    FadeAnim::Destroy();
    NISletAnimManager::Destroy();
}

// 7
bool GameObj::LoadWorldBlueprints()
{
    dbTracef("GAME -- Initializing World Blueprints...");
    // Visual blueprints of an earlier game that nothing holds any more go:
    // this game's blueprints may have changed on disk.
    FlushAnimatorBlueprints();
    CreateEntityFactory();
    CreateSquadFactory();
    TerrainHolder::Create();
    // The render terrain's detail textures and fog-of-war blur.
    m_data->terrainDetail = !Plat::Options::Exist("noterraindetail");
    // Blur is off unless the local ini sets a value other than 0, and the "noblurfow" option wins
    // over the ini. Terrain detail works the other way round: on unless its option is given.
    m_data->fogOfWarBlur = LocalIniSetting("terrainenablefowblur", 0) != 0 && !Plat::Options::Exist("noblurfow");
    if (Terrain* terrain = TerrainHolder::Instance()->GetRenderTerrain()) {
        // Detail is only ever switched off here, so otherwise the terrain keeps its own setting;
        // the blur below is written in both cases.
        if (!m_data->terrainDetail) terrain->SetDetailEnabled(false);
        terrain->SetFogOfWarBlur(m_data->fogOfWarBlur);
    }
    return true;
}

void GameObj::UnloadWorldBlueprints()
{
    DestroySquadFactory();
    DestroyEntityFactory();
    TerrainHolder::Destroy();
    // A restart keeps what it will load again.
    ApplicationServices* app = App();
    // The factories and the terrain holder are gone by now even on a restart; only the two caches
    // below survive it. LoadWorldBlueprints flushes the unused animator blueprints itself at the
    // next start.
    if (app != nullptr && app->IsRestartPending()) return;
    FlushAnimatorBlueprints();
    if (Inv::Warehouse::IsSetup()) Inv::Warehouse::Instance().Flush();
}

// 9
bool GameObj::LoadMod()
{
    Data& d = *m_data;
    dbTracef("GAME -- Initializing MOD systems...");
    ModInterface* mods = ModInterface::Instance();
    // Passing here does not promise that there are rules. If CurrentGameRules gives null, later
    // steps skip their calls to it, but a new game then fails in InitPlayers at its first playing
    // slot.
    if (mods == nullptr) return true;
    RulesGameSetup setup;
    // Without a game description the rules are created from a default-constructed set-up.
    if (d.gameInfo != nullptr) GameInfo::BuildRulesGameSetup(*d.gameInfo, setup);
    // The mod manager logs its own refusals; the step goes on regardless.
    d.modGameCreated = mods->CreateGameInterface(SimInterfaceImp::Instance(), &setup);
    if (GameRulesInterface* rules = CurrentGameRules()) {
        // The rules get plain pointers to objects that Data owns, which is why UnloadMod takes
        // them back.
        rules->SetEntityMelee(d.entityMelee.get());
        rules->SetParticleTunables(d.particleTunables.get());
        // No world (and so no terrain) exists before the session step.
        rules->SetTerrainInterface(nullptr);
    }
    return true;
}

void GameObj::UnloadMod()
{
    Data& d = *m_data;
    // The borrowed pointers are withdrawn while the rules still exist, before the game interface
    // is destroyed below.
    if (GameRulesInterface* rules = CurrentGameRules()) {
        rules->SetEntityMelee(nullptr);
        rules->SetParticleTunables(nullptr);
    }
    // Destroys the interface only if LoadMod's create call succeeded. The flag is then cleared, so
    // a second unload does not destroy it again.
    if (ModInterface* mods = ModInterface::Instance(); mods != nullptr && d.modGameCreated)
        mods->DestroyGameInterface();
    d.modGameCreated = false;
}

// 10
bool GameObj::InitSession()
{
    Data& d = *m_data;
    dbTracef("GAME -- Initializing Session...");
    if (d.gameInfo == nullptr) return false;
    const ScenarioInfo& scenario = d.gameInfo->GetScenarioInfo();
    // Filled by the load and copied into the game description only after the checks below have
    // passed, so a failed load leaves the description as it was.
    ScenarioInfo read;
    ApplicationServices* app = App();
    // The old session has to go first. In the assignment below the right side runs before the old
    // value is released, so two sessions would otherwise exist at the same time.
    d.worldSession.reset();
    d.worldSession = WorldHolder::Load(scenario, read, app ? app->GetSavedGameSections() : nullptr,
                                       d.gameInfo->GetGameType() == GameType::SinglePlayer);
    if (!d.worldSession) {
        dbTracef("GAME -- Error loading scenerio %s", scenario.GetPath());
        return false;
    }
    // A plain pointer that does not keep the world alive. Wherever worldSession is reset, d.world
    // has to be set to null as well.
    d.world = GetSimWorld();
    // Counts the slots that need a player in the world. With 2 Human, 3 AI and 1 Remote slots it
    // is 6: a world of 4 players is refused, one of 8 passes and keeps 2 players without a slot.
    const uint32_t needed =
        d.gameInfo->CountPlayersOfType(PlayerType::Human) + d.gameInfo->CountPlayersOfType(PlayerType::AI) +
        d.gameInfo->CountPlayersOfType(PlayerType::Remote) + d.gameInfo->CountPlayersOfType(PlayerType::RemoteAI);
    if (d.world == nullptr || d.world->GetPlayerCount() < needed) {
        // The game set-up never describes such a game; one that arrives
        // anyway cannot be played.
        dbTracef("GAME -- failed to load scenario: too many players");
        // Undone at once, so the unload halves that test d.world find null and not a world that
        // was turned down.
        d.worldSession.reset();
        d.world = nullptr;
        return false;
    }
    d.gameInfo->CopyScenarioInfo(read);
    UI::ScreenManager::i().SetOverrideClearColour(true, kTerrainClearColour);
    if (d.controller) d.controller->SetWorld(d.world);
    return true;
}

void GameObj::ShutdownSession()
{
    Data& d = *m_data;
    // The controller lets go of the world and the pointer is cleared before the session is
    // destroyed, so neither is left pointing at a dead world.
    if (d.controller) d.controller->SetWorld(nullptr);
    d.world = nullptr;
    d.worldSession.reset();
    UI::ScreenManager::i().SetOverrideClearColour(true, 0xFF000000u);
}

// 11
bool GameObj::InitPlayers()
{
    Data& d = *m_data;
    dbTracef("GAME -- Initializing Players...");
    // A saved game's players exist already.
    if (d.world != nullptr && d.world->GetFramesSimulated() != 0) return true;
    if (d.gameInfo == nullptr) return false;
    GameRulesInterface* rules = CurrentGameRules();
    // Counts playing slots only, so it can fall behind i. If slots 0 and 2 play and slot 1 does
    // not, the rules are asked for players 0 and 1.
    int32_t index = 0;
    for (uint32_t i = 0; i < d.gameInfo->GetPlayerCount(); ++i) {
        GameInfoPlayer& slot = d.gameInfo->GetPlayer(i);
        if (!IsPlayingSlot(slot)) continue;
        // Without rules the id is invalid, and the step fails below just as when the rules refuse.
        const int32_t id = rules ? rules->CreateSimPlayer(index) : Player::InvalidID;
        ++index;
        // Goes through uint32_t as the lookups by simulation id do, so both sides compare the same
        // 32 bits: an id of -1 is held as 0xFFFFFFFF. LoadAI and ChooseLocalPlayer turn it back
        // into int32_t to find the player.
        slot.simPlayerId = static_cast<uint32_t>(id);
        if (id == Player::InvalidID) {
            dbTracef("GAME -- The rules made no player for slot %u", i);
            return false;
        }
    }
    return true;
}

// 12
bool GameObj::LoadZarvPreSim()
{
    Data& d = *m_data;
    dbTracef("GAME -- Initializing ZARV (Pre-Sim) systems...");
    if (d.world == nullptr || d.gameInfo == nullptr) return false;
    Zarv& zarv = d.world->GetZarv();
    // Runs later, whenever the script system reports a fatal error, so it reads m_data at that
    // moment. Until there is a game screen it does nothing; after that it pauses the game and
    // shows the message. It captures this object, which must outlive the handler.
    zarv.SetFatalErrorHandler([this] {
        Data& data = *m_data;
        if (data.gameUI == nullptr || !data.gameUI->HasGameScreen()) return;
        SetPaused(true);
        data.gameUI->ShowStatusMessage(kScriptErrorText);
    });
    const ScenarioInfo& scenario = d.gameInfo->GetScenarioInfo();
    // A saved game runs the scripts of the scenario it was saved from.
    const std::string path = scenario.GetFileKind() == ScenarioInfo::Kind_SavedGame
                                 ? std::string(scenario.GetOriginalScenarioPath())
                                 : std::string(scenario.GetPath());
    // The directory keeps its separator: "Data:maps\one" gives "Data:maps\". The colon counts as
    // one too, so "Data:one" gives "Data:". A path with no separator gives an empty directory.
    const size_t slash = path.find_last_of("/\\:");
    zarv.SetScriptDirectory(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
    // The difficulty, the rules' functions and the library are set up before the scripts load, so
    // code that runs while a script loads can already use them.
    zarv.SetCustomVariable("ZARV_DIFFICULTY", static_cast<float>(d.gameInfo->GetDifficulty()));
    if (GameRulesInterface* rules = CurrentGameRules()) rules->RegisterScriptFunctions(zarv);
    RegisterGameMiscLibrary(zarv.GetState());
    for (const char* extension : {Zarv::FILE_EXT, Zarv::NIS_FILE_EXT}) {
        // The extension is appended, not exchanged, so the scenario path must come without one.
        const std::string script = path + "." + extension;
        zarv.LoadScript(script.c_str()); // only a file that exists loads
    }
    zarv.EnableRuleLog(Plat::Options::Exist("rulesdebug"));
    return true;
}

void GameObj::UnloadZarvPreSim()
{
    Data& d = *m_data;
    // Must run while the world still exists, since the script state belongs to it. After a failed
    // session step there is no world and nothing to unregister.
    if (d.world != nullptr) UnregisterGameMiscLibrary(d.world->GetZarv().GetState());
}

// 13
bool GameObj::LoadSim()
{
    Data& d = *m_data;
    if (d.world == nullptr) return false;
    d.world->SimulatePre();
    // The controller works one frame ahead of the world: a new game with 0 simulated frames sets
    // it to 1, a save made at frame 1200 to 1201.
    if (d.controller) d.controller->SetFrame(d.world->GetFramesSimulated() + 1);
    return true;
}

void GameObj::UnloadSim()
{
    Data& d = *m_data;
    dbTracef("GAME -- Resetting SIM...");
    if (d.world != nullptr) d.world->SimulatePost();
}

// 14
bool GameObj::LoadTeamColourSystem()
{
    Data& d = *m_data;
    dbTracef("GAME -- Initializing Team Colour Systems...");
    if (!CreateTeamColourUIDefaults(CurrentGameRules())) return false;
    // Set straight after creation, because the step may return early below and the unload must
    // still destroy the defaults.
    d.teamColourDefaultsMade = true;
    TeamColourUIDefaults* defaults = GetTeamColourUIDefaults();
    if (d.world == nullptr || d.gameInfo == nullptr || defaults == nullptr) return true;
    for (size_t i = 0; i < d.world->GetPlayerCount(); ++i) {
        const Player* player = d.world->GetPlayerAt(i);
        const int32_t index = d.gameInfo->FindPlayerBySimId(static_cast<uint32_t>(player->GetID()));
        // The world may hold more players than the game has slots; those without one get no
        // colours here.
        if (index < 0) continue;
        const GameInfoPlayer& slot = d.gameInfo->GetPlayerConst(static_cast<uint32_t>(index));
        // A named army wins over the slot's own look: only its name is passed on. Without a name
        // the slot's colours, badge and banner are passed, each of which may be null.
        if (!slot.armyName.empty()) {
            defaults->AddPlayer(player, slot.armyName.c_str(), nullptr, nullptr, nullptr);
        } else {
            defaults->AddPlayer(player, nullptr, slot.teamColour ? &slot.teamColour->GetUnitCustomization() : nullptr,
                                slot.badge.get(), slot.banner.get());
        }
    }
    return true;
}

void GameObj::UnloadTeamColourSystem()
{
    if (m_data->teamColourDefaultsMade) DestroyTeamColourUIDefaults();
    m_data->teamColourDefaultsMade = false;
}

// 17
bool GameObj::InitUI()
{
    Data& d = *m_data;
    dbTracef("GAME -- Initializing UI...");
    // Comes before the rules' interface is initialised, because GetGameScreen is passed to it
    // below.
    if (d.gameUI) d.gameUI->CreateGameScreens();
    if (GameUIInterface* ui = CurrentGameUI()) {
        GameUIPlaybackInfo playback;
        if (d.recorder != nullptr && d.recorder->IsPlayingBack()) {
            playback.playingBack = true;
            // Filled in for a playback only; in a live game the interface gets the default values.
            playback.frameCount = static_cast<uint32_t>(d.recorder->GetFrameCount());
        }
        // The rules see the message channel and the terrain animator
        // through their interfaces (converted before they become opaque).
        MessageInterface* messages = d.modMessage.get();
        TerrainAnimatorInterface* terrainAnimator = d.terrainAnimator.get();
        // The rules' HUD draws on the game screen through this program's
        // widget library, not the copy inside the rules library.
        ui->SetScreenManager(static_cast<void*>(&UI::ScreenManager::i()));
        ui->Initialize(0, d.controller.get(), GetGameScreen(), messages, GetSelectionController(),
                       GetCameraController(), GetSound(), terrainAnimator, GhostManager::Instance(), "GameScreen",
                       playback);
    }
    ApplicationServices* app = App();
    // Kept in Data because ShutdownUI and UnloadLua pass it back when they unregister. LoadLua
    // writes the same field again.
    d.luaDeveloperMode = app != nullptr && app->IsDevMode();
    RegisterGameUILua(d.luaDeveloperMode);
    if (d.world != nullptr) RegisterZarvLibraries(d.world->GetZarv().GetState(), d.world, GetCameraController());
    // Needs the rules' interface initialised, since ChangeLocalPlayer reports the chosen player to
    // it, and has to come before CreateChat, which asks for the local player's id. The result is
    // ignored: a game without a local player still loads.
    ChooseLocalPlayer();
    CreateChat();
    // The saved state is loaded last, onto an interface that already has its screens and its local
    // player.
    if (GameUIInterface* ui = CurrentGameUI()) {
        if (d.savedUIState) {
            const std::unique_ptr<ChunkyMemento::Reader> reader = d.savedUIState->OpenReader();
            try {
                ui->LoadState(reader->GetChunky());
            } catch (const std::exception& e) {
                // The interface's own state only: the game goes on without it.
                dbTracef("GAME -- Failed to load the game UI's state, %s", e.what());
            }
        }
    }
    // Used for one start only. It is dropped even if loading it failed or no interface was there
    // to take it.
    d.savedUIState.reset();
    return true;
}

void GameObj::CreateChat()
{
    Data& d = *m_data;
    // Makes a repeated call possible: the old recorder and chat are taken apart in the right order
    // before new ones replace them.
    DeleteChat();
    // The local user speaks as the player of the local slot; an observer
    // (no world player) as nobody.
    std::u16string name;
    const int32_t slot = d.gameInfo ? d.gameInfo->GetLocalPlayerIndex() : -1;
    if (slot >= 0) name = d.gameInfo->GetPlayerConst(static_cast<uint32_t>(slot)).name;
    const Player* player = GetLocalSimPlayer();
    d.ownChat = std::make_unique<GameObjChat>(name.c_str(), player ? player->GetID() : 0, 0);
    d.ownChat->SetWorld(d.world, CurrentGameRules());
    // The adapter holds on to the chat it is given, so it is made after the chat and destroyed
    // before it.
    d.chatRecorder = std::make_unique<GameRecorder2ChatAdapter>(*d.ownChat, *this);
    d.chat = d.ownChat.get();
    if (d.gameUI) d.gameUI->SetChat(d.ownChat.get());
}

void GameObj::DeleteChat()
{
    Data& d = *m_data;
    if (!d.ownChat) return;
    if (d.gameUI) d.gameUI->SetChat(nullptr);
    // Cleared only while it points at the own chat; if another chat has been put there, it stays.
    if (d.chat == d.ownChat.get()) d.chat = nullptr;
    d.chatRecorder.reset();
    d.ownChat.reset();
}

void GameObj::ShutdownUI()
{
    Data& d = *m_data;
    // The player belongs to the world that is about to go. With null here, the next start's
    // ChangeLocalPlayer takes its first-time branch instead of switching away from a dead pointer.
    d.localPlayer = nullptr;
    d.localPlayerMode = 0;
    // Done while the game screens still exist, because DeleteChat first takes the chat away from
    // gameUI.
    DeleteChat();
    if (d.world != nullptr) {
        // The waits still pending may reach the camera and screens going now.
        d.world->GetZarv().GetEventSystem().DestroyAllWaits();
        UnregisterZarvLibraries(d.world->GetZarv().GetState());
    }
    UnregisterGameUILua(d.luaDeveloperMode);
    if (GameUIInterface* ui = CurrentGameUI()) {
        // The rules' interface shuts down while it still has its screen manager and the game
        // screens; both go only afterwards.
        ui->Shutdown();
        ui->SetScreenManager(nullptr);
    }
    if (d.gameUI) d.gameUI->DestroyGameScreens();
}

// 18
bool GameObj::LoadLua()
{
    dbTracef("GAME -- Initializing LUA...");
    ApplicationServices* app = App();
    m_data->luaDeveloperMode = app != nullptr && app->IsDevMode();
    World* world = m_data->world;
    // The world's script system is optional here: without a world null is passed and the step
    // still succeeds.
    RegisterGameLuaLibraries(m_data->luaDeveloperMode, GetCameraController(), world ? &world->GetZarv() : nullptr);
    return true;
}

void GameObj::UnloadLua()
{
    UnregisterGameLuaLibraries(m_data->luaDeveloperMode);
}

// 19
namespace {
// Shared by the load and unload halves, because the watcher removes a state by the name it was
// added under.
constexpr const char* kWatchedScriptState = "ZARV";
} // namespace

bool GameObj::LoadZarvPostSim()
{
    Data& d = *m_data;
    dbTracef("GAME -- Initializing ZARV (Post SIM)...");
    if (GameRulesInterface* rules = CurrentGameRules(); rules != nullptr && d.world != nullptr) {
        // The scenario's scripts were loaded in LoadZarvPreSim and LoadSim has prepared the world,
        // so the rules start their scripts on top of both.
        rules->InitScripts(d.world->GetZarv());
    }
    // The developer's value watcher sees the mission script as "ZARV".
    if (ScriptStateWatcher* watcher = ScriptStateWatcher::Get(); watcher != nullptr && d.world != nullptr) {
        watcher->AddState(kWatchedScriptState, d.world->GetZarv().GetState());
    }
    return true;
}

void GameObj::UnloadZarvPostSim()
{
    Data& d = *m_data;
    // Needs only the name, so it also works without a world. It must happen before the world goes,
    // because the watcher was given that world's script state.
    if (ScriptStateWatcher* watcher = ScriptStateWatcher::Get()) watcher->RemoveState(kWatchedScriptState);
    if (GameRulesInterface* rules = CurrentGameRules(); rules != nullptr && d.world != nullptr) {
        rules->ShutdownScripts(d.world->GetZarv());
    }
}

// 22
bool GameObj::LoadMusic()
{
    Data& d = *m_data;
    // A single-player game loads no playlists here, although StartMission starts numbers 1 and 0
    // in any game.
    if (d.gameInfo != nullptr && d.gameInfo->GetGameType() == GameType::SinglePlayer) return true;
    dbTracef("GAME -- Initializing music...");
    if (ApplicationServices* app = App()) {
        app->LoadPlaylist(1, "Data:SoundPlaylistAmbient.lua");
        app->LoadPlaylist(0, "Data:SoundPlaylistMusic.lua");
    }
    return true;
}

void GameObj::UnloadMusic()
{
    if (ApplicationServices* app = App()) {
        // Clears both lists whatever the game type, so after a single-player game, for which
        // LoadMusic loaded none, they are cleared as well.
        app->ClearPlaylist(1);
        app->ClearPlaylist(0);
    }
}

// 23
bool GameObj::LoadAI()
{
    Data& d = *m_data;
    dbTracef("GAME -- Initializing AI...");
    // A missing manager, world or description is no failure: the game loads without computer
    // players.
    if (d.gameInfo == nullptr || d.world == nullptr || !d.aiManager) return true;
    for (uint32_t i = 0; i < d.gameInfo->GetPlayerCount(); ++i) {
        const GameInfoPlayer& slot = d.gameInfo->GetPlayerConst(i);
        // RemoteAI slots are passed over, so this machine makes an AI only for the computers it
        // runs itself.
        if (slot.type != PlayerType::AI) continue;
        const Player* player = d.world->GetPlayerFromID(static_cast<int32_t>(slot.simPlayerId));
        if (player == nullptr) continue;
        // An idle computer's player is held without orders.
        const int32_t level = slot.aiDifficulty == GameInfoPlayer::kIdleComputer ? 0 : 1;
        // The AI gives its commands through the same controller as the local user.
        // ChangeLocalPlayer makes and removes AI players later, when the user changes seats.
        d.aiManager->CreateAIPlayer(*player, level, d.controller.get(), static_cast<GameScreen*>(GetGameScreen()));
    }
    return true;
}

void GameObj::UnloadAI()
{
    if (m_data->aiManager) m_data->aiManager->RemoveAll();
}

// 24
bool GameObj::LoadZarvState()
{
    dbTracef("GAME -- Initializing ZARV...");
    // The scripts' lasting marks that a saved game kept come back.
    if (m_data->zarvState) m_data->zarvState->Restore();
    return true;
}

// 25
bool GameObj::LoadShinyObjects()
{
    // The default is given twice, here and in the call, so a profile without this setting leaves
    // shiny objects on and the override off.
    bool shiny = true;
    PlayerProfile::GetBoolWithDefault("Graphics", "ShinyObjects", shiny, true);
    // The shiny channel draws opaque black when the user switched it off.
    m_data->shinyOverride = !shiny;
    return true;
}

void GameObj::UnloadShinyObjects()
{
    m_data->shinyOverride = false;
}

// 26
bool GameObj::LoadVideo()
{
    vxControl(kVideoControl, nullptr);
    return true;
}

void GameObj::UnloadVideo()
{
    vxControl(kVideoControl, nullptr);
}

// 28
bool GameObj::LoadMetaMapPostLoad()
{
    Data& d = *m_data;
    // Other games pass without doing anything. This is the last step, so a campaign battle is set
    // up with everything else already loaded, before LoadStep calls OnLoadingFinished.
    if (d.gameInfo == nullptr || !d.gameInfo->IsCampaignBattle()) return true;
    dbTracef("GAME -- Initializing Meta Map (Post Load)...");
    GetWorldManager().InitCampaignAfterLoad();
    return true;
}
