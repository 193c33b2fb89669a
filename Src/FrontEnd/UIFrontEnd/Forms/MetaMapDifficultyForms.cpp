/*
 * Asks for a new campaign's difficulty in one movie and shows a territory's history in another.
 * Both screens do their work in callbacks bound in OnCreate. The difficulty screen keeps the
 * pressed button's answer in two members while the exit animation plays, and passes it on only
 * after the screen has closed. ShowDifficultyScreen must store the completion before it activates
 * the screen.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapDifficultyForms.h"

#include <utility>
#include <vector>

#include "Engine/Loc/LocString.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"
#include "Src/Lobby/Presence.h"

// ---- the difficulty screen --------------------------------------------------

MetaMapSelectDifficulty::~MetaMapSelectDifficulty()
{
    UnbindAndUnloadScreen(kScreenName);
}

void MetaMapSelectDifficulty::OnCreate(UI::Screen* screen)
{
    m_swf.Bind(screen, "Swf");
    screen->BindActivate([this](UI::Screen*, bool active) {
        if (active) m_swf.Invoke("_root.OnScreenEnter", "");
    });
    struct Choice {
        const char* button;
        bool chosen;
        int32_t level;
    };
    static constexpr Choice kChoices[] = {
        {"Easy", true, 0},
        {"Normal", true, 1},
        {"Hard", true, 2},
        {"Back", false, 0},
    };
    for (const Choice& choice : kChoices) {
        // Each handler holds its own copy of its table row, so "Hard" calls Choose(true, 2) and
        // "Back" calls Choose(false, 0).
        m_swf.BindButtonClicked(choice.button,
                                [this, choice](const std::string&) { Choose(choice.chosen, choice.level); });
    }
    m_swf.BindEvent("OnScreenExitEnd", [this](const std::string&) { OnExitEnd(); });
}

void MetaMapSelectDifficulty::Choose(bool chosen, int32_t level)
{
    // Another click before the movie reports its end overwrites this answer, so the last one
    // counts.
    m_chosen = chosen;
    m_level = level;
    m_swf.Invoke("_root.OnScreenExit", "");
}

void MetaMapSelectDifficulty::OnExitEnd()
{
    // Deactivation comes first; done after the completion, it would close a screen that the
    // completion had just shown again.
    DeactivateScreenByName(kScreenName);
    // A copy: the completion may show this screen again with another one.
    if (Completion completion = m_completion) completion(m_chosen, m_level);
}

bool ShowDifficultyScreen(MetaMapSelectDifficulty::Completion completion)
{
    MetaMapSelectDifficulty* screen = FindCampaignForm<MetaMapSelectDifficulty>();
    if (screen == nullptr) {
        // An empty std::function throws when called, hence the test before the call.
        if (completion) completion(false, 0);
        return false;
    }
    screen->SetCompletion(std::move(completion));
    ActivateScreenByName(MetaMapSelectDifficulty::kScreenName, 0);
    return true;
}

// ---- the territory history screen -------------------------------------------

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
    if (campaign == nullptr) return;
    const int32_t territory = screen.GetCustomDataInt();
    // Every line gets its own line break, so the lines "a" and "b" become "a", break, "b", break;
    // no lines leave the text empty.
    std::u16string history;
    for (const LocString& line : campaign->GetTerritoryHistory(territory)) {
        history += line.text;
        history += u'\n';
    }
    std::u16string about = campaign->GetTerritoryDescription(territory).text;
    about += u'\n';
    about += campaign->GetTerritoryHistoryNote(territory).text;
    const char* name = campaign->GetTerritoryName(territory);
    // A null name is sent as empty text, because "%s" needs a string.
    m_swf.Invoke("_root.SetTerritory", "%s %ls", name != nullptr ? name : "",
                 campaign->GetTerritoryDisplayName(territory));
    m_swf.Invoke("_root.SetText", "%ls %ls", history, about);
    m_swf.Invoke("_root.OnDisplay", "");
}
