/*
 * Shows one territory's past in a movie that is filled anew each time its screen is activated. The
 * activation callback passes the screen to Enter, which reads the territory's number from it,
 * collects the texts from the campaign and sends them before it tells the movie to display them.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMapHistoryForm.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Loc/LocString.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"
#include "Src/Lobby/Presence.h"

MetaMapTerritoryHistory::~MetaMapTerritoryHistory()
{
    UnbindAndUnloadScreen(kScreenName);
}

void MetaMapTerritoryHistory::OnCreate(UI::Screen* screen)
{
    m_swf.Bind(screen, "Swf");
    screen->BindActivate([this](UI::Screen* s, bool active) {
        if (active) Enter(*s);
    });
    m_swf.BindButtonClicked("Back", [](const std::string&) { DeactivateScreenByName(kScreenName); });
}

void MetaMapTerritoryHistory::Enter(const UI::Screen& screen)
{
    SetCampaignPresence(kPresence);
    CampaignInterface* campaign = MetaMapCampaign();
    // Without a campaign the movie receives nothing, not even the call to display.
    if (campaign == nullptr) return;
    const int32_t territory = screen.GetCustomDataInt();
    std::u16string history;
    for (const LocString& line : campaign->GetTerritoryHistory(territory)) {
        history += line.text;
        history += u'\n';
    }
    // The second text is the description, a line break and then the note; the break is there even
    // when either part is empty.
    std::u16string about = campaign->GetTerritoryDescription(territory).text;
    about += u'\n';
    about += campaign->GetTerritoryHistoryNote(territory).text;
    const char* name = campaign->GetTerritoryName(territory);
    m_swf.Invoke("_root.SetTerritory", "%s %ls", name != nullptr ? name : "",
                 campaign->GetTerritoryDisplayName(territory));
    m_swf.Invoke("_root.SetText", "%ls %ls", history, about);
    m_swf.Invoke("_root.OnDisplay", "");
}
