// The scripted front end's internet lobby functions (see
// ScriptedFrontEnd2.h): the lobby over the online service, its rooms, its
// game list with each game's description and its statistics handler, each
// blocking like the other online functions and leaving a line "SFE --
// Lobby: ..." for each outcome. Other players' texts are traced bounded and
// without control characters.
#include "Src/FrontEnd/ScriptedFrontEnd2.h"
#include "Src/FrontEnd/ScriptedFrontEnd2Online.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/Lobby/GameSpyPlayerStats.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyGameDescription.h"
#include "Src/Lobby/LobbyGameSpyGameDescription.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"

namespace {

// Drives the internet lobby for a script by sending it input events and then pumping the online
// client until the outcome shows or the wait runs out. Rooms are read back from the chat
// interface, while games and statistics records arrive as lobby events that a LobbyHeard on the
// stack collects for one wait. The room and game functions need the internet lobby to be there
// already; the statistics function opens it when it is not. Failures come back as false or -1,
// while bad arguments mostly go to ScriptError.
constexpr size_t kLobbyTracedText = 64;
// How many passes go between two searches the game list starts afresh.
constexpr int64_t kLobbySearchEveryPasses = 10;

std::string LobbyTraceable(const std::u16string& text)
{
    std::string out;
    for (const char16_t c : text) {
        if (out.size() >= kLobbyTracedText) break;
        // Beyond ASCII a trace shows a stand-in: the text is another
        // player's and only needs to be recognisable.
        if (c >= 0x20 && c < 0x7f) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x80) {
            out.push_back('?');
        }
    }
    return out;
}

Lobby* LobbyOfApp()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr ? app->GetLobby() : nullptr;
}

// A lobby of another type counts as none here, so callers need just one null check before sending
// internet lobby events.
Lobby* InternetLobbyOfApp()
{
    Lobby* lobby = LobbyOfApp();
    return lobby != nullptr && lobby->GetType() == Lobby::kGameSpy ? lobby : nullptr;
}

// The && order matters: the account interface is touched only with a manager, and the profile is
// asked for only while logged in.
bool LobbySelectedProfile(Corvex::LocalProfileInfo& out)
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr && manager->GetAccountInterface().IsLoggedIn() &&
           manager->GetAccountInterface().GetLocalProfile(out);
}

// What the internet lobby reported while a script function waited: the
// games of its list and the statistics records, newest last. It listens
// only while it lives.
class LobbyHeard final : public Lobby::LobbyListener {
public:
    // Listening starts here, so the object has to exist before the request whose answer it should
    // catch. It holds a reference, and its destructor uses it: the lobby must outlive it.
    explicit LobbyHeard(Lobby& lobby) : m_lobby(lobby) { m_lobby.AddListener(this); }
    ~LobbyHeard() override { m_lobby.RemoveListener(this); }
    LobbyHeard(const LobbyHeard&) = delete;
    LobbyHeard& operator=(const LobbyHeard&) = delete;

    void OnLobbyEvent(const LobbyOutputEvent& event) override
    {
        switch (event.GetCode()) {
        case LOE_RoomGameAdded:
        case LOE_RoomGameUpdated: {
            // The cast is unchecked and relies on the event code naming the event's class; a new
            // case needs the class that belongs to its code.
            const LobbyGameDescription* game = static_cast<const LobbyOutputEvent_RoomGame&>(event).game;
            const auto* body =
                game != nullptr ? dynamic_cast<const LobbyGameSpyGameDescription*>(game->GetBody()) : nullptr;
            // A copy is kept, so nothing here depends on how long the event's own description
            // lives.
            if (body != nullptr) games.push_back(*body);
            break;
        }
        case LOE_PlayerCompleteStats: {
            const GameSpyPlayerStats* record =
                static_cast<const LobbyOutputEvent_PlayerCompleteStats&>(event).statistics;
            if (record != nullptr) statistics.push_back(*record);
            break;
        }
        default: break;
        }
    }

    // An update is appended like an addition, so one game can stand here several times;
    // LobbyFindGame empties the list between looks.
    std::vector<LobbyGameSpyGameDescription> games;
    std::vector<GameSpyPlayerStats> statistics;

private:
    Lobby& m_lobby;
};

// Options 3 with choice 1 and 7 with choice 0 give "3=1,7=0"; an empty list gives "none", so the
// trace line keeps its shape.
std::string LobbyOptionList(const std::vector<GameOption>& options)
{
    if (options.empty()) return "none";
    std::string text;
    for (const GameOption& option : options) {
        if (!text.empty()) text += ",";
        text += std::to_string(option.id) + "=" + std::to_string(option.choice);
    }
    return text;
}

} // namespace

// Win conditions appear by ID alone, their texts being left out. One option and one condition read
// "options 3=1 and win conditions 2".
std::string ScriptedOnline::GameOptionsTrace(const LobbyGameSpyGameDescription& game)
{
    std::vector<GameOption> options;
    game.GetOptions(options);
    std::vector<std::pair<int32_t, LocString>> wins;
    game.GetWinConditions(wins);
    std::string winText;
    for (const auto& win : wins) {
        if (!winText.empty()) winText += ",";
        winText += std::to_string(win.first);
    }
    return "options " + LobbyOptionList(options) + " and win conditions " + (winText.empty() ? "none" : winText);
}

bool ScriptedFrontEnd2::LobbyOpenInternet()
{
    Corvex::LocalProfileInfo profile;
    if (!LobbySelectedProfile(profile)) {
        dbTracef("SFE -- Lobby: no profile selected: the internet lobby stays closed");
        return false;
    }
    ApplicationServices* app = ApplicationServices::Instance();
    if (app == nullptr) return false;
    if (InternetLobbyOfApp() == nullptr) app->CreateLobby(Lobby::kGameSpy);
    // Asked again rather than assumed: this second look tells whether the creation above gave an
    // internet lobby.
    Lobby* lobby = InternetLobbyOfApp();
    if (lobby == nullptr) {
        dbTracef("SFE -- Lobby: the internet lobby is not available");
        return false;
    }
    lobby->AddListener(this);
    m_registered = true;
    // The internet lobby's system is the online service the player is
    // logged in to: it is connected for as long as the login lasts.
    m_lobbyConnected = true;
    m_gameLobbyKind = Lobby::kGameSpy;
    const std::u16string wide(profile.profile.alias.c_str(), profile.profile.alias.Length());
    dbTracef("SFE -- Lobby: in the internet lobby as '%s'", LobbyTraceable(wide).c_str());
    return true;
}

// There are two waits, one for the room to be listed and one for the join, and each may take the
// full time: 10 seconds can become 20.
bool ScriptedFrontEnd2::LobbyEnterRoom(int room, int seconds)
{
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    Lobby* lobby = InternetLobbyOfApp();
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (lobby == nullptr || manager == nullptr) {
        dbTracef("SFE -- Lobby: not in the internet lobby: no room to enter");
        return false;
    }
    Corvex::ChatInterface& chat = manager->GetChatInterface();
    // Returns whether the room is listed and reports membership through joined, which keeps its
    // old value when the room is not found.
    const auto roomState = [&chat, room](bool& joined) {
        NetworkArray<Corvex::ChatChannel> channels;
        chat.GetChannels(channels);
        for (const Corvex::ChatChannel& channel : channels) {
            if (channel.channelId == room) {
                joined = channel.joined != 0;
                return true;
            }
        }
        return false;
    };
    // Widened before multiplying: 3000000 seconds times 1000 would not fit a 32-bit int.
    const int64_t passes = static_cast<int64_t>(seconds) * 1000 / ScriptedOnline::kPassMs;
    bool joined = false;
    if (!ScriptedOnline::PumpOnlineUntil(passes, [&] { return roomState(joined); })) {
        dbTracef("SFE -- Lobby: room %d is not on the list", room);
        return false;
    }
    if (!joined) {
        lobby->HandleInputEvent(LobbyInputEvent_JoinRoom(room));
        // roomState has to run first, as it refreshes joined; the second test then reads the new
        // value.
        if (!ScriptedOnline::PumpOnlineUntil(passes, [&] { return roomState(joined) && joined; })) {
            dbTracef("SFE -- Lobby: room %d was not entered within %d s", room, seconds);
            return false;
        }
    }
    dbTracef("SFE -- Lobby: entered room %d", room);
    return true;
}

bool ScriptedFrontEnd2::LobbyFindGame(const char* name, int seconds)
{
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    const std::string wanted = name != nullptr ? name : "";
    // Game names are compared in their traced form, which ends at this length, so a longer wanted
    // name could not match. For the same reason a script writes "?" for a character beyond ASCII.
    if (wanted.empty() || wanted.size() > kLobbyTracedText) ScriptError("invalid game name (%s)", wanted.c_str());
    Lobby* lobby = InternetLobbyOfApp();
    if (lobby == nullptr) {
        dbTracef("SFE -- Lobby: not in the internet lobby: no game list");
        return false;
    }
    LobbyHeard heard(*lobby);
    LobbyGameSpyGameDescription found;
    // Counts the looks, not the time: looks 0, 10, 20 and so on ask for a fresh search.
    int64_t pass = 0;
    const auto listed = [&] {
        // A fresh search now and then; the list the lobby has otherwise.
        lobby->HandleInputEvent(LobbyInputEvent_ListGames(pass++ % kLobbySearchEveryPasses == 0));
        for (const LobbyGameSpyGameDescription& game : heard.games) {
            if (LobbyTraceable(game.GetGameName()) == wanted) {
                found = game;
                return true;
            }
        }
        // Drops what this look has scanned, so the list does not grow with repeated updates;
        // events heard from now on wait for the next look.
        heard.games.clear();
        return false;
    };
    if (!ScriptedOnline::PumpOnlineUntil(static_cast<int64_t>(seconds) * 1000 / ScriptedOnline::kPassMs, listed)) {
        dbTracef("SFE -- Lobby: no game '%s' within %d s", wanted.c_str(), seconds);
        return false;
    }
    dbTracef("SFE -- Lobby: game '%s' on '%s', %d of %d places taken, %s", wanted.c_str(),
             LobbyTraceable(found.GetScenarioName()).c_str(), found.GetPlacesTaken(), found.GetMaxPlaces(),
             ScriptedOnline::GameOptionsTrace(found).c_str());
    return true;
}

// Returns the number of games played, so 0 is a valid answer and -1 means there is none.
int ScriptedFrontEnd2::LobbyPlayerStatistics(const char* profileId, int seconds)
{
    if (seconds < 1) ScriptError("invalid wait (%d)", seconds);
    char* end = nullptr;
    const long long id = profileId != nullptr ? std::strtoll(profileId, &end, 10) : 0;
    // The end pointer must stand on the terminator: "12x" stops at "x" and is refused, as are "",
    // "0" and negative numbers.
    if (profileId == nullptr || *profileId == '\0' || end == nullptr || *end != '\0' || id <= 0) {
        dbTracef("SFE -- Lobby: '%s' names no profile: no statistics", profileId != nullptr ? profileId : "");
        return -1;
    }
    // After a game the application may have closed the lobby: statistics
    // come through a fresh one.
    if (InternetLobbyOfApp() == nullptr && !LobbyOpenInternet()) return -1;
    Lobby* lobby = InternetLobbyOfApp();
    if (lobby == nullptr) return -1;
    LobbyHeard heard(*lobby);
    GameSpyPlayerStats record;
    const auto answered = [&] {
        for (const GameSpyPlayerStats& seen : heard.statistics) {
            if (seen.id == static_cast<int32_t>(id)) {
                record = seen;
                return true;
            }
        }
        return false;
    };
    // Sent once, after the listener is in place; unlike the game search, the wait below only looks
    // at what was heard.
    lobby->HandleInputEvent(LobbyInputEvent_GetPlayerCompleteStats(u"", static_cast<uint64_t>(id)));
    if (!ScriptedOnline::PumpOnlineUntil(static_cast<int64_t>(seconds) * 1000 / ScriptedOnline::kPassMs, answered)) {
        dbTracef("SFE -- Lobby: no statistics of %lld within %d s", id, seconds);
        return -1;
    }
    dbTracef("SFE -- Lobby: statistics of %lld '%s': rating %d, %d games, %d won, %d lost", id,
             LobbyTraceable(record.secondName).c_str(), record.rating, record.games, record.wins, record.losses);
    return record.games;
}
