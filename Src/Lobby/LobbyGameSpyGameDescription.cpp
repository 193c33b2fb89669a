/*
 * Converts between the three forms of an internet game: the local GameInfo, the library's session
 * description and the online service's advertisement. A host fills a description from its game and
 * writes the keyed values out as text. On the other side SessionFromAdvertisement reads that text
 * back, and GetOptions and GetWinConditions walk the numbered keys. Writer and readers must agree
 * on the key prefixes and on indexes that run from 0 without gaps, because reading ends at the
 * first missing pair.
 */
#include "Src/Lobby/LobbyGameSpyGameDescription.h"

#include <cstring>

#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/ModInterface.h"
#include "corvex/internal/core/OnlineRecords.h"

namespace {

// Joins prefix and decimal index without padding, so "oid" and 12 give "oid12".
std::u16string GameSpyDescKey(const char16_t* prefix, size_t index)
{
    std::u16string key(prefix);
    for (char c : std::to_string(index)) key.push_back(static_cast<char16_t>(c));
    return key;
}

// Stops at the first terminator or after size characters, so a full array without a terminator is
// not overrun.
std::u16string GameSpyDescWiden(const char* text, size_t size)
{
    std::u16string out;
    // The unsigned step prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9 where char
    // is signed.
    for (size_t i = 0; i < size && text[i] != '\0'; ++i) out.push_back(static_cast<unsigned char>(text[i]));
    return out;
}

// Whether `key` is `prefix` followed by decimal digits only.
bool GameSpyDescIsListKey(const std::u16string& key, std::u16string_view prefix)
{
    // The bare prefix does not count: "oid" fails, "oid7" passes, and "oid7x" is turned down by
    // the digit loop.
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < key.size(); ++i) {
        if (key[i] < u'0' || key[i] > u'9') return false;
    }
    return true;
}

} // namespace

// Looks up the current mod and its rules, then hands over to the overload below. If either is
// missing it returns before touching the session.
void LobbyGameSpyGameDescription::UpdateFromGameInfo(const GameInfo& info)
{
    const ModInterface* mods = ModInterface::Instance();
    const ModInfo* mod = mods != nullptr ? mods->GetCurrentModInfo() : nullptr;
    RaceInterface* races = GameInfoServices::Get().GetRaceInterface();
    if (mod == nullptr || races == nullptr) return;
    UpdateFromGameInfo(info, *mod, *races);
}

// Overwrites the plain fields first, then replaces the numbered lists. Session fields not named
// here, such as the session id and host value, keep what they held.
void LobbyGameSpyGameDescription::UpdateFromGameInfo(const GameInfo& info, const ModInfo& modInfo, RaceInterface& rules)
{
    const ModInfo* mod = &modInfo;
    RaceInterface* races = &rules;
    m_session.scenarioName = info.GetScenarioInfo().GetName();
    const char* version = AppConfig::GetVersionString();
    // A null version is given size 0, so the text is never read and the result is empty.
    m_session.versionText = GameSpyDescWiden(version, version != nullptr ? std::strlen(version) : 0);
    m_session.portValue = kLobbyGamePort;
    const LobbyPlaceCounts places = CountLobbyPlaces(info);
    m_session.observersPresent = places.observersPresent;
    m_session.observerPlaces = places.observerPlaces;
    m_session.playersPresent = places.placesTaken;
    m_session.maxPlaces = places.maxPlaces;
    const std::u16string_view uiName(mod->UIName, ModInfo::kUINameSize);
    // Without a terminator find returns npos, and substr then takes the whole fixed-size field.
    m_session.modDisplayName = std::u16string(uiName.substr(0, uiName.find(u'\0')));
    m_session.modKey = GameSpyDescWiden(mod->Name, sizeof mod->Name);
    m_session.modVersion = GameSpyDescWiden(mod->ModVersion, sizeof mod->ModVersion);
    m_session.gameName = info.GetGameName();
    m_session.passwordFlag = info.IsPasswordProtected() ? 1 : 0;
    const ApplicationServices* app = ApplicationServices::Instance();
    m_session.devMode = app != nullptr && app->IsDevMode() ? 1 : 0;

    // The lists are written whole: keys of a longer list before would
    // otherwise read back as options and win conditions the game no
    // longer has.
    std::vector<std::u16string> stale;
    // Keys are gathered first and removed after the walk, so the set does not change while
    // ForEachKey is going through it. None of the four prefixes begins another, so a key is
    // gathered at most once.
    m_session.ForEachKey([&stale](const std::u16string& key) {
        for (const char16_t* prefix : {u"oid", u"oc", u"wid", u"wn"}) {
            if (GameSpyDescIsListKey(key, prefix)) stale.push_back(key);
        }
    });
    for (const std::u16string& key : stale) m_session.RemoveValue(key);

    const std::vector<GameOption>& options = info.GetOptions();
    for (size_t k = 0; k < options.size(); ++k) {
        // If the id fits but the choice does not, a lone "oid" key stays behind. GetOptions needs
        // both halves of a pair, so it ends there and returns the complete ones before it.
        if (!m_session.SetValue(GameSpyDescKey(u"oid", k), options[k].id) ||
            !m_session.SetValue(GameSpyDescKey(u"oc", k), static_cast<int32_t>(options[k].choice))) {
            break; // the description holds no more
        }
    }
    const std::vector<int32_t> winConditions = info.GetWinConditions();
    for (size_t k = 0; k < winConditions.size(); ++k) {
        LocString name;
        // Rules are addressed by position, not id, so the id is translated before either name is
        // asked for.
        const int32_t position = races->FindWinConditionByID(winConditions[k]);
        const char* key = races->GetWinConditionName(position);
        // The display name is fetched only if the position has a non-empty key name; otherwise the
        // text stays that of an empty LocString. The id is still written, so later indexes do not
        // shift.
        if (key != nullptr && key[0] != '\0') races->GetWinConditionDisplayName(position, name);
        std::u16string text(name);
        // Cut to the description's text limit beforehand, so a long name is shortened rather than
        // offered whole.
        if (text.size() > GSLobbySessionDesc::kMaxTextLength) text.resize(GSLobbySessionDesc::kMaxTextLength);
        if (!m_session.SetValue(GameSpyDescKey(u"wid", k), winConditions[k]) ||
            !m_session.SetValue(GameSpyDescKey(u"wn", k), text)) {
            break;
        }
    }
}

// Works on a fresh description, so no keys from an earlier game can get into the text.
std::string LobbyGameSpyGameDescription::AdvertisedOptions(const GameInfo& info)
{
    LobbyGameSpyGameDescription description;
    description.UpdateFromGameInfo(info);
    return description.m_session.WriteKeyedValues();
}

std::string LobbyGameSpyGameDescription::AdvertisedOptions(const GameInfo& info, const ModInfo& mod,
                                                           RaceInterface& races)
{
    LobbyGameSpyGameDescription description;
    description.UpdateFromGameInfo(info, mod, races);
    return description.m_session.WriteKeyedValues();
}

// Fills the plain fields from the advertisement's own members and the numbered lists from its
// options text. Fields not set by either keep the defaults of a new GSLobbySessionDesc.
GSLobbySessionDesc
LobbyGameSpyGameDescription::SessionFromAdvertisement(const Corvex::MatchAdvertisementInfo& advertisement)
{
    GSLobbySessionDesc session;
    session.sessionId = static_cast<uint64_t>(advertisement.matchId);
    session.gameName = advertisement.name.c_str();
    session.scenarioName = advertisement.mapName.c_str();
    session.maxPlaces = advertisement.maxPlayers;
    session.passwordFlag = advertisement.passworded ? 1 : 0;
    // Only the low 16 bits of the slot value are kept.
    session.hostValue = static_cast<uint16_t>(advertisement.HostSlotValue());
    int32_t present = 0;
    for (const Corvex::SlotInfo& slot : advertisement.slots) {
        // A profile id of -1 marks a slot with no occupant, so three slots holding 41, -1 and 77
        // count as two players.
        if (slot.occupant.profileId != -1) ++present;
    }
    session.playersPresent = present;
    // The length is passed along with the pointer, so the text is not cut at an embedded
    // terminator.
    session.ReadKeyedValues(std::string_view(advertisement.options.c_str(), advertisement.options.Length()));
    return session;
}

// Does not clear out first. With oid0, oc0, oid1 and oc2 present, only option 0 is appended,
// because index 1 has no choice.
void LobbyGameSpyGameDescription::GetOptions(std::vector<GameOption>& out) const
{
    // Each index needs a key of its own, so the walk ends within the
    // description's key bound whatever its keys say.
    for (size_t k = 0; k < GSLobbySessionDesc::kMaxKeys; ++k) {
        int32_t id = 0;
        int32_t choice = 0;
        if (!m_session.GetValue(GameSpyDescKey(u"oid", k), id) || !m_session.GetValue(GameSpyDescKey(u"oc", k), choice))
            return;
        // Choices are stored as signed 32-bit values; casting back restores the original, even one
        // above 0x7FFFFFFF.
        out.push_back(GameOption{id, static_cast<uint32_t>(choice)});
    }
}

// Follows the same pairing rule as the options: an id without its name key ends the list. A name
// that is present but empty is still a complete pair.
void LobbyGameSpyGameDescription::GetWinConditions(std::vector<std::pair<int32_t, LocString>>& out) const
{
    for (size_t k = 0; k < GSLobbySessionDesc::kMaxKeys; ++k) {
        int32_t id = 0;
        std::u16string name;
        if (!m_session.GetValue(GameSpyDescKey(u"wid", k), id) || !m_session.GetValue(GameSpyDescKey(u"wn", k), name))
            return;
        out.emplace_back(id, LocString(name));
    }
}
