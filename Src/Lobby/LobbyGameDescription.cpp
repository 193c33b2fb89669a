/*
 * Builds the short summary of a game that lobby lists and LAN announcements use, and answers
 * queries from it. A LAN description gets its summary either from the local game set-up through
 * UpdateFromGameInfo or from a host's announcement through ApplyAnnouncement. The handle's methods
 * here pass the call to the body, or give empty results when there is none. A game can also be
 * made from just an IPv4 address and a port.
 */
#include "Src/Lobby/LobbyGameDescription.h"

#include <algorithm>
#include <cstring>

#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/ModInterface.h"

namespace {

// Version strings and mod keys are plain ASCII; anything else becomes '?'.
std::string NarrowDescriptionText(std::u16string_view text, size_t limit)
{
    // The limit counts UTF-16 units and each unit yields one char, so the result never exceeds it;
    // a surrogate pair becomes two '?'.
    std::string out;
    for (char16_t c : text.substr(0, limit)) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

LocString WidenDescriptionText(const std::string& text)
{
    return LocString(std::u16string(text.begin(), text.end()));
}

std::string CutNarrow(const char* text, size_t limit)
{
    std::string out = text != nullptr ? text : "";
    if (out.size() > limit) out.resize(limit);
    return out;
}

std::u16string CutWide(std::u16string_view text, size_t limit)
{
    // The text ends at its first terminator, as a fixed field's would.
    const size_t end = text.find(u'\0');
    // Without a terminator, find gives npos, the largest size_t, and min falls to the limit or the
    // length. For "ab", a zero and "cd" with limit 31 it takes min(31, 2, 5) = 2 units.
    return std::u16string(text.substr(0, std::min({limit, end, text.size()})));
}

} // namespace

// One slot each of Human, Observer, Missing and MissingObserver gives maxPlaces 4, placesTaken 2,
// observerPlaces 2 and observersPresent 1. A case that raises a narrower count also raises the
// wider ones, so none can exceed maxPlaces.
LobbyPlaceCounts CountLobbyPlaces(const GameInfo& info)
{
    LobbyPlaceCounts counts;
    for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
        switch (info.GetPlayerConst(i).type) {
        case PlayerType::Human:
        case PlayerType::Remote:
            ++counts.maxPlaces;
            ++counts.placesTaken;
            break;
        case PlayerType::Observer:
            ++counts.maxPlaces;
            ++counts.placesTaken;
            ++counts.observerPlaces;
            ++counts.observersPresent;
            break;
        case PlayerType::MissingObserver:
            ++counts.maxPlaces;
            ++counts.observerPlaces;
            break;
        case PlayerType::Missing: ++counts.maxPlaces; break;
        default: break;
        }
    }
    return counts;
}

// Assigns each field of out, so a reused summary keeps nothing old; a field added to
// LobbyLANGameSummary must be filled here as well.
void LobbyGameDescription::Body::WriteSummary(LobbyLANGameSummary& out) const
{
    out.version = NarrowDescriptionText(GetVersionText(), LobbyLANGameSummary::kVersionLength);
    out.modName = NarrowDescriptionText(GetModName(), LobbyLANGameSummary::kModNameLength);
    out.modDisplayName = CutWide(GetModDisplayName(), LobbyLANGameSummary::kModDisplayNameLength);
    out.modVersion = NarrowDescriptionText(GetModVersion(), LobbyLANGameSummary::kModVersionLength);
    out.scenarioName = CutWide(GetScenarioName(), LobbyLANGameSummary::kScenarioNameLength);
    out.observerPlusOpenCount = GetObserverPlaces();
    out.observerCount = GetObserversPresent();
    out.devMode = GetDevModeFlag();
    out.hasPassword = HasPassword() ? 1 : 0;
    GetOptions(out.options);
    GetWinConditions(out.winConditions);
}

void LobbyGameDescription::GetOptions(std::vector<GameOption>& out) const
{
    if (m_body) {
        m_body->GetOptions(out);
    } else {
        out.clear();
    }
}

void LobbyGameDescription::GetWinConditions(std::vector<std::pair<int32_t, LocString>>& out) const
{
    if (m_body) {
        m_body->GetWinConditions(out);
    } else {
        out.clear();
    }
}

void LobbyGameDescription::WriteSummary(LobbyLANGameSummary& out) const
{
    if (m_body) {
        m_body->WriteSummary(out);
    } else {
        out = LobbyLANGameSummary{};
    }
}

// Fills a local summary and replaces m_summary in one step at the end, so old options or mod texts
// cannot linger. The id, game name, places, open flag and host address are left as they were.
void LobbyLANGameDescription::UpdateFromGameInfo(const GameInfo& info)
{
    LobbyLANGameSummary summary;
    summary.version = CutNarrow(AppConfig::GetVersionString(), LobbyLANGameSummary::kVersionLength);
    const ModInterface* mods = ModInterface::Instance();
    if (const ModInfo* mod = mods != nullptr ? mods->GetCurrentModInfo() : nullptr) {
        summary.modName = CutNarrow(mod->Name, LobbyLANGameSummary::kModNameLength);
        summary.modDisplayName =
            CutWide(std::u16string_view(mod->UIName, ModInfo::kUINameSize), LobbyLANGameSummary::kModDisplayNameLength);
        // strnlen stops at the array's end, as a full field may have no terminator; the temporary
        // string supplies one and lives until CutNarrow has returned.
        summary.modVersion =
            CutNarrow(std::string(mod->ModVersion, strnlen(mod->ModVersion, sizeof mod->ModVersion)).c_str(),
                      LobbyLANGameSummary::kModVersionLength);
    }
    summary.scenarioName = CutWide(info.GetScenarioInfo().GetName(), LobbyLANGameSummary::kScenarioNameLength);
    summary.options = info.GetOptions();
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    for (int32_t id : info.GetWinConditions()) {
        LocString name;
        if (races != nullptr) {
            const int32_t position = races->FindWinConditionByID(id);
            const char* key = races->GetWinConditionName(position);
            // Names are looked up by position, not by id. A position without a key leaves the name
            // empty, but the id is still added below, so the list keeps one entry per id in the
            // game's order.
            if (key != nullptr && key[0] != '\0') races->GetWinConditionDisplayName(position, name);
        }
        summary.winConditions.emplace_back(id, std::move(name));
    }
    summary.observerPlusOpenCount = static_cast<int32_t>(info.CountPlayersOfType(PlayerType::Observer) +
                                                         info.CountPlayersOfType(PlayerType::MissingObserver));
    summary.observerCount = static_cast<int32_t>(info.CountPlayersOfType(PlayerType::Observer));
    const ApplicationServices* app = ApplicationServices::Instance();
    summary.devMode = app != nullptr && app->IsDevMode() ? 1 : 0;
    summary.hasPassword = info.IsPasswordProtected() ? 1 : 0;
    m_summary = std::move(summary);
}

LocString LobbyLANGameDescription::GetVersionText() const
{
    return WidenDescriptionText(m_summary.version);
}

LocString LobbyLANGameDescription::GetModName() const
{
    return WidenDescriptionText(m_summary.modName);
}

LocString LobbyLANGameDescription::GetModVersion() const
{
    return WidenDescriptionText(m_summary.modVersion);
}

void LobbyLANGameDescription::ApplyAnnouncement(uint64_t id, std::u16string gameName, const LobbyPlaceCounts& places,
                                                LobbyLANGameSummary summary, std::string hostAddress)
{
    m_id = id;
    m_gameName = std::move(gameName);
    m_maxPlaces = places.maxPlaces;
    m_placesTaken = places.placesTaken;
    m_summary = std::move(summary);
    // These two must follow the move, which overwrites the whole of m_summary; the counts in
    // places win over those that came in the summary.
    m_summary.observerPlusOpenCount = places.observerPlaces;
    m_summary.observerCount = places.observersPresent;
    m_hostAddress = std::move(hostAddress);
}

std::u16string LobbyLANGameDescription::GetGameName() const
{
    return m_gameName.empty() ? std::u16string(u"LobbyLANGameName") : m_gameName;
}

bool MakeDirectConnectionGame(std::u16string_view address, uint16_t port, LobbyGameDescription& out)
{
    constexpr size_t kMaxAddressLength = 15;
    if (port == 0 || address.empty() || address.size() > kMaxAddressLength) return false;
    std::string host;
    int parts = 0;
    size_t digits = 0;
    int value = 0;
    // Runs one step past the end and treats that step as a dot, so the last number is closed by
    // the same code as the others.
    for (size_t i = 0; i <= address.size(); ++i) {
        const bool end = i == address.size();
        const char16_t c = end ? u'.' : address[i];
        if (c >= u'0' && c <= u'9') {
            // Three digits at most keep value at 999 or below, so it cannot overflow before the
            // 255 test.
            if (++digits > 3) return false;
            value = value * 10 + (c - u'0');
            continue;
        }
        // digits is 0 here for a leading, doubled or trailing dot, as in "1..2.3".
        if (c != u'.' || digits == 0 || value > 255) return false;
        // "010" is 10: the address goes on without leading zeros.
        host += (parts++ == 0 ? "" : ".") + std::to_string(value);
        digits = 0;
        value = 0;
    }
    if (parts != 4) return false;
    auto body = std::make_shared<LobbyLANGameDescription>();
    // Nothing but the address is known at this point, so the id stays 0 and GetGameName gives its
    // fixed text.
    body->SetHostAddress(host + ":" + std::to_string(port));
    out = LobbyGameDescription(std::move(body));
    return true;
}
