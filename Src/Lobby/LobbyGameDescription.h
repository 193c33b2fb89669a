#pragma once
// A game that can be joined, as the game lists, join requests and the
// scripted front end pass it: a shared handle to an abstract description
// (the body). A body lives as long as any handle refers to it, so a game
// removed from a list stays valid for a join request that still holds it;
// a default handle has none and answers empty values.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Loc/LocString.h"
#include "Src/GameSetup/GameInfo.h"

// What a LAN game announces of itself, built from the hosting machine's
// game description. Texts are cut to their fields' widths.
struct LobbyLANGameSummary {
    static constexpr size_t kVersionLength = 15;
    static constexpr size_t kModNameLength = 31;
    static constexpr size_t kModDisplayNameLength = 31;
    static constexpr size_t kModVersionLength = 15;
    static constexpr size_t kScenarioNameLength = 64;

    std::string version;           // the application's version string
    std::string modName;           // the current mod's key
    std::u16string modDisplayName; // the current mod's display name
    std::string modVersion;
    std::u16string scenarioName;
    int32_t observerPlusOpenCount = 0; // slots of types 4 and 5
    int32_t observerCount = 0;         // slots of type 4
    uint8_t devMode = 0;
    uint8_t hasPassword = 0;
    std::vector<GameOption> options;                          // in the description's order
    std::vector<std::pair<int32_t, LocString>> winConditions; // id, the mod's display name
};

// The slot counts of a game list row, by slot type: every slot that is not
// a computer (0, 2, 4, 5, 6), those taken (0, 2, 4), observer places (4, 5)
// and observers present (4).
struct LobbyPlaceCounts {
    int32_t maxPlaces = 0;
    int32_t placesTaken = 0;
    int32_t observerPlaces = 0;
    int32_t observersPresent = 0;
};
LobbyPlaceCounts CountLobbyPlaces(const GameInfo& info);

class LobbyGameDescription {
public:
    class Body {
    public:
        virtual ~Body() = default;
        virtual std::u16string GetGameName() const = 0;
        virtual std::u16string GetScenarioName() const { return u""; }
        virtual LocString GetVersionText() const { return {}; }
        virtual LocString GetModName() const { return {}; }
        virtual LocString GetModVersion() const { return {}; }
        virtual std::u16string GetModDisplayName() const { return u""; }
        virtual uint8_t GetDevModeFlag() const { return 0; }
        virtual bool GetSecondFlag() const { return false; }
        // Slots that are not computer players.
        virtual int32_t GetMaxPlaces() const { return 0; }
        virtual int32_t GetPlacesTaken() const { return 0; }
        // Observer places, taken and open together.
        virtual int32_t GetObserverPlaces() const { return 0; }
        virtual int32_t GetObserversPresent() const { return 0; }
        // Below 1 the game list shows a placeholder.
        virtual int32_t GetHostValue() const { return 0; }
        virtual bool IsOpen() const { return false; }
        virtual bool HasPassword() const { return false; }
        // Identity in the game lists.
        virtual uint64_t GetId() const { return 0; }
        // (option id, choice) pairs, replacing `out`.
        virtual void GetOptions(std::vector<GameOption>& out) const { out.clear(); }
        // (id, display name) pairs, replacing `out`.
        virtual void GetWinConditions(std::vector<std::pair<int32_t, LocString>>& out) const { out.clear(); }
        // The description as a LAN game summary, from the operations above.
        virtual void WriteSummary(LobbyLANGameSummary& out) const;
        // Where the game's host takes joiners directly ("host:port"); empty
        // when the description does not know it (a join then goes by name).
        virtual std::string GetHostAddress() const { return {}; }
    };

    LobbyGameDescription() = default;
    explicit LobbyGameDescription(std::shared_ptr<Body> body) : m_body(std::move(body)) {}

    const Body* GetBody() const { return m_body.get(); }
    std::u16string GetGameName() const { return m_body ? m_body->GetGameName() : u""; }
    std::u16string GetScenarioName() const { return m_body ? m_body->GetScenarioName() : u""; }
    LocString GetVersionText() const { return m_body ? m_body->GetVersionText() : LocString(); }
    LocString GetModName() const { return m_body ? m_body->GetModName() : LocString(); }
    LocString GetModVersion() const { return m_body ? m_body->GetModVersion() : LocString(); }
    std::u16string GetModDisplayName() const { return m_body ? m_body->GetModDisplayName() : u""; }
    uint8_t GetDevModeFlag() const { return m_body ? m_body->GetDevModeFlag() : 0; }
    bool GetSecondFlag() const { return m_body && m_body->GetSecondFlag(); }
    int32_t GetMaxPlaces() const { return m_body ? m_body->GetMaxPlaces() : 0; }
    int32_t GetPlacesTaken() const { return m_body ? m_body->GetPlacesTaken() : 0; }
    int32_t GetObserverPlaces() const { return m_body ? m_body->GetObserverPlaces() : 0; }
    int32_t GetObserversPresent() const { return m_body ? m_body->GetObserversPresent() : 0; }
    int32_t GetHostValue() const { return m_body ? m_body->GetHostValue() : 0; }
    bool IsOpen() const { return m_body && m_body->IsOpen(); }
    bool HasPassword() const { return m_body && m_body->HasPassword(); }
    uint64_t GetId() const { return m_body ? m_body->GetId() : 0; }
    void GetOptions(std::vector<GameOption>& out) const;
    void GetWinConditions(std::vector<std::pair<int32_t, LocString>>& out) const;
    void WriteSummary(LobbyLANGameSummary& out) const;
    std::string GetHostAddress() const { return m_body ? m_body->GetHostAddress() : std::string(); }
    // Always 0: joinable.
    int32_t GetJoinState() const { return 0; }
    // Handles sharing one body.
    long GetUseCount() const { return m_body.use_count(); }

private:
    std::shared_ptr<Body> m_body;
};

// A game found on the LAN, or the peer set-up handler's own description of
// the current game; most of it comes from its summary. Its host value is 0.
// A description read from an announcement also carries what the summary
// lacks: the game's id (so LAN games can be told apart), its name, its
// places and the host's address. Without them (the set-up handler's own
// description, or an announcement with an empty name) the name is the
// fixed text "LobbyLANGameName" and the id and places are 0.
class LobbyLANGameDescription final : public LobbyGameDescription::Body {
public:
    LobbyLANGameDescription() = default;
    explicit LobbyLANGameDescription(LobbyLANGameSummary summary) : m_summary(std::move(summary)) {}

    // Rebuilds the summary from the game description, the application's
    // version and developer mode and the current mod (empty without one);
    // win-condition names come from the mod's rules.
    void UpdateFromGameInfo(const GameInfo& info);
    const LobbyLANGameSummary& GetSummary() const { return m_summary; }
    void SetOpen(bool open) { m_open = open; }

    // What an announcement says beside the summary (see ReadLanGameDescription).
    void ApplyAnnouncement(uint64_t id, std::u16string gameName, const LobbyPlaceCounts& places,
                           LobbyLANGameSummary summary, std::string hostAddress);

    std::u16string GetGameName() const override;
    std::u16string GetScenarioName() const override { return m_summary.scenarioName; }
    LocString GetVersionText() const override;
    LocString GetModName() const override;
    LocString GetModVersion() const override;
    std::u16string GetModDisplayName() const override { return m_summary.modDisplayName; }
    uint8_t GetDevModeFlag() const override { return m_summary.devMode; }
    int32_t GetMaxPlaces() const override { return m_maxPlaces; }
    int32_t GetPlacesTaken() const override { return m_placesTaken; }
    int32_t GetObserverPlaces() const override { return m_summary.observerPlusOpenCount; }
    int32_t GetObserversPresent() const override { return m_summary.observerCount; }
    bool IsOpen() const override { return m_open; }
    bool HasPassword() const override { return m_summary.hasPassword != 0; }
    uint64_t GetId() const override { return m_id; }
    void GetOptions(std::vector<GameOption>& out) const override { out = m_summary.options; }
    void GetWinConditions(std::vector<std::pair<int32_t, LocString>>& out) const override
    {
        out = m_summary.winConditions;
    }
    void WriteSummary(LobbyLANGameSummary& out) const override { out = m_summary; }
    std::string GetHostAddress() const override { return m_hostAddress; }
    void SetHostAddress(std::string address) { m_hostAddress = std::move(address); }

private:
    LobbyLANGameSummary m_summary;
    bool m_open = false;
    uint64_t m_id = 0;
    std::u16string m_gameName;
    int32_t m_maxPlaces = 0;
    int32_t m_placesTaken = 0;
    std::string m_hostAddress; // "host:port" of a game announced or named by address
};

// A game named by its host's address, as the direct-connection box joins
// it: `address` must be a dotted IPv4 address (four decimal numbers 0-255
// of one to three digits, at most 15 characters, nothing else), joined at
// `port` (not 0). False, `out` untouched, for anything else.
bool MakeDirectConnectionGame(std::u16string_view address, uint16_t port, LobbyGameDescription& out);
// The port a host takes joiners on when it was given no "-port": the
// transport's game socket shares the LAN port then.
inline constexpr uint16_t kDirectConnectionDefaultPort = 6112;
