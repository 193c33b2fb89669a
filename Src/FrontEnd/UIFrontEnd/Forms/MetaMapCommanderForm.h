#pragma once
// The campaign's commander screen, "MetaMapCommander": requisition,
// statistics, the starting squads (owned, or for sale at their possibly
// reduced cost), the race powers of the player's territories and those of
// the rivals' strongholds. A squad for sale is bought after a yes in the
// campaign message box; a stronghold opens its story; "Wargear" leaves for
// the war gear screen (which comes back here), "Back" for the map. The
// list of war gear and the model's preview are MetaMapWarGearBase's.
//
// Registered with the screen manager: it binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapWarGearBase.h"

class CampaignInterface;

class MetaMapCommanderScreen final : public MetaMapWarGearBase {
public:
    static constexpr const char* kScreenName = "MetaMapCommander";
    static constexpr int32_t kTutorial = 13;
    static constexpr int32_t kSquadSlots = 16;
    static constexpr int32_t kAbilitySlots = 2;
    static constexpr int32_t kStrongholdSlots = 8;
    static constexpr uint32_t kBuyQuestion = 1665012;
    static constexpr const char* kSquadButtonPrefix = "BonusUnit";

    struct StartingSquad {
        int32_t squad = -1;
        bool bought = false;
    };

    MetaMapCommanderScreen();
    ~MetaMapCommanderScreen() override;

    void OnCreate(UI::Screen* screen) override;

    const std::vector<StartingSquad>& GetStartingSquads() const { return m_squads; }

private:
    void OnEnter() override;
    void ShowStartingSquads(CampaignInterface& campaign);
    void ShowAbilities(CampaignInterface& campaign);
    void ShowStrongholds(CampaignInterface& campaign);
    void ShowRequisition(CampaignInterface& campaign);
    void OnSquadButton(const std::string& button);
    void BuySquad(size_t index, int32_t squad);
    void OnStrongholdButton(const std::string& button);
    void LeaveForWarGear();
    void LeaveForMap();

    std::vector<StartingSquad> m_squads;
};
