#pragma once
// The base of the two campaign screens that show the player's commander as
// a 3D model beside their Flash movie: the commander screen
// (MetaMapCommanderForm.h) and the war gear screen
// (MetaMapWarGearSelectionForm.h). An item of war gear is owned (existing),
// marked for purchase, available (its prerequisites owned or marked) or
// unavailable. The model shows the choice at once: one item per clause (the
// model's motion variable), an equipped one winning over one that is not,
// and an equipped upgrade over the item it requires.
//
// Both fill their list of war gear from the campaign interface on entering
// (items whose clause texts name nothing are left out with a warning) and
// stop the preview on leaving. The campaign is fetched at every use, from
// the loaded mod unless a test handed one in (UseCampaign).
//
// Registered with the screen manager: they bind in OnCreate and their
// destructors unbind and unload their screens. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/UnitCustomizationPreviewWidget.h"

class CampaignInterface;

class MetaMapWarGearBase : public MetaMapBase {
public:
    using Completion = std::function<void(int32_t done)>;

    // The movie's item slots.
    static constexpr int32_t kSlotCount = 10;
    static constexpr const char* kUnitCentre = "wargear_unit_center";
    static constexpr const char* kPresence = "Wargear Screen";
    static constexpr const char* kDisplay = "custPreviewDisplay";

    enum WarGearState : int32_t { kUnavailable = 0, kExisting = 1, kPurchase = 2, kAvailable = 3 };

    struct WarGearEntry {
        int32_t id = -1;
        // The movie's item slot: an item left out still uses up its slot,
        // so the slot may lie past the entry's place in the list.
        int32_t slot = -1;
        int32_t state = kUnavailable;
        std::string clause;
        std::string equippedValue;
        std::string unequippedValue;
        bool opacityApplies = false;
        float opacity = 1.0f;
        bool countsForStats = false;
        int32_t statEquipped = 0;
        int32_t statUnequipped = 0;
        std::vector<int32_t> prerequisites;

        // Owned or marked for purchase.
        bool IsEquipped() const { return state == kExisting || state == kPurchase; }
        bool Requires(int32_t item) const;
    };
    using WarGearList = std::vector<WarGearEntry>;

    // The commander's three statistics as the movie shows them.
    struct CommanderStatistics {
        int32_t first = 0;
        int32_t second = 0;
        int32_t third = 0;
    };

    MetaMapWarGearBase(const char* screenName, const char* cameraKey, const char* camera, bool commanderMode,
                       bool cameraOption);
    ~MetaMapWarGearBase() override;

    void OnCreate(UI::Screen* screen) override;

    // The entry shown for each clause, by clause (see the top comment):
    // walking the list in slot order, a later entry takes a clause from an
    // unequipped one when it is equipped, and from an equipped one only when
    // it is equipped and requires it.
    static std::map<std::string, const WarGearEntry*> ChooseClauses(const WarGearList& list);
    // Brings the states in line with what is owned or marked, until nothing
    // changes: an unavailable item whose prerequisites are all taken becomes
    // available; a marked or available one with a prerequisite missing
    // becomes unavailable (so removing a purchase drops what needs it).
    static void WalkStates(WarGearList& list);
    // The ids owned or marked, in slot order.
    static std::vector<int32_t> TakenIds(const WarGearList& list);

    // Not owned, outlives the form; null (the default) is the loaded mod's.
    void UseCampaign(CampaignInterface* campaign) { m_campaign = campaign; }
    const WarGearList& GetWarGear() const { return m_warGear; }
    // The movie's slot of a listed war gear id, -1 when it is not listed.
    int32_t FindSlot(int32_t id) const;
    int32_t GetMaxWarGear() const { return m_maxWarGear; }
    bool IsCommanderMode() const { return m_commanderMode; }
    UnitCustomizationPreviewWidget& GetPreview() { return m_preview; }
    bool HasCompletion() const { return static_cast<bool>(m_completion); }
    void SetCompletion(Completion completion) { m_completion = std::move(completion); }

protected:
    virtual void OnEnter();
    virtual void OnLeave();

    CampaignInterface* Campaign() const;
    // The chosen clauses into the preview, with the opacity of an equipped
    // translucent item.
    void ApplyWarGearToPreview();
    CommanderStatistics ComputeStatistics(CampaignInterface& campaign) const;
    WarGearEntry* FindEntry(int32_t id);

    UI::SwfWidget m_swf;
    UI::ArtLabel m_background;
    UnitCustomizationPreviewWidget m_preview;
    int32_t m_maxWarGear = 0;
    WarGearList m_warGear;
    std::map<int32_t, int32_t> m_index; // war gear id to slot
    Completion m_completion;
    bool m_commanderMode = false;
    int32_t m_army = -1;

private:
    void OnActivate(bool active);
    void OnUpdate(float frameTime);
    void FillWarGear(CampaignInterface& campaign);
    void HideSlot(int32_t slot);

    CampaignInterface* m_campaign = nullptr;
};
