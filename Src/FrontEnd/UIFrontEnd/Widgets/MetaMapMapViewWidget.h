#pragma once
// The 3D campaign map of the campaign map view screen: one overlay model
// per territory, the map model with its cameras and one extra model per
// planet, all named by the campaign interface of the active mod.
//
// Each territory's overlay draws over the map (no depth test) tinted by a
// shader hook: its owner's army colour when the overlay mode shows that
// owner, else opaque black; the selected territory pulses (or blinks, for
// a tutorial's focus) toward the selected colour, and the territory under
// the pointer takes the highlight colour. The widget keeps the screen's
// Flash overlay in step with the campaign: commander icons (an army's icon
// moves one UpdateMap after the army did), territory strengths, attack and
// move arrows and the armies' stronghold states.
//
// The screen calls Load only while a campaign is in progress, UpdateMap
// every frame between Activate and Deactivate, and Unload before it deletes
// the widget. Territory ids the campaign reports invalid are ignored by the
// selection and highlight operations. Main thread only.
#include "Src/FrontEnd/UIFrontEnd/Widgets/ModelWidget.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace UI {
class SwfWidget;
}

class MetaMapMapViewWidget : public ModelWidget {
public:
    static constexpr const char* kCameraName = "MapViewCamera";
    static constexpr const char* kLightName = "Meta Map Light";

    // The Flash widget is the screen's (not owned; it outlives the widget).
    MetaMapMapViewWidget(UI::Screen* screen, const char* widgetName, UI::SwfWidget* flash);
    ~MetaMapMapViewWidget() override;

    void Load() override;
    void Unload() override;
    void Activate() override;
    void Deactivate() override;
    // The base's camera with the aspect ratio of a 4:3 window, whatever the
    // window's: the map's cameras frame a 4:3 picture.
    CameraDesc& GetCamera(CameraDesc& out) override;
    void RenderModelSlot(int32_t index) override;

    // "OverlayOff" (false, false), "OverlayPlayer" (true, false), "OverlayAll"
    // (true, true).
    void SetOverlay(bool showOwn, bool showOthers);
    void SetTerritoryStrength(int32_t territory, int32_t strength);
    void ClearAttackArrows();
    void ShowArrow(int32_t territory, bool attack);
    // Redrawn only when the three ids change; three invalid ids clear it.
    void ShowBattleArrow(int32_t attacking, int32_t defending, int32_t third);
    void MarkSelectedTerritory(int32_t territory);
    void HighlightTerritory(int32_t territory);
    void UnhighlightTerritory(int32_t territory);
    void RefreshOverlay();
    void SetTerritoryRace(int32_t territory);
    // Stops the commander icons following the armies until RefreshOverlay.
    void PlayActionOnAll(const char* action);
    void ZoomPlanet(int32_t territory, bool in);
    bool StartCannonEffect(int32_t territory);
    void FastForwardMap();
    // Every frame: the base's update, pending icon moves, the icons, then
    // the pulse colour for that territory (blinking once a second when
    // `blink`, else pulsing over the campaign's period).
    void UpdateMap(float dt, int32_t territory, bool blink);

    // The colours the territory hooks read (bytes from the lowest: blue,
    // green, red, alpha); program-wide, as the hooks are.
    static uint32_t GetOwnerColour();
    static uint32_t GetPulseColour();
    static uint32_t GetHighlightColour();
    // The hooks themselves, for telling which one a territory has.
    static ShaderImp::ApplyHook OwnerColourHook();
    static ShaderImp::ApplyHook PulseHook();
    static ShaderImp::ApplyHook HighlightHook();

    float GetPulseTime() const { return m_pulseTime; }
    int32_t GetHighlightedTerritory() const { return m_highlighted; }
    int32_t GetSelectedTerritory() const { return m_selectedTerritory; }
    int32_t GetFirstTerritoryModel() const { return m_firstTerritoryModel; }
    int32_t GetMapModel() const { return m_mapModel; }
    const std::map<std::string, int32_t>& GetExtraModels() const { return m_extraModels; }
    bool AreIconsActive() const { return m_iconsActive; }
    bool IsZoomedIn() const { return m_zoomedIn; }
    const std::vector<int32_t>& GetIconTerritories() const { return m_iconTerritories; }

private:
    int32_t TerritoryModel(int32_t territory) const { return m_firstTerritoryModel + territory; }
    bool IsTerritoryModel(int32_t index) const { return index >= m_firstTerritoryModel && index < m_mapModel; }
    // The owner's colour when the overlay shows that owner, else `otherwise`.
    uint32_t OverlayColour(int32_t territory, uint32_t otherwise) const;
    void SetTerritoryHook(int32_t territory, ShaderImp::ApplyHook hook);
    void ShowCommanderIcon(int32_t army);
    void MoveCommanderIcon(int32_t army, int32_t territory);
    void SetTerritoryVariables();
    void AddCannonEvents();
    void Invoke(const char* method);
    void Invoke(const char* method, int32_t first);
    void Invoke(const char* method, int32_t first, int32_t second);

    float m_pulseTime = 0.0f;
    bool m_showOwn = false;
    bool m_showOthers = false;
    int32_t m_highlighted;
    int32_t m_selectedTerritory;
    std::vector<int32_t> m_armyTerritories;
    int32_t m_lastArrow[3];
    int32_t m_firstTerritoryModel = 0;
    int32_t m_mapModel = 0;
    int32_t m_firstExtraModel = 0;
    std::map<std::string, int32_t> m_extraModels;
    bool m_iconsActive = true;
    bool m_zoomedIn = false;
    std::vector<int32_t> m_iconTerritories;
    std::vector<std::pair<float, int32_t>> m_pendingIconMoves;
    UI::SwfWidget* m_flash; // the screen's
};
