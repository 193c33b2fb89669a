/*
 * Fills a model widget with the armies of the current campaign and moves the view between them.
 * Load adds one model per army and then the camera path; SelectRace picks a model, points the path
 * at its camera and takes over the army's ambient colour; ExitRace only flips a variable. With no
 * current campaign Load adds nothing, and the later calls then fail their range tests.
 */
#include "Src/FrontEnd/UIFrontEnd/Widgets/MetaMapRaceSelectionWidget.h"

#include "Mods/ModApi/CampaignInterface.h"
#include "Src/GameObj/GameObjData.h"

MetaMapRaceSelectionWidget::MetaMapRaceSelectionWidget(UI::Screen* screen, const char* widgetName)
    : ModelWidget(screen, widgetName)
{
    m_widget.BindRender([this] { Render(m_widget); });
}

MetaMapRaceSelectionWidget::~MetaMapRaceSelectionWidget() = default;

void MetaMapRaceSelectionWidget::Load()
{
    CampaignInterface* campaign = CurrentCampaign();
    if (campaign == nullptr) return;
    // Armies outside the campaign still take a place: were army 1 of 3 skipped, army 2's model
    // would land at index 1.
    for (int32_t army = 0; army < campaign->GetArmyCount(); ++army) {
        AddModel(campaign->IsArmyInCampaign(army) ? campaign->GetArmyModelName(army) : kDummyModel);
    }
    CreateCameraPath(kCameraName);
}

void MetaMapRaceSelectionWidget::Unload()
{
    // The path goes first, so that no camera input reads an instance while the models are being
    // freed.
    RemoveCameraPath();
    ReleaseModels();
}

void MetaMapRaceSelectionWidget::SelectRace(int32_t army)
{
    CampaignInterface* campaign = CurrentCampaign();
    // The model count is 0 before Load and after Unload, so a call at those times returns here.
    if (campaign == nullptr || army < 0 || army >= GetModelCount()) return;
    SelectModel(army);
    SetModelFlag(army, "Screen_Exit", false);
    UseModelCamera(army);
    SetAmbientColour(campaign->GetArmyAmbientColour(army));
}

void MetaMapRaceSelectionWidget::ExitRace(int32_t army)
{
    if (army < 0 || army >= GetModelCount()) return;
    SetModelFlag(army, "Screen_Exit", true);
}
