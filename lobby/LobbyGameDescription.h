#pragma once
// A game that can be joined, as the game lists and join requests pass it: a
// shared handle to an abstract description (the body). A body lives as
// long as any handle refers to it; a default handle has none and answers
// empty values.
#include <cstdint>
#include <memory>
#include <string>

class LobbyGameDescription {
public:
    class Body {
    public:
        virtual ~Body() = default;
        virtual std::u16string GetGameName() const = 0;
        virtual std::u16string GetScenarioName() const { return u""; }
        // Slots that are not computer players.
        virtual int32_t GetMaxPlaces() const { return 0; }
        virtual int32_t GetPlacesTaken() const { return 0; }
        virtual bool HasPassword() const { return false; }
        // Identity in the game lists.
        virtual uint64_t GetId() const { return 0; }
    };

    LobbyGameDescription() = default;
    explicit LobbyGameDescription(std::shared_ptr<Body> body) : m_body(std::move(body)) {}

    const Body* GetBody() const { return m_body.get(); }
    std::u16string GetGameName() const { return m_body ? m_body->GetGameName() : u""; }
    std::u16string GetScenarioName() const { return m_body ? m_body->GetScenarioName() : u""; }
    int32_t GetMaxPlaces() const { return m_body ? m_body->GetMaxPlaces() : 0; }
    int32_t GetPlacesTaken() const { return m_body ? m_body->GetPlacesTaken() : 0; }
    bool HasPassword() const { return m_body && m_body->HasPassword(); }
    uint64_t GetId() const { return m_body ? m_body->GetId() : 0; }
    // Always 0: joinable.
    int32_t GetJoinState() const { return 0; }
    // Handles sharing one body.
    long GetUseCount() const { return m_body.use_count(); }

private:
    std::shared_ptr<Body> m_body;
};

// A game found on the LAN: its name is the fixed text "LobbyLANGameName",
// its counts 0 and its identity 0, so LAN games cannot be told apart by id.
class LobbyLANGameDescription final : public LobbyGameDescription::Body {
public:
    explicit LobbyLANGameDescription(std::u16string scenarioName = u"") : m_scenarioName(std::move(scenarioName)) {}
    std::u16string GetGameName() const override { return u"LobbyLANGameName"; }
    std::u16string GetScenarioName() const override { return m_scenarioName; }

private:
    std::u16string m_scenarioName;
};
