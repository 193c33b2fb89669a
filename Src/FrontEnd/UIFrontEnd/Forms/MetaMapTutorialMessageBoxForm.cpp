/*
 * Shows one numbered tutorial as a yes/no question and passes the answer to a completion. Setup
 * has to run before the activation, because OnActivate sends the stored number and texts to the
 * movie at that moment.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapTutorialMessageBoxForm.h"

#include <utility>

#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

MetaMapTutorialMessageBox::~MetaMapTutorialMessageBox()
{
    UnbindAndUnloadScreen(kScreenName);
}

void MetaMapTutorialMessageBox::OnCreate(UI::Screen* screen)
{
    m_swf.Bind(screen, "Swf");
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    m_swf.BindButtonClicked("Yes", [this](const std::string&) { Answer(MetaMapMessageBox::kYes); });
    m_swf.BindButtonClicked("No", [this](const std::string&) { Answer(MetaMapMessageBox::kNo); });
}

void MetaMapTutorialMessageBox::Setup(int32_t tutorial, const std::u16string& title, const std::u16string& text,
                                      MetaMapAnswerHandler completion)
{
    m_tutorial = tutorial;
    m_title = title;
    m_text = text;
    m_completion = std::move(completion);
}

void MetaMapTutorialMessageBox::OnActivate(bool active)
{
    if (active) {
        m_swf.Invoke("_root.Initialize", "%d %ls %ls", m_tutorial, m_title, m_text);
        return;
    }
    // The tutorial number is kept, so GetTutorial still tells which one was shown last after the
    // box has closed.
    m_title.clear();
    m_text.clear();
    m_completion = nullptr;
}

void MetaMapTutorialMessageBox::Answer(int32_t answer)
{
    // The member itself is handed over, and the deactivation inside this call ends in
    // OnActivate(false), which sets it to null.
    CloseCampaignBoxWithAnswer(m_completion, kScreenName, answer);
}

bool ShowTutorialMessageBox(int32_t tutorial, const LocString& title, const LocString& text,
                            MetaMapAnswerHandler completion)
{
    MetaMapTutorialMessageBox* box = FindCampaignForm<MetaMapTutorialMessageBox>();
    if (box == nullptr) return false;
    box->Setup(tutorial, title.text, text.text, std::move(completion));
    ActivateScreenByName(MetaMapTutorialMessageBox::kScreenName, 0);
    return true;
}
