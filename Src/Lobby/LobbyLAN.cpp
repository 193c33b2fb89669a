/*
 * Announces a hosted game on the LAN and keeps a list of the games announced there. Announce turns
 * the handler's summary and the current game set-up into bytes and broadcasts them while the game
 * is open. ReceiveAnnouncements raises an event for each datagram read, and the in-lobby handler
 * turns such events into entries keyed by game id, reporting games added, updated or removed. Both
 * sides rely on regular calls: announcements repeat on a timer, and an entry not refreshed in time
 * is dropped.
 */
#include "corvex/internal/core/NetworkInterfaces.h"
#include "Src/Lobby/LobbyLAN.h"

#include <algorithm>
#include <random>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lobby/LanAnnouncement.h"
#include "Src/Lobby/LanAnnouncementSocket.h"
#include "Src/Lobby/LobbyNERDBasedGameSetupHandler.h"
#include "Src/Lobby/OnlineMatchContext.h"

namespace {

// Announcements read per tick at most, so a flood cannot stall a frame.
constexpr size_t kLanDatagramsPerThink = 64;
// In seconds. It must stay well below kExpirySeconds, or listeners would drop a game between two
// of its announcements.
constexpr float kLanAnnouncementInterval = 1.0f;
// While a game runs the lobby is not shown: its socket is read this often
// at most (not every frame), enough to keep the kernel's queue from filling
// with announcements that would be stale when the front end returns.
constexpr float kLanInGameReadInterval = 0.1f;
constexpr const char* kLoopbackBroadcast = "127.255.255.255";

// The host and port of "host:port"; false for anything else.
bool SplitHostAndPort(const std::string& address, std::string& host, uint16_t& port)
{
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size() || address.size() - colon > 6) {
        return false;
    }
    uint32_t value = 0;
    for (size_t i = colon + 1; i < address.size(); ++i) {
        if (address[i] < '0' || address[i] > '9') return false;
        value = value * 10 + static_cast<uint32_t>(address[i] - '0');
    }
    if (value == 0 || value > 65535) return false;
    host = address.substr(0, colon);
    port = static_cast<uint16_t>(value);
    return true;
}

std::string FitNarrow(const std::string& text, size_t limit)
{
    std::string out = text.substr(0, std::min(limit, text.size()));
    for (char& c : out) {
        // Works whether char is signed or not: a byte above 0x7F is either negative, so below
        // 0x20, or above 0x7E.
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    return out;
}

std::u16string FitWide(const std::u16string& text, size_t limit)
{
    std::u16string out = text.substr(0, std::min(limit, text.size()));
    for (char16_t& c : out) {
        if (c == u'\0') c = u'?';
    }
    return out;
}

} // namespace

uint64_t NewLanGameId()
{
    // Announce reads an id of 0 as "none drawn yet", so a result of 0 is thrown away and drawn
    // again.
    std::random_device device;
    uint64_t id = 0;
    while (id == 0) id = (static_cast<uint64_t>(device()) << 32) ^ device();
    return id;
}

LanAnnouncement MakeLanAnnouncement(uint64_t gameId, uint16_t joinPort, const std::u16string& gameName,
                                    const LobbyLANGameSummary& summary, const GameInfo* info)
{
    LanAnnouncement a;
    a.gameId = gameId;
    a.joinPort = joinPort;
    a.gameName = FitWide(gameName, kLanAnnouncementNameLength);
    LobbyLANGameSummary& s = a.summary;
    s.version = FitNarrow(summary.version, LobbyLANGameSummary::kVersionLength);
    s.modName = FitNarrow(summary.modName, LobbyLANGameSummary::kModNameLength);
    s.modDisplayName = FitWide(summary.modDisplayName, LobbyLANGameSummary::kModDisplayNameLength);
    s.modVersion = FitNarrow(summary.modVersion, LobbyLANGameSummary::kModVersionLength);
    s.scenarioName = FitWide(summary.scenarioName, LobbyLANGameSummary::kScenarioNameLength);
    s.devMode = summary.devMode != 0 ? 1 : 0;
    s.hasPassword = summary.hasPassword != 0 ? 1 : 0;
    s.options.assign(summary.options.begin(),
                     summary.options.begin() +
                         static_cast<std::ptrdiff_t>(std::min(summary.options.size(), kLanAnnouncementMaxOptions)));
    for (const auto& [id, name] : summary.winConditions) {
        if (s.winConditions.size() == kLanAnnouncementMaxWinConditions) break;
        s.winConditions.emplace_back(id, LocString(FitWide(name.text, kLanAnnouncementWinConditionNameLength)));
    }
    // Every count from the same game description, so they agree.
    if (info != nullptr) {
        const LobbyPlaceCounts places = CountLobbyPlaces(*info);
        // maxPlaces is cut first because the other counts are bounded by it. If the cap were 8,
        // then 10 places, 9 taken, 3 for observers and 2 observers present would become 8, 8, 3
        // and 2.
        a.maxPlaces = std::min(places.maxPlaces, kLanAnnouncementMaxPlaces);
        a.placesTaken = std::min(places.placesTaken, a.maxPlaces);
        s.observerPlusOpenCount = std::min(places.observerPlaces, a.maxPlaces);
        s.observerCount = std::min({places.observersPresent, s.observerPlusOpenCount, a.placesTaken});
    }
    return a;
}

// ---- the LAN lobby's network

bool LobbyLAN::IsNetSessionRunning() const
{
    return m_socket->IsListening() || OnlineMatchContext::Get().IsInMatch();
}

void LobbyLAN::StartNetSession()
{
    // RestartListening does nothing until this is set.
    m_sessionStarted = true;
    StartNetworkGame();
    m_socket->Listen();
}

void LobbyLAN::CloseLanSession()
{
    CloseNetSession();
    m_socket->StopListening();
}

void LobbyLAN::RestartListening()
{
    if (m_sessionStarted) m_socket->Listen();
}

uint16_t LobbyLAN::GetListeningPort() const
{
    return m_socket->GetPort();
}

void LobbyLAN::ReceiveAnnouncements()
{
    if (!m_socket->IsListening()) return;
    ApplicationServices* app = ApplicationServices::Instance();
    if (app != nullptr && !app->IsInFrontEnd()) {
        const float now = Plat::Time::GetSeconds();
        // The first call in a game reads at once, since m_readInGame is still false. The last test
        // lets a read through when the clock has gone back, instead of waiting for it to catch up.
        if (m_readInGame && now - m_lastInGameRead < kLanInGameReadInterval && now >= m_lastInGameRead) return;
        m_readInGame = true;
        m_lastInGameRead = now;
    } else {
        m_readInGame = false;
    }
    std::vector<LanDatagram> datagrams;
    m_socket->Receive(datagrams, kLanDatagramsPerThink);
    for (LanDatagram& datagram : datagrams) {
        OnNetEvent(LanAnnouncementEvent(std::move(datagram.bytes), std::move(datagram.sourceAddress)));
    }
}

void LobbyLAN::Announce()
{
    const LobbyLANGameDescription& own = m_setup->GetAnnouncement();
    Corvex::MatchInterface& match = OnlineMatchContext::Get().Match();
    if (!own.IsOpen() || !match.IsHost()) {
        // Forgets the timer, so a game that opens again is announced on the next call instead of
        // waiting out the interval.
        m_announced = false;
        return;
    }
    const float now = Plat::Time::GetSeconds();
    if (m_announced && now - m_lastAnnouncement < kLanAnnouncementInterval && now >= m_lastAnnouncement) return;
    std::string host;
    uint16_t port = 0;
    // Without a usable address the timer is left alone, so the next call tries again.
    if (!SplitHostAndPort(match.GetHostedMatchAddress(), host, port)) return;
    // Announcements kept on this machine (a loopback broadcast address)
    // name the match's loopback address: a joiner here reaches it there.
    if (IsLoopbackHost(m_socket->GetSettings().broadcastAddress)) host = "127.0.0.1";

    ApplicationServices* app = ApplicationServices::Instance();
    const GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    // Drawn once and kept for later announcements: listeners match games by id, so a new one each
    // time would show as another game.
    if (m_hostedGameId == 0) m_hostedGameId = NewLanGameId();
    std::u16string name = m_hostedGameName;
    if (name.empty() && info != nullptr) name = info->GetGameName();
    const std::vector<uint8_t> bytes =
        WriteLanAnnouncement(MakeLanAnnouncement(m_hostedGameId, port, name, own.GetSummary(), info));
    // Set before the check for empty bytes, so an announcement that cannot be written is tried and
    // traced once per interval, not on each call.
    m_announced = true;
    m_lastAnnouncement = now;
    if (bytes.empty()) {
        dbTracef("Lobby - the hosted game cannot be announced");
        return;
    }
    // A match reached only on this machine is announced only on it.
    m_socket->Broadcast(bytes, IsLoopbackHost(host) ? kLoopbackBroadcast : "");
}

// ---- the in-lobby handler

LobbyLAN::LANInLobbyHandler::LANInLobbyHandler(LobbyLAN& lobby) : LobbyHandler(lobby), m_lan(lobby) {}

LobbyLAN::LANInLobbyHandler::~LANInLobbyHandler()
{
    RemoveAll();
}

std::vector<LobbyGameDescription> LobbyLAN::LANInLobbyHandler::GetGames() const
{
    std::vector<LobbyGameDescription> games;
    // Copies handles, not descriptions: the bodies stay shared with m_games, so a later
    // announcement also changes what these handles answer.
    for (const Entry& entry : m_games) games.push_back(entry.game);
    return games;
}

void LobbyLAN::LANInLobbyHandler::OnNetEvent(const Net::Event& event)
{
    if (event.GetType() != kLanAnnouncementEvent) return;
    if (const auto* announcement = dynamic_cast<const LanAnnouncementEvent*>(&event)) OnAnnouncement(*announcement);
}

void LobbyLAN::LANInLobbyHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    switch (event.GetCode()) {
    case LIE_Initialise:
        if (!m_lan.IsNetSessionRunning()) m_lan.StartNetSession();
        break;
    case LIE_ListGames: m_lan.CloseLanSession(); break;
    case LIE_Think: Expire(); break;
    default: break;
    }
}

void LobbyLAN::LANInLobbyHandler::OnAnnouncement(const LanAnnouncementEvent& event)
{
    // Read into a separate object first, so malformed bytes cannot spoil a listed game and the id
    // is known before the search.
    auto fresh = std::make_shared<LobbyLANGameDescription>();
    if (!ReadLanGameDescription(event.bytes, event.sourceAddress, *fresh)) {
        dbTracef("Lobby - in lobby handler dropped a malformed game announcement from %s", event.sourceAddress.c_str());
        return;
    }
    const float now = Plat::Time::GetSeconds();
    for (Entry& entry : m_games) {
        if (entry.body->GetId() != fresh->GetId()) continue;
        // Refreshes the listed body in place, so handles already given out by GetGames see the new
        // state. The result needs no check, as the same bytes were accepted above.
        ReadLanGameDescription(event.bytes, event.sourceAddress, *entry.body);
        entry.time = now;
        const LobbyGameDescription game(std::move(fresh));
        // The report carries the separate object read above. Nothing uses entry after it, since a
        // listener that changes m_games could leave that reference dangling.
        PostOutputEvent(LobbyOutputEvent_RoomGame(LOE_RoomGameUpdated, &game));
        return;
    }
    m_games.push_back({now, fresh, LobbyGameDescription(fresh)});
    // The report points into the list; a listener copies the handle.
    const LobbyGameDescription added = m_games.back().game;
    PostOutputEvent(LobbyOutputEvent_RoomGame(LOE_RoomGameAdded, &added));
}

void LobbyLAN::LANInLobbyHandler::Expire()
{
    const float now = Plat::Time::GetSeconds();
    for (size_t i = 0; i < m_games.size();) {
        if (now - m_games[i].time > kExpirySeconds) {
            // Removal moves the next entry into slot i, so i advances only when an entry stays. If
            // 1 of entries 0, 1, 2 has expired, the old 2 is checked next at index 1.
            RemoveEntry(i);
        } else {
            ++i;
        }
    }
    // While the socket is not listening no announcement can refresh the list, so its games are
    // reported removed before listening is tried again.
    if (!m_lan.IsNetSessionRunning()) {
        dbTracef("Lobby - in lobby handler restarting session on think");
        RemoveAll();
        m_lan.RestartListening();
    }
}

void LobbyLAN::LANInLobbyHandler::RemoveEntry(size_t index)
{
    // Out of the list before the report, so a listener that calls back
    // finds the list whole; the reference goes after the report.
    const Entry gone = std::move(m_games[index]);
    // The slot has been moved from and no longer holds a body, so it must go before other code
    // reads the list.
    m_games.erase(m_games.begin() + static_cast<std::ptrdiff_t>(index));
    PostOutputEvent(LobbyOutputEvent_RoomGameRemoved(gone.body->GetId()));
}

// Goes through RemoveEntry so that each game gets its own removal report; clearing the vector
// would leave listeners showing games that are gone.
void LobbyLAN::LANInLobbyHandler::RemoveAll()
{
    while (!m_games.empty()) RemoveEntry(0);
}
