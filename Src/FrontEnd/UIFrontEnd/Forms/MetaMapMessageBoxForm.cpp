#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"

#include <utility>

#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

// ---- the question box -------------------------------------------------------

MetaMapMessageBox::~MetaMapMessageBox()
{
    UnbindAndUnloadScreen(kScreenName);
}

void MetaMapMessageBox::OnCreate(UI::Screen* screen)
{
    m_swf.Bind(screen, "Swf");
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    m_swf.BindButtonClicked("Yes", [this](const std::string&) { Answer(kYes); });
    m_swf.BindButtonClicked("No", [this](const std::string&) { Answer(kNo); });
}

void MetaMapMessageBox::Setup(const char16_t* message, MetaMapAnswerHandler completion)
{
    m_message = message != nullptr ? message : u"";
    m_completion = std::move(completion);
}

void MetaMapMessageBox::OnActivate(bool active)
{
    if (active) {
        m_swf.Invoke("_root.SetMessage", "%ls", m_message);
        return;
    }
    m_message.clear();
    m_completion = nullptr;
}

namespace {

// Closes the box, then hands its answer to the completion, which is taken
// out first: it may show the box again with a completion of its own.
void CloseWithAnswer(MetaMapAnswerHandler& stored, const char* screen, int32_t answer)
{
    MetaMapAnswerHandler completion = std::move(stored);
    stored = nullptr;
    DeactivateScreenByName(screen);
    if (completion) completion(answer);
}

} // namespace

void MetaMapMessageBox::Answer(int32_t answer)
{
    CloseWithAnswer(m_completion, kScreenName, answer);
}

// ---- the tutorial box -------------------------------------------------------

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
    m_title.clear();
    m_text.clear();
    m_completion = nullptr;
}

void MetaMapTutorialMessageBox::Answer(int32_t answer)
{
    CloseWithAnswer(m_completion, kScreenName, answer);
}

// ---- show functions ---------------------------------------------------------

bool ShowCampaignMessageBox(const char16_t* message, MetaMapAnswerHandler completion)
{
    MetaMapMessageBox* box = FindCampaignForm<MetaMapMessageBox>();
    if (box == nullptr) return false;
    box->Setup(message, std::move(completion));
    ActivateScreenByName(MetaMapMessageBox::kScreenName, 0);
    return true;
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
