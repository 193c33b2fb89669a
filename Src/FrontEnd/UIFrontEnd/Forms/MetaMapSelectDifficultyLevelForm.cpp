/*
 * Turns four movie buttons into one (chosen, level) answer. Choose keeps the answer in members
 * while the exit animation runs, and OnExitEnd passes it on after taking the screen down.
 * ShowDifficultyScreen stores the completion before it activates the screen.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapSelectDifficultyLevelForm.h"

#include <utility>

#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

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
    // Back shares level 0 with Easy, so the flag has to be read first: Easy answers (true, 0),
    // Back (false, 0).
    static constexpr Choice kChoices[] = {
        {"Easy", true, 0},
        {"Normal", true, 1},
        {"Hard", true, 2},
        {"Back", false, 0},
    };
    for (const Choice& choice : kChoices) {
        m_swf.BindButtonClicked(choice.button,
                                [this, choice](const std::string&) { Choose(choice.chosen, choice.level); });
    }
    m_swf.BindEvent("OnScreenExitEnd", [this](const std::string&) { OnExitEnd(); });
}

// Another click before the animation ends overwrites the stored answer, and the last one is
// reported.
void MetaMapSelectDifficulty::Choose(bool chosen, int32_t level)
{
    m_chosen = chosen;
    m_level = level;
    m_swf.Invoke("_root.OnScreenExit", "");
}

void MetaMapSelectDifficulty::OnExitEnd()
{
    DeactivateScreenByName(kScreenName);
    // A copy: the completion may show this screen again with another one.
    if (Completion completion = m_completion) completion(m_chosen, m_level);
}

bool ShowDifficultyScreen(MetaMapSelectDifficulty::Completion completion)
{
    MetaMapSelectDifficulty* screen = FindCampaignForm<MetaMapSelectDifficulty>();
    if (screen == nullptr) {
        if (completion) completion(false, 0);
        return false;
    }
    screen->SetCompletion(std::move(completion));
    ActivateScreenByName(MetaMapSelectDifficulty::kScreenName, 0);
    return true;
}
