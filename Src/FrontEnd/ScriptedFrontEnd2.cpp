/*
 * Runs games from a Lua script instead of menus: the script's global functions are called phase by
 * phase, and C++ functions bound as Lua globals let it fill the application's GameInfo. A local
 * game passes from OnBefore through OnConnect to OnGameStart in one go, while a network game stops
 * after SCRIPT_Before or SCRIPT_Connect and is driven on by lobby events. OnAfter handles the
 * ended game and either asks for another SCRIPT_Before or ends the run. m_phase decides which
 * script functions are accepted at a given time. Failures store an exit code through RequestQuit,
 * and Update hands that code to the application later. Code that calls the script or waits on the
 * lobby compares m_quitRequests before and after, to learn whether a quit was stored meanwhile.
 */
#include "Src/FrontEnd/ScriptedFrontEnd2.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/AnimRandom.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaLibrary.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Util/Random.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameEndings.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/ReplayFile.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/GameSetup/TeamColour.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "Src/Lobby/LobbyGameDescription.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "Src/Lua/DevConsole.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// A script's bool argument: a boolean, or anything lua_isnumber accepts (a
// number or a numeric string), not 0 being true.
struct ScriptBool {
    bool value = false;
};

// The specialisation has to stand before the first Bind whose signature names ScriptBool, since a
// template may not be specialised after its first use.
template <>
struct LuaBinding::ParmTraits<ScriptBool> {
    static constexpr const char* kTypeName = "bool";
    // `out` is written just when the argument is accepted. Examples: true and 1 give true, 0 and
    // "0" give false, while nil, a table or the string "true" are refused. Mind the difference
    // from Lua's own conditions, where the number 0 counts as true.
    static bool Pop(ScriptBool& out, lua_State* state, int index)
    {
        if (lua_type(state, index) == LUA_TBOOLEAN) {
            out.value = lua_toboolean(state, index) != 0;
            return true;
        }
        if (!lua_isnumber(state, index)) return false;
        out.value = lua_tonumber(state, index) != 0;
        return true;
    }
};

namespace {

// Quit codes.
constexpr int32_t kQuitModFailed = 4;
// One code for the ways a lobby lets the run down: its system is not available, a join or host
// request failed or ran out of time, or the host or the local player was removed from the game.
constexpr int32_t kQuitLobby = -1;
constexpr int32_t kQuitInitFailed = -2;
constexpr int32_t kQuitBeforeFailed = -4;
constexpr int32_t kQuitBeforeFalse = -5;
constexpr int32_t kQuitNoProfile = -6;
constexpr int32_t kQuitNoGameSetUp = -7;
constexpr int32_t kQuitConnectFailed = -8;
constexpr int32_t kQuitGameNotSetUp = -9;
constexpr int32_t kQuitNetUpdateFailed = -12;
constexpr int32_t kQuitNetUpdateFalse = -13;
// Shared by three places: a load, restart or playback that could not be started (Begin), game info
// that is not valid after SCRIPT_GameStart (OnGameStart), and a game whose loading failed
// (OnAfter).
constexpr int32_t kQuitInvalidGameInfo = -14;
constexpr int32_t kQuitNetworkStartFailed = -15;
constexpr int32_t kQuitAfterFailed = -16;
constexpr int32_t kQuitTeamsNotSetUp = -20;
// Noted through NoteRunFailure and not quit with at once: the script may go on to further games,
// and the run ends with this code unless an earlier failure was noted.
constexpr int32_t kQuitNotRecorded = -21;
// Used in two ways by SetGamePlayback: a recording that cannot be opened quits with it, and one
// that lost its tail is still replayed and has it noted for the end of the run.
constexpr int32_t kQuitRecordingDamaged = -23;

// The game-end code of a game whose start failed (a loading step failed).
constexpr int32_t kEndCodeStartFailed = 11;

// Name of the profile made when the player has none at all; an existing profile is preferred to it
// (SelectSomeProfile).
constexpr const char* kProfileName = "ScriptedFE";
constexpr const char* kSavedGameFolder = "Player:Multiplayer/SaveGames/";
// FindSession counts its seconds in passes of this length, ten to a second, so its factor of 10
// has to change together with this value.
constexpr uint32_t kWaitPassMs = 100;
// Longest wait of a frame of the network lobby for the next session event:
// the lobby's timed work (announcing the game on the network) keeps its
// pace, and a watched window its frames.
constexpr uint32_t kLobbyIdleWaitMs = 10;
// Holds the whole error text with its prefix and terminator; longer messages are cut by vsnprintf.
constexpr size_t kErrorBufferSize = 1024;
// Size with the terminator, so Narrow delivers at most 255 bytes of text.
constexpr size_t kTextBufferSize = 256;
// Limit for texts that are compared with each other. Where both sides go through Wide, both are
// cut at the same place, so two equal long names still compare equal.
constexpr size_t kMaxTitle = 4096;
constexpr size_t kMaxSessionName = 260;
// The longest match password the option may give (bytes).
constexpr size_t kMaxMatchPassword = 128;
// A skirmish takes its game name from the scenario's title, cut to this many UTF-16 units.
constexpr size_t kGameNameChars = 24;
constexpr uint8_t kLeaveMatchReason = 10;

// The script state's print: every argument's text, tab-separated, to the
// trace log.
int ScriptPrint(lua_State* state)
{
    const int count = lua_gettop(state);
    std::string line;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) line += '\t';
        switch (lua_type(state, i)) {
        case LUA_TNIL: line += "nil"; break;
        case LUA_TBOOLEAN: line += lua_toboolean(state, i) ? "true" : "false"; break;
        // lua_tolstring turns a number on the stack into a string in place. That does no harm
        // here, because the stack slots are this call's own arguments and are dropped when it
        // returns.
        case LUA_TNUMBER:
        case LUA_TSTRING: {
            size_t size = 0;
            const char* text = lua_tolstring(state, i, &size);
            line.append(text, size);
            break;
        }
        // Tables, functions and the like show their type name alone, such as "table"; no
        // metamethod is run for them.
        default: line += lua_typename(state, lua_type(state, i)); break;
        }
    }
    dbTracef("SFE -- (script error) %s", line.c_str());
    return 0;
}

// Opens Lua's base functions without the ones that load further chunks
// from files or strings; print goes to the trace log.
bool OpenBaseFunctions(lua_State* state)
{
    // The opening function is called the way Lua calls a C function, through lua_pcall, so an
    // error in it leaves a message on the stack instead of ending the process in Lua's panic
    // handler. No results are asked for, so on success the stack is as it was.
    lua_pushcfunction(state, luaopen_base);
    lua_pushstring(state, "");
    if (lua_pcall(state, 1, 0, 0) != 0) {
        dbTracef("SFE -- (script error) %s", lua_tostring(state, -1));
        lua_pop(state, 1);
        return false;
    }
    // Assigning nil removes a global. Through these functions a script could also hand the
    // interpreter a compiled chunk, which LoadScript refuses for the script itself.
    for (const char* name : {"dofile", "loadfile", "load", "loadstring"}) {
        lua_pushnil(state);
        lua_setfield(state, LUA_GLOBALSINDEX, name);
    }
    // Has to follow luaopen_base, which installs Lua's own print and would overwrite this one.
    lua_pushcfunction(state, ScriptPrint);
    lua_setfield(state, LUA_GLOBALSINDEX, "print");
    return true;
}

ApplicationServices* TheApp()
{
    return ApplicationServices::Instance();
}

// Null without an application or without a game info. A non-null answer also proves that TheApp()
// is not null; SetGameLoadMP and SetGamePlayback rely on that when they use the application
// without a test of their own.
GameInfo* AppInfo()
{
    ApplicationServices* app = TheApp();
    return app != nullptr ? app->GetAppGameInfo() : nullptr;
}

// Decides three things for a replay: OnBefore accepts it without looking at the scenario, and
// OnConnect neither calls SCRIPT_Connect nor assigns teams, so the game info stays as it was
// recorded.
bool IsPlayingBack()
{
    ApplicationServices* app = TheApp();
    GameRecorder* recorder = app != nullptr ? app->GetAppGameRecorder() : nullptr;
    return recorder != nullptr && recorder->IsPlayingBack();
}

// Asked for anew at each use instead of being kept in a member, so a lobby that was replaced or
// taken down is noticed by the next caller.
Lobby* AppLobby()
{
    ApplicationServices* app = TheApp();
    return app != nullptr ? app->GetLobby() : nullptr;
}

// Without a lobby the event is dropped silently. Callers that need an answer therefore wait with a
// limit and do not count on the event having arrived.
void HandToLobby(const LobbyInputEvent& event)
{
    if (Lobby* lobby = AppLobby()) lobby->HandleInputEvent(event);
}

// The match as the lobby sees it (the online client's, or a test's).
Corvex::MatchInterface& Match()
{
    return OnlineMatchContext::Get().Match();
}

bool IsMatchHost()
{
    return Match().IsHost();
}

// Compared with a slot's peerKey to tell whether this machine may change that slot
// (CanChangePlayer), and stored as the key of the computer players the host adds.
uint64_t LocalPeerId()
{
    return Match().GetLocalPeerId();
}

// Online: the online client reports a settled login, or this machine hosts
// or is in a match (a game on the local network or joined by address has
// no login).
bool IsOnline()
{
    // Tested before the login, since a host or member of a local network match counts as online
    // with no account at all.
    if (IsMatchHost() || OnlineMatchContext::Get().IsInMatch()) return true;
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager == nullptr) return false;
    const Corvex::AccountInterface& account = manager->GetAccountInterface();
    return account.IsLoggedIn() && !account.IsLoggingIn() && !account.IsLoggingOut();
}

// A port as the join address takes it: decimal digits only, 1 to 65535.
bool IsPortText(const std::string& text)
{
    // The limit of five characters also keeps strtol in range: the largest value it can meet is
    // 99999.
    if (text.empty() || text.size() > 5) return false;
    // strtol alone would take a sign or leading blanks, so "+80" and " 80" have to be refused
    // here. "00080" passes and means 80, while "0" and "65536" fail the range test below.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const long port = std::strtol(text.c_str(), nullptr, 10);
    return port >= 1 && port <= 65535;
}

// The waits call this before the lobby's think, so that what the online client has received is
// handed out before the lobby looks at its state in the same round.
void DispatchOnlineEvents()
{
    if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance()) manager->DispatchEvents();
}

// A blocking lobby wait of SCRIPT_Before, in passes: the caller looks (the
// lobby's think, the online events) before each pass, so what is settled at
// once costs no pass. A pass lasts kWaitPassMs at most and ends early when
// the online client's sessions queue an event for the main thread (the
// host's answer to a join, the local peer accepted as host): the player
// waits for the network, not for the rest of a fixed sleep. Without the
// online client's sessions a pass is a plain sleep of kWaitPassMs. Expired
// after `passes` passes that ended without an event, or passes x
// kWaitPassMs of time, so a stream of events that settles nothing does not
// keep it waiting longer than that either.
class LobbyWait {
public:
    // The multiplication is done in 64 bits so that a large pass count cannot overflow an int.
    // Example: 20 passes x 100 ms set the deadline 2 seconds after construction.
    explicit LobbyWait(int passes)
        : m_passes(passes), m_deadline(Clock::now() + std::chrono::milliseconds(int64_t{passes} * kWaitPassMs))
    {}

    // Either limit is enough. With 20 passes the wait is over after 20 quiet passes, or after 2
    // seconds even if events woke it so often that few passes counted as quiet.
    bool Expired() const { return m_quietPasses >= m_passes || Clock::now() >= m_deadline; }

    // Waits once and counts the pass as quiet if no event ended it. A pass that an event cut short
    // is not counted, so a busy session is bounded by the deadline alone.
    void Pass()
    {
        Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
        if (manager == nullptr || manager->GetSessionLayer() == nullptr) {
            // Without this sleep the caller's loop would spin at full speed, as there is nothing
            // else to block on.
            Plat::Window::Sleep(kWaitPassMs);
            ++m_quietPasses;
        } else if (!manager->WaitForSessionEvents(kWaitPassMs)) {
            ++m_quietPasses;
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    int m_passes;
    int m_quietPasses = 0;
    // Taken from the steady clock, so setting the system time during a wait neither shortens nor
    // lengthens it.
    Clock::time_point m_deadline;
};

// Null is treated as an empty text. The limit counts UTF-16 units after conversion, not bytes of
// the input.
std::u16string Wide(const char* text, size_t maxChars)
{
    std::u16string wide = Localizer::String2LocString(text ? text : "").text;
    if (wide.size() > maxChars) wide.resize(maxChars);
    return wide;
}

// Narrow (UTF-8) text into a buffer of kTextBufferSize, cut before a
// character that does not fit whole.
const char* Narrow(const std::u16string& wide, char (&buffer)[kTextBufferSize])
{
    std::string text = Localizer::LocString2String(LocString(wide));
    // One byte is kept for the terminator. The loop looks at the first byte left out: while that
    // is a UTF-8 continuation byte, the cut lies inside a character and moves back. Example: 254
    // letters and then a two-byte character make 256 bytes; size starts at 255, byte 255 is a
    // continuation byte, so size becomes 254 and the character is left out whole.
    size_t size = std::min(text.size(), kTextBufferSize - 1);
    while (size > 0 && size < text.size() && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    std::copy_n(text.data(), size, buffer);
    buffer[size] = '\0';
    return buffer;
}

// Reads in binary mode, so the bytes reach the caller without line-end conversion. `text` is left
// alone when the function fails.
bool ReadScriptFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream contents;
    // An empty file inserts no characters, which marks `contents` as failed but not `file`; it is
    // therefore read as an empty script and not reported as an error.
    contents << file.rdbuf();
    if (file.bad()) return false;
    text = contents.str();
    return true;
}

// A closed slot counts as missing as well: nobody plays in it, so it has no name, race or ready
// state to ask for or change.
bool IsMissing(PlayerType type)
{
    return type == PlayerType::MissingObserver || type == PlayerType::Missing || type == PlayerType::Closed;
}

} // namespace

// ---- construction and the FrontEnd operations --------------------------------

ScriptedFrontEnd2::ScriptedFrontEnd2(std::string scriptPath)
    : m_scriptPath(std::move(scriptPath)), m_script("ScriptedFrontEnd2")
{}

// The bindings were made on m_script and their functions capture this object, so they are dropped
// here, while the script state and the other members still exist.
ScriptedFrontEnd2::~ScriptedFrontEnd2()
{
    m_foundGames.clear();
    m_bindings.clear();
}

// Prepares the mod, the version record, the profile and, on the first call, the script, then
// enters the phase that the start mode asks for. Where it returns false a quit has been stored
// already, and GetPendingQuit gives the application its code.
bool ScriptedFrontEnd2::Begin(int32_t startMode, const void* data)
{
    ApplicationServices* app = TheApp();
    bool modLoadedHere = false;
    // The remaining start modes go on without loading the mod here, which is why modLoadedHere
    // stays false for them and a failure does not unload it.
    if (startMode == FESM_Normal || startMode == FESM_AfterRestart) {
        if (app == nullptr || !app->LoadMod()) {
            RequestQuit(kQuitModFailed);
            return false;
        }
        modLoadedHere = true;
    }
    // The online service lists and finds matches by the game's version
    // record (the mod, its checksums and whether cheats are on), as the
    // menus' front end sets it once the mod is loaded: without it a
    // scripted host's match is listed under no version, and nobody whose
    // game set its record finds it.
    if (app != nullptr) app->SetOwnVersionAndDataChecksums();
    // On the first Begin m_phase is still kNone and the profile is selected by Init, where a
    // failure ends the run. On later ones it is selected here and the result is not looked at:
    // OnBefore checks again before a game starts.
    if (PlayerProfileMan* profiles = GetPlayerProfileMan()) {
        if (ConfigFile* ini = AppConfig::GetLocalIni()) profiles->ReadChoiceFromIni(*ini);
        // Local.ini may name no profile: the next game goes on with the
        // first one, as the first game did.
        if (m_phase != kNone) SelectSomeProfile();
    }
    dbTracef("SFE -- Beginning FE");
    // m_phase leaves kNone at the very end of a successful Init, so the script is loaded once and
    // its globals live on from game to game.
    if (m_phase == kNone && !Init()) {
        dbTracef("SFE -- failed to initialize");
        RequestQuit(kQuitInitFailed);
        return false;
    }

    bool result = true;
    switch (startMode) {
    case FESM_Normal: result = OnBefore(); break;
    case FESM_AfterGame: result = OnAfter(); break;
    case FESM_LoadGame:
    case FESM_RestartGame:
    case FESM_Playback: {
        bool started = false;
        if (startMode == FESM_LoadGame) {
            // `data` means something different for each mode: a ScenarioInfo for loading, a file
            // name for playback, and nothing is read from it for a restart.
            started = LoadSavedGameFromFrontEnd(data);
        } else if (startMode == FESM_RestartGame) {
            started = PrepareRestartFromFrontEnd();
        } else {
            started = StartPlaybackFromFrontEnd(static_cast<const char*>(data));
        }
        // Set even before the result is looked at. From here on OnQuitDuringGame treats a quit as
        // one that interrupts a game the run asked for.
        m_phase = kStarted;
        if (!started) {
            // Nobody sits at a menu to pick the pieces up: a game that
            // cannot start ends the run.
            dbTracef("SFE -- failed to start the game (%s)", m_scriptPath.c_str());
            RequestQuit(kQuitInvalidGameInfo);
        }
        // True after a failure too: the front end stays in place, and the next Update hands the
        // stored code to the application.
        return true;
    }
    default: return true;
    }
    if (result) return true;
    // Undoes just what this call did. After a game (FESM_AfterGame) the mod was loaded by an
    // earlier Begin and is left loaded.
    if (modLoadedHere && app != nullptr) app->UnloadMod();
    return false;
}

void ScriptedFrontEnd2::End(int32_t reason)
{
    (void)reason;
    dbTracef("SFE -- Ending FE");
    // The lobby holds a pointer to this listener, so it has to be taken back before the front end
    // is destroyed; the destructor does not do it.
    Unregister();
}

// There is no one to ask, so no popup is shown: the run is marked to end with code 0, and the
// following Update carries it out.
void ScriptedFrontEnd2::ShowQuitPopup()
{
    RequestQuit(0);
}

// Does one thing per frame, in this order: run SCRIPT_Before for the next game, hand on a stored
// quit, or wait a moment for the network. A quit stored by OnBefore in this frame is therefore
// handed on in the next one.
void ScriptedFrontEnd2::Update(bool active, float dt)
{
    (void)active;
    (void)dt;
    if (m_runBeforePending) {
        // Cleared before the call, so one request by OnAfter gives one run of SCRIPT_Before. The
        // result of OnBefore can be ignored, because each of its failures has stored a quit.
        m_runBeforePending = false;
        OnBefore();
    } else if (m_quitPending) {
        // Cleared first, so that GetPendingQuit does not report a code that is already on its way
        // to the application.
        m_quitPending = false;
        if (ApplicationServices* app = TheApp()) app->Quit(m_exitCode);
    } else if ((m_phase == kBefore || m_phase == kConnect) && !m_beforeRunning && IsOnline()) {
        // A network game's lobby after SCRIPT_Before: nothing happens here
        // until the other machines say something (a joiner, a player's
        // update, the game's start), and each of those is a session event.
        // Wait for one, a short while at most, rather than run the frames
        // empty (a whole core without vertical sync).
        if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance())
            manager->WaitForSessionEvents(kLobbyIdleWaitMs);
    }
}

// `code` is written just when a quit is pending; otherwise the caller's value stays as it was.
bool ScriptedFrontEnd2::GetPendingQuit(int32_t& code) const
{
    if (!m_quitPending) return false;
    code = m_exitCode;
    return true;
}

// May be called any number of times: m_registered makes the second call do nothing. If the lobby
// has gone in the meantime, the mark alone is taken back.
void ScriptedFrontEnd2::Unregister()
{
    if (!m_registered) return;
    dbTracef("SFE -- unregistering from lobby");
    if (Lobby* lobby = AppLobby()) lobby->RemoveListener(this);
    m_registered = false;
}

// Stores the quit and does not carry it out, since this often runs deep inside a script call or a
// lobby event. Leaving the lobby comes first, so that later events do not start further script
// phases. A second request replaces the code of the first, which is why callers stop as soon as
// they see that one was stored.
void ScriptedFrontEnd2::RequestQuit(int32_t code)
{
    Unregister();
    m_exitCode = code;
    m_quitPending = true;
    // A counter and not just the pending mark: a caller that noted 3 before a script call and
    // finds 4 after it knows that the quit was stored during that call.
    ++m_quitRequests;
}

// Does not return. Callers use it as a guard and go on to dereference the pointer they have just
// tested, so it must keep throwing on every path.
void ScriptedFrontEnd2::ScriptError(const char* format, ...) const
{
    char text[kErrorBufferSize];
    // The prefix takes 21 of the 1024 bytes, which leaves 1003 for the formatted text with its
    // terminator.
    const int prefix = std::snprintf(text, sizeof(text), "scripted front-end - ");
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + prefix, sizeof(text) - static_cast<size_t>(prefix), format, args);
    va_end(args);
    throw LuaBinding::Exception(text);
}

// ---- start-up -----------------------------------------------------------------

bool ScriptedFrontEnd2::Init()
{
    // The functions are registered before the script is loaded, because loading runs the script's
    // top level, which may already use them. m_phase is still kNone at that time, so functions
    // guarded by RequireBefore raise an error there.
    if (!RegisterScriptApi() || !LoadScript()) return false;
    // Both lists are filled after the mod was loaded (Begin) and are not rebuilt for later games.
    // FindScenario returns pointers into them, so they must not change while a script call uses
    // such a pointer.
    if (m_mpScenarios.empty()) GetWorldManager().ListMultiplayerScenarios(m_mpScenarios);
    if (m_spScenarios.empty()) GetWorldManager().ListSinglePlayerScenarios(m_spScenarios, true);
    if (!SelectSomeProfile()) return false;
    // Set last, so a failure in any step above leaves kNone and a further Begin would go through
    // Init again.
    m_phase = kReady;
    return true;
}

// Makes sure that some profile is current. A missing profile manager is no failure here; OnBefore
// looks again after the script has run and quits with kQuitNoProfile if there is still none.
bool ScriptedFrontEnd2::SelectSomeProfile()
{
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    if (profiles == nullptr || profiles->HasCurrentProfile()) return true;
    if (profiles->GetProfileCount() == 0) {
        const std::u16string name = Wide(kProfileName, ProfileEntry::kNameSize - 1);
        profiles->CreateProfile(name.c_str());
    }
    // Counted a second time because the result of CreateProfile is not looked at: a count that is
    // still 0 shows that no profile could be made.
    if (profiles->GetProfileCount() == 0) {
        dbTracef("SFE -- could not create the player profile '%s'", kProfileName);
        return false;
    }
    profiles->SetCurrentProfile(&profiles->GetProfileEntry(0));
    return true;
}

// Makes a C++ function callable from the script under `name`. The Signature decides how each
// argument is read from the Lua stack, so it has to match what scripts pass and not merely what
// the lambda would accept. The binding object is kept in m_bindings until the front end goes.
template <class Signature, class Function>
void ScriptedFrontEnd2::Bind(const char* name, Function function)
{
    m_bindings.push_back(LuaBinding::MakeObj<Signature>(m_script, name, std::function<Signature>(function)));
}

// Fills the empty script state in order: base functions, libraries, constants, then the bound
// functions. A failure makes Init fail, and Begin then quits with kQuitInitFailed.
bool ScriptedFrontEnd2::RegisterScriptApi()
{
    if (!OpenBaseFunctions(m_script.GetState())) return false;
    for (const char* library : {STDLIB_IO, STDLIB_STRING, STDLIB_MATH, STDLIB_TABLE, LUALIB_DEBUGGER}) {
        if (!m_script.RegisterLibrary(library)) return false;
    }
    // Scripts compare these numbers with the answers of GetGameType and GetPlayerType, which are
    // the enum values cast to int; both sides have to be changed together. RemoteAI needs no
    // constant, because GetPlayerType reports it as AI.
    m_script.SetNumber("GAMETYPE_Skirmish", 2);
    m_script.SetNumber("GAMETYPE_Multi", 3);
    m_script.SetNumber("PLAYERTYPE_Human", 0);
    m_script.SetNumber("PLAYERTYPE_AI", 1);
    m_script.SetNumber("PLAYERTYPE_Remote", 2);
    m_script.SetNumber("PLAYERTYPE_Observer", 4);
    m_script.SetNumber("PLAYERTYPE_MissingObserver", 5);
    m_script.SetNumber("PLAYERTYPE_Missing", 6);

    // Emptied first, so a second attempt at Init would not leave two bindings for a name. The
    // functions below capture `this`, so the front end must stay at its address while they exist.
    m_bindings.clear();
    // The quoted names are what scripts are written against: renaming one makes the old name nil
    // in the script, and the call to it fails at run time, not when the program is built.
    Bind<void(const char*)>("SetPlayerProfile", [this](const char* a) { SetPlayerProfile(a); });
    Bind<const char*()>("GetPlayerProfile", [this] { return GetPlayerProfile(); });
    Bind<void(const char*, int)>("SetConfigLocalInt", [this](const char* a, int b) { SetConfigLocalInt(a, b); });
    Bind<void(const char*, const char*, int)>(
        "SetProfileOption", [this](const char* a, const char* b, int c) { SetProfileOption(a, b, c); });
    Bind<int()>("GetMPScenarioCount", [this] { return GetMPScenarioCount(); });
    Bind<const char*(int)>("GetMPScenarioName", [this](int a) { return GetMPScenarioName(a); });
    Bind<int(const char*)>("GetCampaignScenarioCount", [this](const char* a) { return GetCampaignScenarioCount(a); });
    Bind<const char*(const char*, int)>("GetCampaignScenarioName",
                                        [this](const char* a, int b) { return GetCampaignScenarioName(a, b); });
    Bind<void(const char*, const char*)>("CreateSetCampaignState",
                                         [this](const char* a, const char* b) { CreateSetCampaignState(a, b); });
    Bind<void(unsigned long)>("SetGameMission", [this](unsigned long a) { SetGameMission(a); });
    Bind<void(const char*)>("SetGameSkirmishMP", [this](const char* a) { SetGameSkirmishMP(a); });
    Bind<void(const char*)>("SetGameSinglePlayer", [this](const char* a) { SetGameSinglePlayer(a); });
    Bind<void(const char*)>("SetGameLoadMP", [this](const char* a) { SetGameLoadMP(a); });
    Bind<void(const char*, const char*)>("SetGameHost", [this](const char* a, const char* b) { SetGameHost(a, b); });
    Bind<void(const char*, int)>("SetGameJoin", [this](const char* a, int b) { SetGameJoin(a, b); });
    Bind<void(const char*)>("SetGameJoinIP", [this](const char* a) { SetGameJoinIP(a); });
    Bind<void(const char*, int)>("SetGameJoinAsObserver",
                                 [this](const char* a, int b) { SetGameJoinAsObserver(a, b); });
    Bind<void(const char*)>("SetGamePlayback", [this](const char* a) { SetGamePlayback(a); });
    Bind<void()>("StartMultiplayer", [this] { StartMultiplayer(); });
    Bind<const char*()>("GetGameScenario", [this] { return GetGameScenario(); });
    Bind<int()>("GetGameType", [this] { return GetGameType(); });
    Bind<void(const char*, unsigned int)>("SetGameOption",
                                          [this](const char* a, unsigned int b) { SetGameOption(a, b); });
    Bind<int(const char*)>("GetGameOption", [this](const char* a) { return GetGameOption(a); });
    Bind<int()>("GetRandomSeed", [this] { return GetRandomSeed(); });
    Bind<void(int)>("SetRandomSeed", [this](int a) { SetRandomSeed(a); });
    Bind<int()>("GetRandomVisualSeed", [this] { return GetRandomVisualSeed(); });
    Bind<void(int)>("SetRandomVisualSeed", [this](int a) { SetRandomVisualSeed(a); });
    Bind<void(const char*)>("Record", [this](const char* a) { Record(a); });
    Bind<bool()>("IsNetwork", [this] { return IsNetwork(); });
    Bind<bool()>("IsHost", [this] { return IsHost(); });
    Bind<bool()>("IsRemote", [this] { return IsRemote(); });
    Bind<int()>("GetClientCount", [this] { return GetClientCount(); });
    Bind<void(int, const char*)>("SetPlayerCustomization",
                                 [this](int a, const char* b) { SetPlayerCustomization(a, b); });
    Bind<void(int, int)>("SetPlayerTeam", [this](int a, int b) { SetPlayerTeam(a, b); });
    Bind<void(int)>("SetPlayerToAI", [this](int a) { SetPlayerToAI(a); });
    Bind<void(int, unsigned long)>("SetPlayerToAIWithDifficulty",
                                   [this](int a, unsigned long b) { SetPlayerToAIWithDifficulty(a, b); });
    Bind<void(int)>("SetPlayerToIdleAI", [this](int a) { SetPlayerToIdleAI(a); });
    Bind<void(int, const char*)>("SetPlayerName", [this](int a, const char* b) { SetPlayerName(a, b); });
    Bind<void(int, const char*)>("SetPlayerRace", [this](int a, const char* b) { SetPlayerRace(a, b); });
    Bind<void(int)>("SetPlayerReady", [this](int a) { SetPlayerReady(a); });
    // ScriptBool lets a script write either SetAutoTeams(true, 2) or SetAutoTeams(1, 2); the
    // member function gets a plain bool.
    Bind<void(ScriptBool, int)>("SetAutoTeams", [this](ScriptBool a, int b) { SetAutoTeams(a.value, b); });
    Bind<void(ScriptBool)>("SetFreeForAll", [this](ScriptBool a) { SetFreeForAll(a.value); });
    Bind<int()>("GetPlayerCount", [this] { return GetPlayerCount(); });
    Bind<int()>("GetPlayerLocalIndex", [this] { return GetPlayerLocalIndex(); });
    Bind<int(int)>("GetPlayerType", [this](int a) { return GetPlayerType(a); });
    Bind<const char*(int)>("GetPlayerName", [this](int a) { return GetPlayerName(a); });
    Bind<const char*(int)>("GetPlayerRace", [this](int a) { return GetPlayerRace(a); });
    Bind<bool(int)>("GetPlayerReady", [this](int a) { return GetPlayerReady(a); });
    Bind<void(const char*)>("SendConsole", [this](const char* a) { SendConsole(a); });
    Bind<void(const char*)>("AddWinCondition", [this](const char* a) { AddWinCondition(a); });
    Bind<void(unsigned int)>("SetScriptIndex", [this](unsigned int a) { SetScriptIndex(a); });
    Bind<const char*(const char*)>("GetCommandLineOption", [this](const char* a) { return GetCommandLineOption(a); });
    Bind<bool(const char*)>("OnlineLogin", [this](const char* a) { return OnlineLogin(a); });
    Bind<bool()>("OnlineIsLoggedIn", [this] { return OnlineIsLoggedIn(); });
    Bind<bool(int)>("OnlineWaitForNotification", [this](int a) { return OnlineWaitForNotification(a); });
    Bind<bool()>("OnlineLogout", [this] { return OnlineLogout(); });
    Bind<bool(const char*)>("OnlineSelectProfile", [this](const char* a) { return OnlineSelectProfile(a); });
    Bind<const char*(const char*)>("OnlineFindProfile", [this](const char* a) { return OnlineFindProfile(a); });
    Bind<const char*(const char*)>("OnlineFindProfileName", [this](const char* a) { return OnlineFindProfileName(a); });
    Bind<const char*(const char*)>("OnlineProfileMetadata", [this](const char* a) { return OnlineProfileMetadata(a); });
    Bind<bool(const char*)>("OnlineSetProfileMetadata", [this](const char* a) { return OnlineSetProfileMetadata(a); });
    Bind<int()>("OnlineNews", [this] { return OnlineNews(); });
    Bind<int()>("OnlineTips", [this] { return OnlineTips(); });
    Bind<bool(const char*)>("OnlineCreateAccount", [this](const char* a) { return OnlineCreateAccount(a); });
    Bind<bool(const char*)>("OnlineCreateProfile", [this](const char* a) { return OnlineCreateProfile(a); });
    Bind<bool(const char*, const char*)>("OnlineRenameProfile",
                                         [this](const char* a, const char* b) { return OnlineRenameProfile(a, b); });
    Bind<bool(const char*)>("OnlineChangePassword", [this](const char* a) { return OnlineChangePassword(a); });
    Bind<bool(const char*, const char*, const char*)>(
        "OnlineReportMatch",
        [this](const char* a, const char* b, const char* c) { return OnlineReportMatch(a, b, c); });
    Bind<int(int)>("OnlineLeaderboard", [this](int a) { return OnlineLeaderboard(a); });
    Bind<int()>("OnlineInventory", [this] { return OnlineInventory(); });
    Bind<bool(int)>("OnlineWaitForItem", [this](int a) { return OnlineWaitForItem(a); });
    Bind<const char*(const char*, const char*, int)>(
        "OnlineHostGame", [this](const char* a, const char* b, int c) { return OnlineHostGame(a, b, c); });
    Bind<const char*(int)>("OnlineJoinGame", [this](int a) { return OnlineJoinGame(a); });
    Bind<bool(int)>("OnlineObserveGame", [this](int a) { return OnlineObserveGame(a); });
    Bind<bool()>("OnlinePlatformLogin", [this] { return OnlinePlatformLogin(); });
    Bind<bool(int, int)>("OnlineMoveItem", [this](int a, int b) { return OnlineMoveItem(a, b); });
    Bind<bool(int, int, int)>("OnlineMoveCharges", [this](int a, int b, int c) { return OnlineMoveCharges(a, b, c); });
    Bind<bool(int, int)>("OnlineSellItem", [this](int a, int b) { return OnlineSellItem(a, b); });
    Bind<bool()>("OnlineSaveOfflineItems", [this] { return OnlineSaveOfflineItems(); });
    Bind<int()>("OnlineOfflineItems", [this] { return OnlineOfflineItems(); });
    Bind<int(const char*, int)>("OnlinePlayerRating",
                                [this](const char* a, int b) { return OnlinePlayerRating(a, b); });
    Bind<bool(const char*, const char*, const char*)>(
        "OnlineReportTelemetry",
        [this](const char* a, const char* b, const char* c) { return OnlineReportTelemetry(a, b, c); });
    Bind<const char*(const char*, const char*, int)>(
        "OnlineAdvertise", [this](const char* a, const char* b, int c) { return OnlineAdvertise(a, b, c); });
    Bind<bool(const char*, const char*, const char*, int, int)>(
        "OnlineUpdateAdvertisement", [this](const char* a, const char* b, const char* c, int d, int e) {
            return OnlineUpdateAdvertisement(a, b, c, d, e);
        });
    Bind<bool(const char*, int)>("OnlineSetAdvertisementState",
                                 [this](const char* a, int b) { return OnlineSetAdvertisementState(a, b); });
    Bind<bool(const char*)>("OnlineLeaveAdvertisement", [this](const char* a) { return OnlineLeaveAdvertisement(a); });
    Bind<int(int)>("OnlineListAdvertisements", [this](int a) { return OnlineListAdvertisements(a); });
    Bind<int(int)>("OnlineListObservableAdvertisements",
                   [this](int a) { return OnlineListObservableAdvertisements(a); });
    Bind<bool(int)>("OnlineJoinChannel", [this](int a) { return OnlineJoinChannel(a); });
    Bind<bool(int, const char*)>("OnlineSay", [this](int a, const char* b) { return OnlineSay(a, b); });
    Bind<bool(int)>("OnlineWaitForChannelLine", [this](int a) { return OnlineWaitForChannelLine(a); });
    Bind<bool(const char*, const char*)>("OnlineWhisper",
                                         [this](const char* a, const char* b) { return OnlineWhisper(a, b); });
    Bind<bool(int)>("OnlineWaitForWhisper", [this](int a) { return OnlineWaitForWhisper(a); });
    Bind<bool(const char*, const char*, const char*)>(
        "OnlineSendOfflineMessage",
        [this](const char* a, const char* b, const char* c) { return OnlineSendOfflineMessage(a, b, c); });
    Bind<int(int)>("OnlineReadOfflineMessages", [this](int a) { return OnlineReadOfflineMessages(a); });
    Bind<int(int)>("LanListGames", [this](int a) { return LanListGames(a); });
    Bind<bool(const char*)>("OnlineAddFriend", [this](const char* a) { return OnlineAddFriend(a); });
    Bind<bool(int)>("OnlineAcceptFriend", [this](int a) { return OnlineAcceptFriend(a); });
    Bind<bool(int)>("OnlineSetPresence", [this](int a) { return OnlineSetPresence(a); });
    Bind<bool(int, int)>("OnlineAwaitFriendPresence", [this](int a, int b) { return OnlineAwaitFriendPresence(a, b); });
    Bind<bool(const char*)>("OnlineCreateClan", [this](const char* a) { return OnlineCreateClan(a); });
    Bind<bool(const char*)>("OnlineInviteToClan", [this](const char* a) { return OnlineInviteToClan(a); });
    Bind<bool(int)>("OnlineJoinClan", [this](int a) { return OnlineJoinClan(a); });
    Bind<void()>("Quit", [this] { Quit(); });
    Bind<bool()>("LobbyOpenInternet", [this] { return LobbyOpenInternet(); });
    Bind<bool(int, int)>("LobbyEnterRoom", [this](int a, int b) { return LobbyEnterRoom(a, b); });
    Bind<bool(const char*, int)>("LobbyFindGame", [this](const char* a, int b) { return LobbyFindGame(a, b); });
    Bind<int(const char*, int)>("LobbyPlayerStatistics",
                                [this](const char* a, int b) { return LobbyPlayerStatistics(a, b); });
    Bind<const char*(const char*, const char*, int)>(
        "OnlineHostParty", [this](const char* a, const char* b, int c) { return OnlineHostParty(a, b, c); });
    Bind<const char*(int)>("OnlineJoinParty", [this](int a) { return OnlineJoinParty(a); });
    Bind<int(const char*, int, int)>("OnlinePartySlots",
                                     [this](const char* a, int b, int c) { return OnlinePartySlots(a, b, c); });
    Bind<bool(const char*, const char*, int)>(
        "OnlinePartyRename", [this](const char* a, const char* b, int c) { return OnlinePartyRename(a, b, c); });
    Bind<bool(const char*, int, int)>("OnlinePartyTakeSlot",
                                      [this](const char* a, int b, int c) { return OnlinePartyTakeSlot(a, b, c); });
    Bind<int(const char*, int)>("OnlinePartyReady", [this](const char* a, int b) { return OnlinePartyReady(a, b); });
    Bind<bool(const char*, int)>("OnlinePartyStart", [this](const char* a, int b) { return OnlinePartyStart(a, b); });
    Bind<bool(const char*, const char*, int)>(
        "OnlineInviteToParty", [this](const char* a, const char* b, int c) { return OnlineInviteToParty(a, b, c); });
    Bind<const char*(int)>("OnlineAcceptPartyInvitation", [this](int a) { return OnlineAcceptPartyInvitation(a); });
    Bind<bool(int, int, int)>("OnlineStartAutomatch",
                              [this](int a, int b, int c) { return OnlineStartAutomatch(a, b, c); });
    Bind<const char*(int)>("OnlineAutomatchState", [this](int a) { return OnlineAutomatchState(a); });
    Bind<const char*()>("OnlineAutomatchMap", [this] { return OnlineAutomatchMap(); });
    Bind<int()>("OnlineAutomatchTeam", [this] { return OnlineAutomatchTeam(); });
    Bind<bool(int)>("OnlineStopAutomatch", [this](int a) { return OnlineStopAutomatch(a); });
    return true;
}

// Reads the file itself and passes the bytes to Lua, so that the first byte can be looked at
// before the interpreter sees the chunk. Loading also runs the top level, which defines the
// SCRIPT_ functions that CallScript looks up later.
bool ScriptedFrontEnd2::LoadScript()
{
    std::string text;
    if (!ReadScriptFile(m_scriptPath, text)) {
        dbTracef("SFE -- failed to open script '%s'", m_scriptPath.c_str());
        return false;
    }
    lua_State* state = m_script.GetState();
    // Compiled Lua chunks start with an escape character, which cannot begin Lua source text, so
    // the first byte is enough to tell the two apart. An empty script passes and fails later, when
    // SCRIPT_Before is not found.
    if (!text.empty() && text[0] == LUA_SIGNATURE[0]) {
        // Compiled chunks are not verified by the interpreter.
        dbTracef("SFE -- (script error) %s: precompiled scripts are refused", m_scriptPath.c_str());
        return false;
    }
    const int top = lua_gettop(state);
    // The leading "@" tells Lua that the name is a file name, so error messages read as path and
    // line number.
    const std::string chunkName = "@" + m_scriptPath;
    // Whichever of the two steps fails, exactly one error object is left on top of the stack, so
    // one message path serves both.
    bool ok =
        luaL_loadbuffer(state, text.data(), text.size(), chunkName.c_str()) == 0 && lua_pcall(state, 0, 0, 0) == 0;
    if (!ok) {
        // Null when the script raised something that is neither a string nor a number, for
        // instance error({}).
        const char* message = lua_tostring(state, -1);
        dbTracef("SFE -- (script error) %s", message ? message : "(error object is not a string)");
    }
    // The stack is put back before RethrowPendingFatal, which may leave this function; `message`
    // must not be used after this line, as its string is no longer held by the stack.
    lua_settop(state, top);
    m_script.RethrowPendingFatal();
    if (!ok) return false;
    dbCrashAddCrashFile(m_scriptPath.c_str(), true);
    return true;
}

// Calls a global function of the script with number arguments. With a null `result` the return
// value is ignored; otherwise the function has to return a boolean or a number. False means that
// the function is missing, raised an error, or returned nothing usable, and then *result is
// unchanged.
bool ScriptedFrontEnd2::CallScript(const char* name, const std::vector<double>& args, bool* result)
{
    lua_State* state = m_script.GetState();
    const int top = lua_gettop(state);
    lua_pushstring(state, name);
    // A raw read skips metamethods. A script that puts an error-raising __index on its globals
    // table would otherwise raise that error here, outside lua_pcall.
    lua_rawget(state, LUA_GLOBALSINDEX);
    // Not logged here: whether a missing function matters is for the caller to say. OnGameStart
    // ignores it, while the other phases quit with a code of their own.
    if (!lua_isfunction(state, -1)) {
        lua_settop(state, top);
        return false;
    }
    for (double arg : args) lua_pushnumber(state, arg);
    // lua_pcall takes the function and its arguments off the stack and leaves either the result or
    // one error object. When one result is asked for and the function returns none, Lua supplies
    // nil, which the switch below refuses.
    bool ok = lua_pcall(state, static_cast<int>(args.size()), result != nullptr ? 1 : 0, 0) == 0;
    if (!ok) {
        const char* message = lua_tostring(state, -1);
        dbTracef("SFE -- (script error) %s", message ? message : "(error object is not a string)");
    } else if (result != nullptr) {
        switch (lua_type(state, -1)) {
        case LUA_TBOOLEAN: *result = lua_toboolean(state, -1) != 0; break;
        // Returning 0 counts as false, unlike in Lua's own conditions. Numeric strings are not
        // accepted here, although ScriptBool takes them as arguments.
        case LUA_TNUMBER: *result = lua_tonumber(state, -1) != 0; break;
        default: ok = false; break; // nil (nothing returned) or another type
        }
    }
    lua_settop(state, top);
    m_script.RethrowPendingFatal();
    return ok;
}

// ---- the phases ---------------------------------------------------------------

bool ScriptedFrontEnd2::OnBefore()
{
    // Set before the script runs, as the set-up functions check it. A joining client stays in this
    // phase after SCRIPT_Before has returned, until a game update from the lobby leads to
    // OnConnect.
    m_phase = kBefore;
    GameInfo* info = AppInfo();
    if (info != nullptr) {
        // What the previous game left has to go before the script runs: the SetGame functions
        // refuse a game info whose type is not None.
        info->Clear();
        info->SetDefaultOptions();
        info->SetDefaultWinConditions();
        // The script starts from an empty list of win conditions and builds its own with
        // AddWinCondition.
        info->SetWinConditions({});
    }
    const uint32_t quits = m_quitRequests;
    bool result = false;
    // Events and the join result of an earlier game must not be taken for answers to this one.
    m_heldEvents.clear();
    m_joinHostResult = kNoJoinResult;
    m_quitAsked = false;
    // Lobby waits inside SCRIPT_Before keep the lobby thinking, and its events arrive in the
    // middle of that call. While this is set, OnLobbyEvent holds back the events that would start
    // another script phase.
    m_beforeRunning = true;
    const bool called = CallScript("SCRIPT_Before", {}, &result);
    m_beforeRunning = false;
    // Lobby events held meanwhile count only for a game that was set up.
    std::vector<HeldLobbyEvent> held = std::move(m_heldEvents);
    m_heldEvents.clear();
    if (m_quitRequests != quits) return false; // a quit stored during the call stands
    // Reached for a missing function, a script error or a result that is neither boolean nor
    // number. A quit stored during the call was handled above, so its more exact code is not
    // replaced by this one.
    if (!called) {
        dbTracef("SFE -- 'SCRIPT_Before' failure (%s)", m_scriptPath.c_str());
        RequestQuit(kQuitBeforeFailed);
        return false;
    }
    // The script ran without error and declined to set up a game by returning false or 0; that has
    // its own code.
    if (!result) {
        RequestQuit(kQuitBeforeFalse);
        return false;
    }
    if (m_quitAsked) {
        // The front end stays until the next Update quits with 0.
        dbTracef("SFE -- the script quits (%s)", m_scriptPath.c_str());
        RequestQuit(0);
        return true;
    }
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    // Checked after the script and not before it, because SCRIPT_Before may choose the profile
    // itself with SetPlayerProfile.
    if (profiles == nullptr || !profiles->HasCurrentProfile()) {
        dbTracef("SFE -- started with no valid player profile");
        RequestQuit(kQuitNoProfile);
        return false;
    }
    // A joining client: the lobby's events drive the rest. (A join that
    // succeeded in SCRIPT_Before counts even before the match reports it.)
    if ((IsOnline() || m_joinHostResult == 0) && !IsMatchHost()) {
        // Put back into the member, where HandleHeldLobbyEvents takes them from. A held game
        // update runs OnConnect now; without one the client waits for it in Update.
        m_heldEvents = std::move(held);
        HandleHeldLobbyEvents();
        return m_quitRequests == quits;
    }
    // What remains is a local game or a host. It needs a game type and a scenario that is not
    // empty; a playback is accepted without the scenario test.
    if (info != nullptr && info->GetGameType() != GameType::None &&
        (IsPlayingBack() || !info->GetScenarioInfo().IsSame(ScenarioInfo::Empty()))) {
        const bool connected = OnConnect();
        if (connected) {
            // Replayed after OnConnect, so m_phase is kConnect or later and a held game update
            // does not run SCRIPT_Connect a second time. Held player updates reach
            // SCRIPT_NetUpdate here.
            m_heldEvents = std::move(held);
            HandleHeldLobbyEvents();
        }
        // OnConnect can return true although OnGameStart, or one of the held events, stored a
        // quit, so the counter has to be compared as well.
        return connected && m_quitRequests == quits;
    }
    dbTracef("SFE -- 'SCRIPT_Before' failed to properly setup game (%s)", m_scriptPath.c_str());
    RequestQuit(kQuitNoGameSetUp);
    return false;
}

bool ScriptedFrontEnd2::OnConnect()
{
    // From here on the set-up functions are refused and the player slot functions are accepted.
    m_phase = kConnect;
    const bool playingBack = IsPlayingBack();
    if (!playingBack) {
        const uint32_t quits = m_quitRequests;
        const bool called = CallScript("SCRIPT_Connect", {}, nullptr);
        if (m_quitRequests != quits) return false;
        if (!called) {
            dbTracef("SFE -- 'SCRIPT_Connect' failure (%s)", m_scriptPath.c_str());
            RequestQuit(kQuitConnectFailed);
            return false;
        }
    }
    // A host's game starts when its script calls StartMultiplayer, and a client's when the host
    // starts it; on both machines LOE_GameStart leads to OnNetworkGameStart.
    if (IsOnline()) return true; // the network game waits for the lobby
    GameInfo* info = AppInfo();
    uint32_t reason = 0;
    // First of two checks: this one passes false because teams are not assigned yet, the one after
    // AssignTeams passes true. In both, the call has to succeed and the reason has to stay 0.
    if (info == nullptr || !info->CheckCanStart(false, reason) || reason != 0 || !info->IsValidForMod()) {
        dbTracef("SFE -- game not setup correctly after call to 'SCRIPT_Connect'");
        RequestQuit(kQuitGameNotSetUp);
        return false;
    }
    // A replay keeps the teams and names it was recorded with; assigning them anew could make the
    // game differ from the recording.
    if (!playingBack) {
        info->AssignTeams();
        info->NameComputerPlayers();
    }
    // A code of its own separates a faulty team layout from a game that was incomplete before the
    // teams were assigned.
    if (!info->CheckCanStart(true, reason) || reason != 0) {
        dbTracef("SFE -- teams not setup correctly after call to 'SCRIPT_Connect'");
        RequestQuit(kQuitTeamsNotSetUp);
        return false;
    }
    OnGameStart();
    return true;
}

void ScriptedFrontEnd2::OnGameStart()
{
    const uint32_t quits = m_quitRequests;
    // The result is ignored on purpose of the interface: SCRIPT_GameStart is optional, and an
    // error in it is logged by CallScript without stopping the game. A quit it requests is
    // respected.
    CallScript("SCRIPT_GameStart", {}, nullptr);
    if (m_quitRequests != quits) return;
    GameInfo* info = AppInfo();
    uint32_t reason = 0;
    // Checked again although OnConnect or OnNetworkGameStart has just done so, because
    // SCRIPT_GameStart ran in between and may have changed the player slots.
    if (info == nullptr || !info->CheckCanStart(true, reason) || reason != 0 || !info->IsValidForMod()) {
        dbTracef("SFE -- Invalid gameinfo");
        RequestQuit(kQuitInvalidGameInfo);
        return;
    }
    // OnQuitDuringGame goes by this value to know that a quit cuts a game short.
    m_phase = kStarted;
    if (ApplicationServices* app = TheApp()) app->RequestGameStart();
}

// Tells the script that a player slot changed. A host's script typically looks at the slots here
// and may call StartMultiplayer, since the phase is still kConnect. Returning false ends the run
// with kQuitNetUpdateFalse.
void ScriptedFrontEnd2::OnNetUpdate(int32_t slot)
{
    dbTracef("SFE -- calling SCRIPT_NetUpdate");
    const uint32_t quits = m_quitRequests;
    bool result = false;
    // The cast is needed: an int32_t variable does not convert to double inside a braced list
    // without one. The second argument the script receives is a constant 0.
    const bool called = CallScript("SCRIPT_NetUpdate", {static_cast<double>(slot), 0.0}, &result);
    if (m_quitRequests != quits) return;
    if (!called) {
        dbTracef("SFE -- 'SCRIPT_NetUpdate' failure (%s)", m_scriptPath.c_str());
        RequestQuit(kQuitNetUpdateFailed);
    } else if (!result) {
        RequestQuit(kQuitNetUpdateFalse);
    }
}

// Runs when the lobby reports that the network game starts. The info is checked before the script
// hears of it, and with a different code than in OnGameStart, so the exit code shows whether the
// lobby's state or SCRIPT_GameStart made it invalid.
void ScriptedFrontEnd2::OnNetworkGameStart()
{
    GameInfo* info = AppInfo();
    uint32_t reason = 0;
    if (info == nullptr || !info->CheckCanStart(true, reason) || reason != 0 || !info->IsValidForMod()) {
        dbTracef("SFE -- failure to start multiplayer game");
        RequestQuit(kQuitNetworkStartFailed);
        return;
    }
    OnGameStart();
}

bool ScriptedFrontEnd2::OnAfter()
{
    m_phase = kAfter;
    if (Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance()) {
        Corvex::MatchInterface& match = manager->GetMatchInterface();
        // The finished game's match is left before SCRIPT_After runs, so that neither that
        // function nor the next SCRIPT_Before works with the old connection.
        if (match.IsConnected()) match.Disconnect(kLeaveMatchReason, "ScriptedFrontEnd2::OnAfter");
    }
    ApplicationServices* app = TheApp();
    GameEndState* end = app != nullptr ? app->GetAppGameEndState() : nullptr;
    // SCRIPT_After is not called for a game that never ran, and the ending is not reported; the
    // run ends with kQuitInvalidGameInfo.
    if (end != nullptr && end->reason == kEndCodeStartFailed) {
        // The game never ran: nobody would see why at a menu.
        dbTracef("SFE -- the game failed to start (%s)", m_scriptPath.c_str());
        RequestQuit(kQuitInvalidGameInfo);
        return false;
    }
    // Comes before SCRIPT_After, so the recording is kept and m_recordName is emptied before the
    // script can go on to another game.
    if (end != nullptr) ReportGameEnding(*end);
    const uint32_t quits = m_quitRequests;
    bool result = false;
    const bool called = CallScript("SCRIPT_After", {}, &result);
    if (m_quitRequests != quits) return false;
    if (!called) {
        dbTracef("SFE -- 'SCRIPT_After' failure (%s)", m_scriptPath.c_str());
        RequestQuit(kQuitAfterFailed);
        return false;
    }
    // The next game is just noted here and begun by the following Update, so SCRIPT_Before does
    // not run inside this Begin.
    if (result) {
        m_runBeforePending = true;
    } else {
        // The run ends: its code says whether every game went as asked.
        RequestQuit(m_runFailure);
    }
    return true;
}

// Remembers a failure without stopping the run, so later games still take place. Zero stands for
// "no failure so far". Example: a game that notes -21 followed by one that notes -23 leaves -21,
// which OnAfter quits with when the script is done.
void ScriptedFrontEnd2::NoteRunFailure(int32_t code)
{
    // The first failure is the one that tells what went wrong.
    if (m_runFailure == 0) m_runFailure = code;
}

void ScriptedFrontEnd2::ReportGameEnding(const GameEndState& end)
{
    // A replay ends where its recording ends, without a result of its own.
    GameInfo* info = AppInfo();
    // A game still "in progress" at its end is normally a failure. With a playback file set it
    // means that the recording ran out, which is how a replay is expected to finish.
    const bool replayEnded = end.reason == GameEnd_InProgress && info != nullptr && !info->GetPlaybackFile().empty();
    const GameEnding ending = replayEnded ? GameEnding{nullptr, kExitGamePlayedToItsEnd} : DescribeGameEnd(end);
    // A null `what` means that the game ended as the script asked; otherwise it names what went
    // wrong and exitCode is the code to note.
    if (ending.what != nullptr) {
        dbTracef("SFE -- the game did not end as asked: %s (%s)", ending.what, m_scriptPath.c_str());
        NoteRunFailure(ending.exitCode);
    }
    if (m_recordName.empty()) return;
    // Copied and cleared, so a Record request covers one game; the next game is recorded under a
    // name only if the script asks again.
    const std::string name = m_recordName;
    m_recordName.clear();
    if (!end.IsRecordingAvailable()) {
        // The messages tell two cases apart: a game that ended properly but whose recording could
        // not be written, and a game or replay that gave no recording to keep. Both note the same
        // code, and an ending noted above takes precedence over it.
        if (ending.what == nullptr && !replayEnded) {
            dbTracef("SFE -- the recording '%s' could not be written (%s)", name.c_str(), m_scriptPath.c_str());
        } else {
            dbTracef("SFE -- the game was not recorded as '%s' (%s)", name.c_str(), m_scriptPath.c_str());
        }
        NoteRunFailure(kQuitNotRecorded);
        return;
    }
    ApplicationServices* app = TheApp();
    const std::u16string title = Wide(name.c_str(), kMaxTitle);
    char kept[FilePath::kMaxPath] = {};
    // The recorder's last recording is saved under the asked title. `kept` is passed for the path
    // and not used afterwards.
    if (app == nullptr || !app->SaveLastRecording(title.c_str(), nullptr, kept)) {
        dbTracef("SFE -- could not keep the recording of '%s'", name.c_str());
        NoteRunFailure(kQuitNotRecorded);
    }
}

// Works out the exit code when the process quits while a game runs. A code given by the caller
// wins; a plain 0 is replaced by the first failure of the run. Examples: 0 with a noted -21 gives
// -21, and 3 with a noted -21 gives 3.
int32_t ScriptedFrontEnd2::OnQuitDuringGame(int32_t code)
{
    // Outside a started game there is nothing that could be cut short, so the code passes through
    // unchanged.
    if (m_phase != kStarted) return code;
    // The script asked for the game to be played to its end: a quit before
    // that end is no success.
    ApplicationServices* app = TheApp();
    const GameEndState* end = app != nullptr ? app->GetAppGameEndState() : nullptr;
    // Without an end state the game is taken to be still running, so the quit counts as one before
    // its end.
    const int32_t reason = end != nullptr ? end->reason : GameEnd_InProgress;
    const GameEnding ending = end != nullptr ? DescribeGameEnd(*end) : DescribeGameEnd(reason);
    if (reason == GameEnd_InProgress && ending.what != nullptr) {
        dbTracef("SFE -- the game was quit before its end (%s)", m_scriptPath.c_str());
    } else if (ending.what != nullptr) {
        dbTracef("SFE -- the game did not end as asked: %s (%s)", ending.what, m_scriptPath.c_str());
    }
    if (ending.what != nullptr) NoteRunFailure(ending.exitCode);
    return code != 0 ? code : m_runFailure;
}

// ---- the lobby ----------------------------------------------------------------

void ScriptedFrontEnd2::HandleHeldLobbyEvents()
{
    const uint32_t quits = m_quitRequests;
    // Worked on as a local list, because the handlers run script code and could change the member
    // while the loop is reading it.
    std::vector<HeldLobbyEvent> held = std::move(m_heldEvents);
    m_heldEvents.clear();
    for (const HeldLobbyEvent& event : held) {
        // A quit stored by one event makes the rest meaningless, and running further phases could
        // replace its code.
        if (m_quitRequests != quits) return;
        switch (event.kind) {
        case HeldLobbyEvent::kGameUpdate:
            // Just a joining client is still in kBefore here. A host has been through OnConnect
            // already, and SCRIPT_Connect must not run twice for one game.
            if (m_phase == kBefore) OnConnect();
            break;
        case HeldLobbyEvent::kPlayerUpdate: OnNetUpdate(event.slot); break;
        case HeldLobbyEvent::kGameStart: OnNetworkGameStart(); break;
        }
    }
}

// Receives what the lobby reports, either while a wait inside SCRIPT_Before keeps the lobby
// thinking or later between frames. Results are left in members that the waits look at, and
// failures store a quit; nothing is returned to the lobby.
void ScriptedFrontEnd2::OnLobbyEvent(const LobbyOutputEvent& event)
{
    if (m_beforeRunning) {
        // SCRIPT_Before is still running (a lobby wait inside it): what
        // would run the script's other phases waits until it returned.
        switch (event.GetCode()) {
        case LOE_GameUpdate:
            // A game update with another state is dropped, both here and in the second switch;
            // state 0 alone leads to OnConnect.
            if (static_cast<const LobbyOutputEvent_GameUpdate&>(event).state == 0) {
                m_heldEvents.push_back({HeldLobbyEvent::kGameUpdate, 0});
            }
            return;
        case LOE_GamePlayerUpdate:
            m_heldEvents.push_back(
                {HeldLobbyEvent::kPlayerUpdate, static_cast<const LobbyOutputEvent_GamePlayerUpdate&>(event).slot});
            return;
        case LOE_GameStart: m_heldEvents.push_back({HeldLobbyEvent::kGameStart, 0}); return;
        // The other events are handled even while SCRIPT_Before runs. They have to be, since the
        // waits inside it depend on m_lobbyConnected, m_foundGames and m_joinHostResult being set
        // below.
        default: break;
        }
    }
    switch (event.GetCode()) {
    case LOE_LobbySystemConnectionResult: {
        const int32_t result = static_cast<const LobbyOutputEvent_LobbySystemConnectionResult&>(event).result;
        // 0 means connected, 1 and 2 mean that the lobby system is not available. Another value
        // changes nothing, and the wait in OpenLobby goes on until it expires.
        if (result == 0) {
            m_lobbyConnected = true;
        } else if (result == 1 || result == 2) {
            dbTracef("SFE -- quitting because the lobby system is not available");
            RequestQuit(kQuitLobby);
        }
        break;
    }
    case LOE_RoomGameAdded:
    case LOE_RoomGameUpdated: {
        const LobbyGameDescription* game = static_cast<const LobbyOutputEvent_RoomGame&>(event).game;
        if (game == nullptr) break;
        // A copy is kept, as the event's description need not outlive the event. Each copy has its
        // own allocation, so a pointer returned by FindSession stays valid when the vector grows.
        // The loop below then refreshes each entry with this id; an update for an id that is not
        // listed adds nothing.
        if (event.GetCode() == LOE_RoomGameAdded) m_foundGames.push_back(std::make_unique<LobbyGameDescription>(*game));
        const uint64_t id = game->GetId();
        for (auto& entry : m_foundGames) {
            if (entry->GetId() == id) *entry = *game;
        }
        break;
    }
    case LOE_RoomGameRemoved: {
        const uint64_t id = static_cast<const LobbyOutputEvent_RoomGameRemoved&>(event).gameId;
        // This deletes the description, so a pointer obtained from FindSession must not be used
        // after the lobby has been given another chance to report a removal.
        std::erase_if(m_foundGames, [id](const std::unique_ptr<LobbyGameDescription>& g) { return g->GetId() == id; });
        break;
    }
    case LOE_JoinHostResult: {
        const auto& join = static_cast<const LobbyOutputEvent_JoinHostResult&>(event);
        // Stored for success and failure alike: WaitForJoin and WaitForHost wait for it to differ
        // from kNoJoinResult, and OnBefore takes 0 as proof that this machine has joined.
        m_joinHostResult = join.result;
        if (join.result != 0) {
            dbTracef("SFE -- quitting failed to connect");
            RequestQuit(kQuitLobby);
        } else {
            const std::string name = Localizer::LocString2String(LocString(join.gameName ? join.gameName : u""));
            dbTracef("SFE -- Connected to session '%s'", name.c_str());
        }
        break;
    }
    case LOE_GamePlayerUpdate: OnNetUpdate(static_cast<const LobbyOutputEvent_GamePlayerUpdate&>(event).slot); break;
    case LOE_GamePlayerDestroyed: {
        const auto& gone = static_cast<const LobbyOutputEvent_GamePlayerDestroyed&>(event);
        // The host is tested first, so losing a player who is both host and local is reported as
        // the loss of the host. The removal of any other player does not end the run.
        if (gone.host) {
            dbTracef("SFE -- quitting because the host was destroyed");
            RequestQuit(kQuitLobby);
        } else if (gone.local) {
            dbTracef("SFE -- quitting because the local player was destroyed");
            RequestQuit(kQuitLobby);
        }
        break;
    }
    case LOE_GameUpdate:
        // The result of OnConnect is not needed, because a failure has stored its quit.
        if (static_cast<const LobbyOutputEvent_GameUpdate&>(event).state == 0) OnConnect();
        break;
    case LOE_GameStart: OnNetworkGameStart(); break;
    default: break;
    }
}

// Creates the lobby of the given kind, registers with it and waits until it reports its system as
// connected. When it returns false a quit has been stored, so callers simply return and raise no
// script error.
bool ScriptedFrontEnd2::OpenLobby(int32_t kind)
{
    const uint32_t quits = m_quitRequests;
    if (ApplicationServices* app = TheApp()) app->CreateLobby(kind);
    Lobby* lobby = AppLobby();
    if (lobby == nullptr) {
        dbTracef("SFE -- quitting because the lobby system is not available");
        RequestQuit(kQuitLobby);
        return false;
    }
    // Registered before the first think, because a lobby may report its connection within that
    // very call.
    lobby->AddListener(this);
    m_registered = true;
    // The wait is bounded, and it gives up at once when a quit was stored
    // meanwhile (the lobby reported its system unavailable). A lobby whose
    // system is there from the start says so on its first think.
    LobbyWait wait(kLobbyConnectPasses);
    while (!m_lobbyConnected) {
        if (m_quitRequests != quits) return false;
        if (lobby != nullptr) {
            LobbyInputEvent_Think think;
            lobby->HandleInputEvent(think);
        }
        // Looked at again after the think, so a lobby that answers at once costs no waiting pass.
        if (m_lobbyConnected || m_quitRequests != quits) break;
        if (wait.Expired()) {
            dbTracef("SFE -- quitting because the lobby system is not available");
            RequestQuit(kQuitLobby);
            return false;
        }
        wait.Pass();
        // Fetched again after each pass, and tested for null at the top of the loop, because the
        // lobby may have changed while this code waited.
        lobby = AppLobby();
    }
    return m_quitRequests == quits;
}

// Looks for a game whose name equals `session`. The description returned belongs to m_foundGames
// and is good until that game is removed or the list is cleared. Null means either that the time
// ran out or that a quit was stored; the caller tells them apart by m_quitRequests.
const LobbyGameDescription* ScriptedFrontEnd2::FindSession(int32_t kind, const char* session, int32_t seconds)
{
    const uint32_t quits = m_quitRequests;
    if (!OpenLobby(kind)) return nullptr;
    const LobbyInputEvent_Initialise initialise(u"join", u"", u"", 0);
    HandToLobby(initialise);
    const std::u16string wanted = Wide(session, kMaxTitle);
    dbTracef("SFE -- Looking for session '%s'", session);
    HandToLobby(LobbyInputEvent_ListGames(false));
    m_foundGames.clear();
    // Ten passes of 100 ms to a second: 3 seconds give 30 passes. A negative time gives none, and
    // 64 bits keep a very large one from overflowing.
    const int64_t passes = static_cast<int64_t>(std::max(seconds, 0)) * 10;
    for (int64_t pass = 0; pass < passes; ++pass) {
        if (m_quitRequests != quits) return nullptr;
        Plat::Window::Sleep(kWaitPassMs);
        // The order matters: first the online client hands out what has arrived, then the lobby
        // thinks and reports games, and after that the list is searched.
        DispatchOnlineEvents();
        HandToLobby(LobbyInputEvent_Think());
        for (const auto& game : m_foundGames) {
            // A game of the right name that shows no places is passed over; a later
            // LOE_RoomGameUpdated can still fill its entry in.
            if (Localizer::CompareEqual(game->GetGameName(), wanted) && game->GetMaxPlaces() != 0) {
                dbTracef("SFE -- Found session '%s'", session);
                return game.get();
            }
        }
    }
    return nullptr;
}

// Waits for the answer to a join request. The caller has to set m_joinHostResult to kNoJoinResult
// before sending the request, not after it, or an answer given during that call would be lost.
// False means that a quit has been stored.
bool ScriptedFrontEnd2::WaitForJoin(const std::string& address)
{
    const uint32_t quits = m_quitRequests;
    LobbyWait wait(kJoinWaitPasses);
    while (m_joinHostResult == kNoJoinResult) {
        if (m_quitRequests != quits) break;
        DispatchOnlineEvents();
        HandToLobby(LobbyInputEvent_Think());
        // Checked between the think and the pass, so an answer that came with this round ends the
        // loop without a further wait.
        if (m_quitRequests != quits || m_joinHostResult != kNoJoinResult) break;
        if (wait.Expired()) {
            dbTracef("SFE -- quitting failed to connect");
            RequestQuit(kQuitLobby);
            break;
        }
        wait.Pass();
    }
    if (m_joinHostResult == 0) return m_quitRequests == quits;
    // A failed result has quit already (OnLobbyEvent); say where.
    dbTracef("SFE -- no game could be joined at '%s'", address.c_str());
    return false;
}

bool ScriptedFrontEnd2::WaitForHost()
{
    const uint32_t quits = m_quitRequests;
    // The host role comes with the host request; the game is hosted once
    // the lobby reported its result (the local peer then has its id).
    LobbyWait wait(kHostWaitPasses);
    // Both conditions are needed: the host role alone does not show that the request has been
    // answered. `looked` is false in the first round, so the state is examined once before any
    // time is spent.
    for (bool looked = false; !IsMatchHost() || m_joinHostResult == kNoJoinResult; looked = true) {
        // A refused request has quit already, perhaps before the wait began.
        if (m_quitRequests != quits || (m_joinHostResult != kNoJoinResult && m_joinHostResult != 0)) return false;
        if (looked) {
            if (wait.Expired()) {
                dbTracef("SFE -- quitting failed to connect");
                RequestQuit(kQuitLobby);
                return false;
            }
            wait.Pass();
        }
        DispatchOnlineEvents();
        HandToLobby(LobbyInputEvent_Think());
    }
    // A result other than 0 has stored a quit in OnLobbyEvent; so has any other reason for the
    // counter to have moved.
    return m_joinHostResult == 0 && m_quitRequests == quits;
}

// ---- checks shared by the script API ------------------------------------------

void ScriptedFrontEnd2::RequireBefore() const
{
    // Setting a game up is open while m_phase is kBefore. The error is raised in the script and,
    // unless the script catches it, makes SCRIPT_Before fail.
    if (m_phase != kBefore) ScriptError("function can only be called in 'SCRIPT_Before'");
}

void ScriptedFrontEnd2::RejectBefore() const
{
    // The slots and settings of the game are not settled before SCRIPT_Before is over, so reading
    // or changing players there is refused.
    if (m_phase == kBefore) ScriptError("function can't be called in 'SCRIPT_Before'");
}

// Raises a script error for a slot outside the game; with 4 players the slots are 0 to 3. A
// missing game info fails here too, so code after this call may dereference AppInfo(). The sign is
// tested before the cast, which would turn -1 into a huge number.
void ScriptedFrontEnd2::CheckSlot(int slot) const
{
    GameInfo* info = AppInfo();
    if (info == nullptr || slot < 0 || static_cast<uint32_t>(slot) >= info->GetPlayerCount()) {
        ScriptError("invalid player index (%d)", slot);
    }
}

// Raises an error for the wrong phase or slot and returns false where the slot exists but is not
// this machine's to change. Offline, each occupied slot may be changed. Online the slot's peerKey
// has to be the local one, which also holds for computer players added by this host.
bool ScriptedFrontEnd2::CanChangePlayer(int32_t slot, bool excludeObservers) const
{
    RejectBefore();
    if (m_phase == kAfter) ScriptError("function can't be called in 'SCRIPT_After'");
    CheckSlot(slot);
    const GameInfoPlayer& player = AppInfo()->GetPlayerConst(static_cast<uint32_t>(slot));
    if (IsMissing(player.type)) return false;
    if (excludeObservers && player.type == PlayerType::Observer) return false;
    if (!IsOnline()) return true;
    return player.peerKey == LocalPeerId();
}

// Announces a changed slot to the other machines. Setters call it last, so that the lobby reads
// the finished state; offline there is nobody to tell.
void ScriptedFrontEnd2::PlayerUpdate(int slot)
{
    if (IsOnline()) HandToLobby(LobbyInputEvent_PlayerUpdate(slot));
}

// Returns the first scenario whose file name equals `name`, as a pointer into the list passed in.
// Both names are converted and cut alike before they are compared.
const ScenarioInfo* ScriptedFrontEnd2::FindScenario(const std::vector<ScenarioInfo>& list, const char* name) const
{
    const std::u16string wanted = Wide(name, kMaxTitle);
    for (const ScenarioInfo& scenario : list) {
        if (Localizer::CompareEqual(Wide(scenario.GetFileName(), kMaxTitle), wanted)) return &scenario;
    }
    return nullptr;
}

// Packs a four-character option name into a number, the first character in the highest byte.
// Example: "ABCD" gives 0x41424344. Other lengths raise a script error. The cast to unsigned char
// keeps characters above 127 from spreading their sign into the bytes already packed.
int32_t ScriptedFrontEnd2::OptionId(const char* option) const
{
    if (option == nullptr || std::strlen(option) != 4) ScriptError("Invalid game option (%s)", option ? option : "");
    uint32_t id = 0;
    for (int i = 0; i < 4; ++i) id = (id << 8) | static_cast<unsigned char>(option[i]);
    return static_cast<int32_t>(id);
}

// ---- profiles and configuration -------------------------------------------------

void ScriptedFrontEnd2::SetPlayerProfile(const char* name)
{
    RequireBefore();
    const std::u16string wanted = Wide(name, kMaxTitle);
    if (PlayerProfileMan* profiles = GetPlayerProfileMan()) {
        // The first profile with an equal name becomes current. If none matches, the loop falls
        // through to the error and the current profile stays as it was.
        for (uint32_t i = 0; i < profiles->GetProfileCount(); ++i) {
            const ProfileEntry& entry = profiles->GetProfileEntry(i);
            if (Localizer::CompareEqual(entry.name, wanted)) {
                profiles->SetCurrentProfile(&entry);
                return;
            }
        }
    }
    ScriptError("requested profile doesn't exists '%s'", name);
}

// The text lives in m_profileBuffer and is overwritten by the next call. Without a current profile
// the answer is an empty text and not an error, unlike in SetProfileOption.
const char* ScriptedFrontEnd2::GetPlayerProfile()
{
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    if (profiles == nullptr || !profiles->HasCurrentProfile()) return "";
    return Narrow(profiles->GetCurrentProfile()->GetName(), m_profileBuffer);
}

void ScriptedFrontEnd2::SetConfigLocalInt(const char* key, int value)
{
    RequireBefore();
    ConfigFile* ini = AppConfig::GetLocalIni();
    if (ini == nullptr) ScriptError("could not retrieve local config file");
    ini->SetInt(key, value);
}

void ScriptedFrontEnd2::SetProfileOption(const char* table, const char* key, int value)
{
    RequireBefore();
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    if (profiles == nullptr || !profiles->HasCurrentProfile()) {
        ScriptError("could not retrieve player profile, must set it first");
    }
    LuaConfig& config = profiles->GetCurrentProfile()->GetConfig();
    // PushTable and PopTable have to stay paired: a table left open would make the next user of
    // the profile's config work inside it.
    config.PushTable(table);
    config.SetNumber(key, value);
    config.PopTable();
}

// ---- scenarios and campaigns ------------------------------------------------------

int ScriptedFrontEnd2::GetMPScenarioCount()
{
    return static_cast<int>(m_mpScenarios.size());
}

const char* ScriptedFrontEnd2::GetMPScenarioName(int index)
{
    // Indices start at 0, unlike Lua tables: with 3 scenarios a script loops from 0 to 2.
    if (index < 0 || static_cast<size_t>(index) >= m_mpScenarios.size())
        ScriptError("invalid scenario index (%d)", index);
    return m_mpScenarios[static_cast<size_t>(index)].GetFileName();
}

int ScriptedFrontEnd2::GetCampaignScenarioCount(const char* campaign)
{
    CampaignList* list = GetCampaignList();
    const Campaign* found = list != nullptr ? list->FindByName(campaign) : nullptr;
    // An unavailable campaign list and an unknown name give the same error; the error also keeps
    // the code below from using a null pointer.
    if (found == nullptr) ScriptError("unknown campaign (%s)", campaign);
    return static_cast<int>(found->GetMissionCount());
}

const char* ScriptedFrontEnd2::GetCampaignScenarioName(const char* campaign, int index)
{
    CampaignList* list = GetCampaignList();
    const Campaign* found = list != nullptr ? list->FindByName(campaign) : nullptr;
    if (found == nullptr) ScriptError("unknown campaign (%s)", campaign);
    // One comparison covers both ends: the cast turns -1 into 4294967295, which is beyond any real
    // mission count.
    if (static_cast<uint32_t>(index) >= found->GetMissionCount()) {
        ScriptError("scenario index '%d' out of bound for campaign '%s'", index, campaign);
    }
    return found->GetMission(static_cast<uint32_t>(index)).scenarioFile;
}

void ScriptedFrontEnd2::CreateSetCampaignState(const char* state, const char* campaign)
{
    RequireBefore();
    const std::u16string name = Wide(state, kTextBufferSize - 1);
    CampaignState* states = GetCampaignState();
    // An existing state of this name is selected again, and `campaign` then plays no part except
    // in the error text. Just a name that is not found creates a state.
    int32_t index = states != nullptr ? states->FindStateByName(name.c_str()) : -1;
    if (index == -1 && states != nullptr) index = states->CreateState(name.c_str(), campaign);
    // Also catches the missing campaign state manager, for which index is -1, so the call below
    // does not meet a null pointer.
    if (index == -1) ScriptError("could not create or set campaign state '%s' for campaign '%s'", state, campaign);
    states->SelectState(index);
}

void ScriptedFrontEnd2::SetGameMission(unsigned long mission)
{
    RequireBefore();
    CampaignState* states = GetCampaignState();
    ScenarioInfo scenario;
    const bool jumped = states != nullptr && states->JumpToMission(static_cast<uint32_t>(mission), scenario);
    if (!jumped) ScriptError("could not jump to missionnum (%lu)", mission);
    ScriptError("campaign not hooked up");
}

// ---- setting the game up ------------------------------------------------------------

void ScriptedFrontEnd2::SetGameSkirmishMP(const char* scenarioName)
{
    RequireBefore();
    const ScenarioInfo* scenario = FindScenario(m_mpScenarios, scenarioName);
    if (scenario == nullptr) ScriptError("invalid MP scenario (%s)", scenarioName);
    GameInfo* info = AppInfo();
    // Tested before anything is written. It makes a second SetGame call within one SCRIPT_Before
    // an error instead of a mixture of two games.
    if (info == nullptr || info->GetGameType() != GameType::None) ScriptError("game has already been setup");
    info->SetGameType(GameType::Skirmish);
    info->CopyScenarioInfo(*scenario);
    info->SetPlayerCount(scenario->GetMaxPlayers());
    std::u16string name = scenario->GetName();
    if (name.size() > kGameNameChars) name.resize(kGameNameChars);
    info->SetGameName(name.c_str());
    // A time-based seed, so runs differ. A script that wants a repeatable game has to call
    // SetRandomSeed after this function, as an earlier value is overwritten here.
    info->SetRandomSeed(static_cast<uint32_t>(Plat::Time::GetCycle()));
    if (info->GetPlayerCount() < 2) ScriptError("failure to load scenario (%s)", scenarioName);
    // Slot 0 becomes the local player, with no race chosen and peer key 0, since no network peer
    // stands behind it. The script can change it from SCRIPT_Connect on with the SetPlayer
    // functions.
    info->ResetPlayer(0, PlayerType::Human);
    GameInfoPlayer& local = info->GetPlayer(0);
    local.name = u"Local Human";
    local.peerKey = 0;
    local.team = 0;
    local.race.clear();
}

void ScriptedFrontEnd2::SetGameSinglePlayer(const char* scenarioName)
{
    RequireBefore();
    const ScenarioInfo* scenario = FindScenario(m_spScenarios, scenarioName);
    if (scenario == nullptr) ScriptError("invalid SP scenario (%s)", scenarioName);
    GameInfo* info = AppInfo();
    if (info == nullptr || info->GetGameType() != GameType::None) ScriptError("game has already been setup");
    info->SetupSinglePlayerMission(*scenario, false, 0);
}

void ScriptedFrontEnd2::SetGameLoadMP(const char* savedGame)
{
    RequireBefore();
    const ScenarioInfo saved = GetWorldManager().BuildScenarioInfo(savedGame, kSavedGameFolder);
    // A result equal to the empty scenario info is treated as "no such saved game"; the name is
    // looked for under kSavedGameFolder.
    if (saved.IsSame(ScenarioInfo::Empty())) ScriptError("invalid savegame (%s)", savedGame);
    GameInfo* info = AppInfo();
    if (info == nullptr || info->GetGameType() != GameType::None) ScriptError("game has already been setup");
    info->Clear();
    // Anything other than 0 is a failure. The info has been cleared by then, so the error leaves
    // no game set up by this call.
    if (TheApp()->LoadSavedGameInfo(saved, *info) != 0) ScriptError("failed to load savegame");
}

// Sets up the replay of a recorded game by its title. Damaged recordings store a quit before the
// script error is raised: OnBefore looks at stored quits first, so the run ends with
// kQuitRecordingDamaged and not with the general kQuitBeforeFailed.
void ScriptedFrontEnd2::SetGamePlayback(const char* title)
{
    RequireBefore();
    GameInfo* info = AppInfo();
    if (info == nullptr || info->GetGameType() != GameType::None) ScriptError("game has already been setup");
    const std::u16string wanted = Wide(title, kMaxTitle);
    std::vector<RecordedGameEntry> recordings;
    std::vector<std::string> unreadable;
    ListRecordedGames(recordings, &unreadable);
    // Several recordings may share a title (every run of one script keeps
    // its own): the latest one is meant.
    SortRecordedGames(recordings);
    // The title has to match exactly. The list was sorted just before, so the first hit is the one
    // wanted among equal titles.
    const auto found = std::find_if(recordings.begin(), recordings.end(),
                                    [&wanted](const RecordedGameEntry& entry) { return entry.gameName == wanted; });
    if (found == recordings.end()) {
        // A recording whose head is damaged shows no title: it may be the
        // one asked for.
        if (!unreadable.empty()) {
            for (const std::string& path : unreadable) {
                dbTracef("SFE -- no recording titled '%s' could be read: %s is damaged or cannot be read", title,
                         path.c_str());
            }
            RequestQuit(kQuitRecordingDamaged);
        }
        ScriptError("unable to find playback file (%s)", title);
    }
    GameRecorder* recorder = TheApp()->GetAppGameRecorder();
    // Read into a separate object, so a recording that fails to open leaves the application's game
    // info untouched.
    GameInfo recorded;
    if (!IsValidRecordedGame(found->path.c_str()) || recorder == nullptr ||
        !recorder->OpenForRead(found->path.c_str(), recorded)) {
        if (recorder != nullptr) {
            dbTracef("SFE -- the recording '%s' is damaged or cannot be read (%s)", title, found->path.c_str());
            RequestQuit(kQuitRecordingDamaged);
        }
        ScriptError("invalid or incompatible playback file (%s)", title);
    }
    // A recording that lost its tail (a game cut off by a crash or a full
    // disk) still shows the game up to there: it is replayed as far as it
    // goes, and the run's code says that it was not all of it.
    if (recorder->GetLoadedFrameCount() < recorder->GetFrameCount()) {
        dbTracef("SFE -- the recording '%s' is damaged: it holds %d of its %d frames and is replayed to where it "
                 "stops (%s)",
                 title, recorder->GetLoadedFrameCount(), recorder->GetFrameCount(), found->path.c_str());
        NoteRunFailure(kQuitRecordingDamaged);
    }
    // The file name marks the info as a replay: ReportGameEnding goes by it to accept an ending
    // without a result.
    recorded.SetPlaybackFile(found->path);
    recorded.SetGameName(u"");
    *info = recorded;
    dbTracef("SFE -- replaying '%s' from %s", title, found->path.c_str());
}

// ---- network games --------------------------------------------------------------------

std::u16string ScriptedFrontEnd2::MatchPassword() const
{
    // An option that is missing or empty means a game without a password. The log tells that a
    // password is in use, not what it is.
    const char* option = Plat::Options::Get("matchpassword");
    if (option == nullptr || option[0] == '\0') return {};
    if (std::strlen(option) > kMaxMatchPassword) {
        dbTracef("SFE -- the option -matchpassword is longer than %u bytes", unsigned(kMaxMatchPassword));
        // Too long a password is an error and is not shortened: a cut one would differ from what
        // the other players were given.
        ScriptError("invalid match password");
    }
    dbTracef("SFE -- the game is protected by the password of the option -matchpassword");
    return Wide(option, kMaxMatchPassword);
}

void ScriptedFrontEnd2::SetGameHost(const char* scenarioName, const char* session)
{
    RequireBefore();
    // The length is counted in bytes here, so the conversion to at most kMaxSessionName UTF-16
    // units below does not shorten the name.
    if (session == nullptr || session[0] == '\0' || std::strlen(session) > kMaxSessionName) {
        ScriptError("invalid session name (%s)", session ? session : "");
    }
    const ScenarioInfo* scenario = FindScenario(m_mpScenarios, scenarioName);
    if (scenario == nullptr) ScriptError("invalid scenario (%s)", scenarioName);
    GameInfo* info = AppInfo();
    if (info == nullptr || info->GetGameType() != GameType::None) ScriptError("game has already been setup");
    info->SetGameType(GameType::Multi);
    info->CopyScenarioInfo(*scenario);
    info->SetPlayerCount(scenario->GetMaxPlayers());
    info->SetGameName(Wide(session, kMaxSessionName).c_str());
    info->SetRandomSeed(static_cast<uint32_t>(Plat::Time::GetCycle()));
    if (info->GetPlayerCount() < 2) ScriptError("failure to load scenario (%s)", scenarioName);
    info->ResetPlayer(0, PlayerType::Human);
    GameInfoPlayer& host = info->GetPlayer(0);
    host.name = u"host";
    host.team = 0;
    host.race.clear();
    host.peerKey = 0;
    // Read before the lobby is opened, so an unusable password raises its error while there is
    // still no lobby to leave.
    const std::u16string password = MatchPassword();
    if (!OpenLobby(m_gameLobbyKind)) return; // the quit it stored ends the run
    // Local copies keep the character pointers in the events valid while the lobby handles them,
    // even if it changes the game info in doing so.
    const std::u16string hostName = host.name;
    const std::u16string gameName = info->GetGameName();
    HandToLobby(LobbyInputEvent_Initialise(hostName.c_str(), u"", u"", 0));
    // Reset before the request is sent, because the lobby may answer while it is still handling
    // that event.
    m_joinHostResult = kNoJoinResult;
    HandToLobby(LobbyInputEvent_HostGame(hostName.c_str(), gameName.c_str(), password.c_str(),
                                         static_cast<int32_t>(info->GetPlayerCount())));
    // A failure needs no error here: WaitForHost returns false with a quit stored, which OnBefore
    // finds when the script returns.
    if (WaitForHost()) {
        const std::string where = Match().GetHostedMatchAddress();
        dbTracef("SFE -- Hosting '%s' at '%s'", session, where.c_str());
    }
}

// Common part of joining as a player (observe 0) and as an observer (observe 1): finds the game by
// name on the local network and asks to join it. The answer arrives in OnLobbyEvent as
// LOE_JoinHostResult.
void ScriptedFrontEnd2::SetGameJoinAs(const char* session, int seconds, int32_t observe)
{
    if (session == nullptr || session[0] == '\0') ScriptError("invalid session parameter");
    if (seconds < 3) ScriptError("invalid wait parameter (%d)", seconds);
    const uint32_t quits = m_quitRequests;
    const LobbyGameDescription* game = FindSession(Lobby::kLAN, session, seconds);
    // Null from FindSession can mean a stored quit. Raising an error as well would add a second,
    // misleading reason, so this case returns quietly.
    if (m_quitRequests != quits) return; // the stored quit ends the run
    if (game == nullptr) ScriptError("failed to find requested session (%s)", session);
    const std::u16string password = MatchPassword();
    const LobbyInputEvent_JoinGame join(*game, password.c_str(), observe);
    HandToLobby(join);
}

void ScriptedFrontEnd2::SetGameJoin(const char* session, int seconds)
{
    SetGameJoinAs(session, seconds, 0);
}

void ScriptedFrontEnd2::SetGameJoinAsObserver(const char* session, int seconds)
{
    SetGameJoinAs(session, seconds, 1);
}

// Builds "host:port" from the script's address, with `ownPort` standing in where the address has
// no port. Examples: "pc1:06200" gives "pc1:6200", and "pc1" with an own port of "6200" gives the
// same. `out` is written on success alone.
bool ScriptedFrontEnd2::MakeJoinAddress(const char* address, const char* ownPort, std::string& out)
{
    const std::string text = address != nullptr ? address : "";
    const size_t colon = text.rfind(':');
    std::string host = colon == std::string::npos ? text : text.substr(0, colon);
    std::string port =
        colon == std::string::npos ? std::string(ownPort != nullptr ? ownPort : "") : text.substr(colon + 1);
    // The split is at the last colon, so "a:b:80" leaves the host "a:b", which is refused for its
    // colon. "pc1:" has an empty port and is refused as well; ownPort is not used when a colon is
    // present.
    if (host.empty() || host.find_first_of(" \t:") != std::string::npos || !IsPortText(port)) return false;
    // A leading zero means nothing to a port: "06200" is 6200.
    out = host + ":" + std::to_string(std::strtol(port.c_str(), nullptr, 10));
    return true;
}

void ScriptedFrontEnd2::SetGameJoinIP(const char* address)
{
    if (address == nullptr || address[0] == '\0') ScriptError("invalid ip parameter");
    if (!OpenLobby(m_gameLobbyKind)) return;
    HandToLobby(LobbyInputEvent_Initialise(u"Local Human", u"", u"", 0));
    dbTracef("SFE -- Looking for game with ip '%s'", address);
    std::string target;
    if (!MakeJoinAddress(address, Plat::Options::Get("port"), target)) {
        dbTracef("SFE -- '%s' names no host and port (host:port, or host with the option -port)", address);
        ScriptError("invalid ip parameter");
    }
    const std::u16string password = MatchPassword();
    auto body = std::make_shared<LobbyLANGameDescription>();
    body->SetHostAddress(target);
    // Has to come before the join event, as WaitForJoin takes any value other than kNoJoinResult
    // for the answer.
    m_joinHostResult = kNoJoinResult;
    HandToLobby(LobbyInputEvent_JoinGame(LobbyGameDescription(body), password.c_str(), 0));
    // The result can be dropped: each failure has stored a quit, and after success OnBefore sees
    // m_joinHostResult at 0.
    WaitForJoin(target);
}

void ScriptedFrontEnd2::StartMultiplayer()
{
    // The phase stays kConnect after SCRIPT_Connect has returned, so the call is also accepted
    // from SCRIPT_NetUpdate, once the players have arrived.
    if (m_phase != kConnect) ScriptError("function can only be called in 'SCRIPT_Connect'");
    if (!IsOnline()) ScriptError("can only be called in a network game");
    if (!IsMatchHost()) ScriptError("can only be called by the host");
    // The count includes the host, so 1 means that nobody has joined yet.
    if (GetClientCount() <= 1) ScriptError("can't start until at least 1 remote player has joined");
    GameInfo* info = AppInfo();
    if (info == nullptr || info->GetGameType() != GameType::Multi) ScriptError("can only be called in a network game");
    uint32_t reason = 0;
    if (!info->CheckCanStart(false, reason) || reason != 0 || !info->IsValidForMod()) {
        ScriptError("game not setup correctly");
    }
    dbTracef("SFE -- Launching multiplayer game");
    // This asks the lobby to start. The game itself begins when the lobby answers with
    // LOE_GameStart, through OnNetworkGameStart.
    HandToLobby(LobbyInputEvent_StartGame());
}

int ScriptedFrontEnd2::GetClientCount()
{
    RejectBefore();
    if (!IsOnline()) ScriptError("not a network game");
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    // Stays empty without a network manager, and the count is then 0.
    std::vector<Corvex::PlayerInfo> players;
    if (manager != nullptr) manager->GetMatchInterface().GetMatchPlayers(players);
    return static_cast<int>(players.size());
}

bool ScriptedFrontEnd2::IsNetwork()
{
    return IsOnline();
}

bool ScriptedFrontEnd2::IsHost()
{
    return IsMatchHost();
}

bool ScriptedFrontEnd2::IsRemote()
{
    // Simply the opposite of IsHost. A script that wants to know whether it runs on a joined
    // client has to ask IsNetwork as well.
    return !IsMatchHost();
}

// ---- the game's settings -----------------------------------------------------------------

const char* ScriptedFrontEnd2::GetGameScenario()
{
    RejectBefore();
    GameInfo* info = AppInfo();
    return info != nullptr ? info->GetScenarioInfo().GetFileName() : "";
}

int ScriptedFrontEnd2::GetGameType()
{
    RejectBefore();
    GameInfo* info = AppInfo();
    return info != nullptr ? static_cast<int>(info->GetGameType()) : 0;
}

void ScriptedFrontEnd2::SetGameOption(const char* option, unsigned int choice)
{
    RequireBefore();
    const int32_t id = OptionId(option);
    GameInfo* info = AppInfo();
    if (info == nullptr) return;
    // The list is copied, extended and handed back as a whole, since the game info is changed
    // through SetOptions and not in place.
    std::vector<GameOption> options = info->GetOptions();
    options.push_back(GameOption{id, choice});
    info->SetOptions(options);
}

int ScriptedFrontEnd2::GetGameOption(const char* option)
{
    const int32_t id = OptionId(option);
    if (GameInfo* info = AppInfo()) {
        for (const GameOption& pair : info->GetOptions()) {
            if (pair.id == id) return static_cast<int>(pair.choice);
        }
    }
    // There is no number that could stand for "not set", so an absent option, or a missing game
    // info, is a script error.
    ScriptError("game option not found or invalid (%s)", option);
}

int ScriptedFrontEnd2::GetRandomSeed()
{
    GameInfo* info = AppInfo();
    // Seeds are unsigned but reach the script as int: 4294967295 shows as -1, and
    // SetRandomSeed(-1) stores 4294967295 again, so a seed that was read can be set back.
    return info != nullptr ? static_cast<int>(info->GetRandomSeed()) : 0;
}

void ScriptedFrontEnd2::SetRandomSeed(int seed)
{
    RequireBefore();
    if (GameInfo* info = AppInfo()) info->SetRandomSeed(static_cast<uint32_t>(seed));
}

int ScriptedFrontEnd2::GetRandomVisualSeed()
{
    return static_cast<int>(GetAnimRandom().GetSeed());
}

void ScriptedFrontEnd2::SetRandomVisualSeed(int seed)
{
    RequireBefore();
    GetAnimRandom().SetSeed(static_cast<uint32_t>(seed));
    // Animations and effects draw from separate generators. Both get the seed, so the visuals
    // repeat together; GetRandomVisualSeed reads the animation one.
    if (FXManager* effects = FXManager::Instance()) effects->GetRandom().SetSeed(static_cast<uint32_t>(seed));
}

void ScriptedFrontEnd2::Record(const char* title)
{
    RequireBefore();
    if (title == nullptr || title[0] == '\0') ScriptError("invalid recorded game name '%s'", title ? title : "");
    // Just notes the wish. The recording is saved under this name by ReportGameEnding, after the
    // game has ended.
    m_recordName = title;
}

void ScriptedFrontEnd2::SetAutoTeams(bool autoTeams, int count)
{
    RequireBefore();
    // The count matters for automatic teams alone; with false any number is let through.
    if (autoTeams && count < 2) ScriptError("can't set auto-teams with a team count less than 2");
    if (GameInfo* info = AppInfo()) info->SetTeamType(autoTeams ? TeamType::AutoTeams : TeamType::ChosenTeams, count);
}

void ScriptedFrontEnd2::SetFreeForAll(bool freeForAll)
{
    RequireBefore();
    // SetAutoTeams and SetFreeForAll write the same setting, so the later call decides. Passing
    // false to either one selects chosen teams.
    if (GameInfo* info = AppInfo()) info->SetTeamType(freeForAll ? TeamType::FreeForAll : TeamType::ChosenTeams, 0);
}

void ScriptedFrontEnd2::AddWinCondition(const char* name)
{
    RequireBefore();
    GameInfo* info = AppInfo();
    ModInterface* mod = ModInterface::Instance();
    RaceInterface* races = mod != nullptr ? mod->GetRaceInterface() : nullptr;
    if (info == nullptr || races == nullptr) return;
    // The lookup gives a position in the rules' list, while the game info stores ids, so the
    // position is checked and then translated by GetWinConditionID. An unknown name is logged and
    // skipped, and the script goes on.
    const int32_t position = races->FindWinConditionByName(name);
    if (position < 0 || position >= races->GetWinConditionCount()) {
        // Nothing the rules know: no id to add.
        dbTracef("SFE -- unknown win condition '%s'", name);
        return;
    }
    std::vector<int32_t> conditions = info->GetWinConditions();
    conditions.push_back(races->GetWinConditionID(position));
    info->SetWinConditions(conditions);
}

// ---- player slots ------------------------------------------------------------------------

void ScriptedFrontEnd2::SetPlayerCustomization(int slot, const char* name)
{
    // True excludes observers, which have no colours, team or race to change; the name and ready
    // setters pass false and accept them.
    if (!CanChangePlayer(slot, true)) ScriptError("can only change local player");
    GameInfoPlayer& player = AppInfo()->GetPlayer(static_cast<uint32_t>(slot));
    std::shared_ptr<TeamColour::UserChoice> choice = TeamColour::LoadUserChoice(name);
    // Stored even when nothing could be loaded, so an unknown name takes the player's earlier
    // choice away.
    player.teamColour = choice;
    if (choice) {
        // Badge and banner are each replaced only when their picture loads; otherwise the player
        // keeps the one that was there.
        if (const char* badge = choice->GetLocalInfo().GetBadgeName()) {
            if (std::unique_ptr<TeamColour::Badge> image = TeamColour::LoadBadge(badge))
                player.badge = std::move(image);
        }
        if (const char* banner = choice->GetLocalInfo().GetBannerName()) {
            if (std::unique_ptr<TeamColour::Banner> image = TeamColour::LoadBanner(banner)) {
                player.banner = std::move(image);
            }
        }
    }
    PlayerUpdate(slot);
}

void ScriptedFrontEnd2::SetPlayerTeam(int slot, int team)
{
    if (!CanChangePlayer(slot, true)) ScriptError("can only change local player");
    AppInfo()->GetPlayer(static_cast<uint32_t>(slot)).SetTeam(static_cast<uint32_t>(team));
    PlayerUpdate(slot);
}

void ScriptedFrontEnd2::SetPlayerRace(int slot, const char* race)
{
    if (!CanChangePlayer(slot, true)) ScriptError("can only change local player");
    GameInfoPlayer& player = AppInfo()->GetPlayer(static_cast<uint32_t>(slot));
    player.race = race;
    // The race is now a chosen one, so the mark for a random race has to go with it.
    player.randomRace = false;
    PlayerUpdate(slot);
}

void ScriptedFrontEnd2::SetPlayerName(int slot, const char* name)
{
    if (name == nullptr || name[0] == '\0') ScriptError("invalid player name");
    if (!CanChangePlayer(slot, false)) ScriptError("can only change local player");
    AppInfo()->GetPlayer(static_cast<uint32_t>(slot)).name = Wide(name, kMaxTitle);
    PlayerUpdate(slot);
}

void ScriptedFrontEnd2::SetPlayerReady(int slot)
{
    if (!CanChangePlayer(slot, false)) ScriptError("can only change local player");
    GameInfoPlayer& player = AppInfo()->GetPlayer(static_cast<uint32_t>(slot));
    // Ready can be set once and there is no script function here to take it back; a second call is
    // an error.
    if (player.ready) ScriptError("can't change player after it has been set to ready");
    player.ready = true;
    PlayerUpdate(slot);
}

// Puts a computer player into any slot, empty ones included. CanChangePlayer refuses missing slots
// and therefore cannot be used, so the phase, the slot and the host role are checked here one by
// one.
void ScriptedFrontEnd2::SetPlayerToAIWithDifficulty(int slot, unsigned long difficulty)
{
    RejectBefore();
    if (m_phase == kAfter) ScriptError("function can't be called in 'SCRIPT_After'");
    CheckSlot(slot);
    const bool online = IsOnline();
    if (online && !IsMatchHost()) ScriptError("only host can set player to ai");
    GameInfo* info = AppInfo();
    const auto index = static_cast<uint32_t>(slot);
    // The slot is reset before it is filled, so that settings of a former player do not carry over
    // to the computer player.
    info->ResetPlayer(index, PlayerType::Missing);
    info->GetPlayer(index).type = PlayerType::AI;
    ApplicationServices* app = TheApp();
    SlotRandomState* state = app != nullptr ? app->GetAppSlotRandomState(slot) : nullptr;
    SlotRandomState scratch;
    info->PickRandomRace(state != nullptr ? *state : scratch, index);
    GameInfoPlayer& player = info->GetPlayer(index);
    player.team = static_cast<uint32_t>(info->FindFreeTeam());
    // The narrowing keeps the low 32 bits, so the -1 passed by SetPlayerToAI as an unsigned long
    // is stored as -1 again.
    player.aiDifficulty = static_cast<int32_t>(difficulty);
    // Online the computer player carries the host's key, so the host's later SetPlayer calls on
    // this slot pass CanChangePlayer.
    player.peerKey = online ? LocalPeerId() : 0;
    PlayerUpdate(slot);
}

void ScriptedFrontEnd2::SetPlayerToAI(int slot)
{
    SetPlayerToAIWithDifficulty(slot, static_cast<unsigned long>(-1));
}

void ScriptedFrontEnd2::SetPlayerToIdleAI(int slot)
{
    // The difficulty is stored as a signed word: the idle mark comes back.
    SetPlayerToAIWithDifficulty(slot, static_cast<unsigned long>(GameInfoPlayer::kIdleComputer));
}

int ScriptedFrontEnd2::GetPlayerCount()
{
    RejectBefore();
    GameInfo* info = AppInfo();
    // Counts slots, not people: missing and closed ones are included. It is the upper bound that
    // CheckSlot uses, so a script can loop from 0 to this number less one.
    return info != nullptr ? static_cast<int>(info->GetPlayerCount()) : 0;
}

int ScriptedFrontEnd2::GetPlayerLocalIndex()
{
    RejectBefore();
    GameInfo* info = AppInfo();
    // -1 when there is no game info; CheckSlot refuses that value if the script passes it on.
    return info != nullptr ? info->GetLocalPlayerIndex() : -1;
}

int ScriptedFrontEnd2::GetPlayerType(int slot)
{
    RejectBefore();
    CheckSlot(slot);
    const PlayerType type = AppInfo()->GetPlayerConst(static_cast<uint32_t>(slot)).type;
    // Scripts see one type for computer players, whichever machine runs them.
    return type == PlayerType::RemoteAI ? static_cast<int>(PlayerType::AI) : static_cast<int>(type);
}

const char* ScriptedFrontEnd2::GetPlayerName(int slot)
{
    RejectBefore();
    CheckSlot(slot);
    const GameInfoPlayer& player = AppInfo()->GetPlayerConst(static_cast<uint32_t>(slot));
    if (IsMissing(player.type)) ScriptError("requesting name of missing player (%d)", slot);
    // Has a buffer apart from GetPlayerProfile's, so the two texts do not overwrite each other;
    // the next GetPlayerName does.
    return Narrow(player.name, m_playerNameBuffer);
}

const char* ScriptedFrontEnd2::GetPlayerRace(int slot)
{
    RejectBefore();
    CheckSlot(slot);
    const GameInfoPlayer& player = AppInfo()->GetPlayerConst(static_cast<uint32_t>(slot));
    // Observers have a name and a ready state but no race, so this test is made here and not in
    // the functions beside it.
    if (player.type == PlayerType::Observer) ScriptError("requesting race of observer player (%d)", slot);
    if (IsMissing(player.type)) ScriptError("requesting race of missing player (%d)", slot);
    return player.race.c_str();
}

bool ScriptedFrontEnd2::GetPlayerReady(int slot)
{
    RejectBefore();
    CheckSlot(slot);
    const GameInfoPlayer& player = AppInfo()->GetPlayerConst(static_cast<uint32_t>(slot));
    if (IsMissing(player.type)) ScriptError("requesting ready of missing player (%d)", slot);
    dbTracef("SFE -- player %d ready = %d", slot, player.ready ? 1 : 0);
    return player.ready;
}

// ---- the console and the balance script -----------------------------------------------------

void ScriptedFrontEnd2::SendConsole(const char* command)
{
    // May be called in any phase. Without a console the command is logged and otherwise ignored.
    if (DevConsole* console = DevConsole::Instance()) {
        console->RunCommand(command);
    } else {
        dbTracef("SFE -- no console to run '%s'", command);
    }
}

const char* ScriptedFrontEnd2::GetCommandLineOption(const char* name)
{
    const char* value = name != nullptr && name[0] != '\0' ? Plat::Options::Get(name) : nullptr;
    // Kept in a member because the returned pointer has to outlive this function; the next call
    // replaces it. An option that is absent and one with an empty value look the same to the
    // script.
    m_optionBuffer = value != nullptr ? value : "";
    return m_optionBuffer.c_str();
}

void ScriptedFrontEnd2::SetScriptIndex(unsigned int index)
{
    // The number is set, not formatted into a line and run: "%d" would show
    // an index above 2147483647 as a negative one.
    if (!GlobalLua::IsInitialized()) {
        dbTracef("SFE -- no console to set balance_script_index = %u", index);
        return;
    }
    // Goes to the program's global Lua state and not to this script's own, so the variable is not
    // visible to the SCRIPT_ functions. A double holds each 32-bit index exactly.
    GlobalLua::GetState().SetNumber("balance_script_index", static_cast<double>(index));
    // The line is printed for the reader of the console alone; the value has been set already,
    // with or without a console.
    if (DevConsole* console = DevConsole::Instance()) {
        char echo[kTextBufferSize];
        std::snprintf(echo, sizeof(echo), "]balance_script_index = %u", index);
        console->Print(echo, 1);
    }
}

// ---- the factory --------------------------------------------------------------------------------

ScriptedFrontEnd2Factory::ScriptedFrontEnd2Factory(const char* scriptName) : m_scriptName(scriptName ? scriptName : "")
{}

// Each call gives a front end with a script state of its own, so globals set by the script last
// from game to game but not from one front end to the next.
std::unique_ptr<FrontEnd> ScriptedFrontEnd2Factory::Create()
{
    return std::make_unique<ScriptedFrontEnd2>(m_scriptName);
}
