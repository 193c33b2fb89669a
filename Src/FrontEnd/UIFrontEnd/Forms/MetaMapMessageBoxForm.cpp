/*
 * Connects a two-button Flash question to a callback. A caller fills the form and then activates
 * its screen; the activation pushes the stored text into the movie, and both buttons end in one
 * closing helper that reports the answer. The text has to be stored before the activation that
 * shows it, because a deactivation wipes it together with the callback.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"

#include <utility>

#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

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
    // A null message becomes empty text, since assigning a null pointer to a std::u16string is
    // undefined.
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

void CloseCampaignBoxWithAnswer(MetaMapAnswerHandler& stored, const char* screen, int32_t answer)
{
    MetaMapAnswerHandler completion = std::move(stored);
    // A moved-from std::function has an unspecified value, so only this explicit null guarantees
    // that the stored handler is empty before the screen closes.
    stored = nullptr;
    DeactivateScreenByName(screen);
    if (completion) completion(answer);
}

void MetaMapMessageBox::Answer(int32_t answer)
{
    CloseCampaignBoxWithAnswer(m_completion, kScreenName, answer);
}

bool ShowCampaignMessageBox(const char16_t* message, MetaMapAnswerHandler completion)
{
    MetaMapMessageBox* box = FindCampaignForm<MetaMapMessageBox>();
    if (box == nullptr) return false;
    box->Setup(message, std::move(completion));
    ActivateScreenByName(MetaMapMessageBox::kScreenName, 0);
    return true;
}
