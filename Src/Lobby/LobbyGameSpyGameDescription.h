#pragma once
// The description of an internet game: one session description of the
// GameSpy lobby library, made from a session the library knows, from a
// match advertisement of the online service, or from the local game
// description while this machine hosts or sets up a game. Game options and
// win conditions travel as keyed values: "oid"/"oc" + index (option id and
// choice) and "wid"/"wn" + index (win-condition id and display name),
// indexes counted from 0.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Engine/GameSpy/GSLobbySessionDesc.h"
#include "Src/Lobby/LobbyGameDescription.h"

class RaceInterface;
struct ModInfo;
namespace Corvex {
struct MatchAdvertisementInfo;
}

class LobbyGameSpyGameDescription final : public LobbyGameDescription::Body {
public:
    // The game port a description made from a game description carries.
    static constexpr int32_t kLobbyGamePort = 6112;

    LobbyGameSpyGameDescription() = default;
    explicit LobbyGameSpyGameDescription(const GSLobbySessionDesc& session) : m_session(session) {}

    void SetSessionDesc(const GSLobbySessionDesc& session) { m_session = session; }
    const GSLobbySessionDesc& GetSessionDesc() const { return m_session; }

    // Fills the description for a game hosted or set up on this machine.
    // Nothing changes without a current mod or its race interface. The
    // option and win-condition keys are those of the game's current lists:
    // any left from a longer list before are removed.
    void UpdateFromGameInfo(const GameInfo& info);
    // The same with the mod and its rules given.
    void UpdateFromGameInfo(const GameInfo& info, const ModInfo& mod, RaceInterface& races);

    // The option and win-condition keyed values of the game, in the text
    // form an advertisement carries (GSLobbySessionDesc::WriteKeyedValues);
    // empty without a current mod or its race interface.
    static std::string AdvertisedOptions(const GameInfo& info);
    static std::string AdvertisedOptions(const GameInfo& info, const ModInfo& mod, RaceInterface& races);

    // A game of the online service's game list: the match id, name, map,
    // places, password flag, the host's slot value and the occupied slots;
    // the keyed values come from the advertisement's options text when it
    // holds any that read (an unreadable one adds none).
    static GSLobbySessionDesc SessionFromAdvertisement(const Corvex::MatchAdvertisementInfo& advertisement);

    std::u16string GetGameName() const override { return m_session.gameName; }
    std::u16string GetScenarioName() const override { return m_session.scenarioName; }
    LocString GetVersionText() const override { return LocString(m_session.versionText); }
    LocString GetModName() const override { return LocString(m_session.modKey); }
    LocString GetModVersion() const override { return LocString(m_session.modVersion); }
    std::u16string GetModDisplayName() const override { return m_session.modDisplayName; }
    uint8_t GetDevModeFlag() const override { return m_session.devMode; }
    bool GetSecondFlag() const override { return m_session.secondFlag != 0; }
    int32_t GetMaxPlaces() const override { return m_session.maxPlaces; }
    int32_t GetPlacesTaken() const override { return m_session.playersPresent; }
    int32_t GetObserverPlaces() const override { return m_session.observerPlaces; }
    int32_t GetObserversPresent() const override { return m_session.observersPresent; }
    int32_t GetHostValue() const override { return m_session.hostValue; }
    bool IsOpen() const override { return false; }
    bool HasPassword() const override { return m_session.passwordFlag != 0; }
    uint64_t GetId() const override { return m_session.sessionId; }
    // Both lists are appended to, in index order, up to the first index
    // whose pair is incomplete.
    void GetOptions(std::vector<GameOption>& out) const override;
    void GetWinConditions(std::vector<std::pair<int32_t, LocString>>& out) const override;

private:
    GSLobbySessionDesc m_session;
};
