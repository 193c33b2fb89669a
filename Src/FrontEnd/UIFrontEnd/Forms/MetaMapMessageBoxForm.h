#pragma once
// The campaign map's question box, "MetaMapMessageBox": a yes/no Flash
// screen over the screen that opened it, asking a question (overwrite or
// delete a save, save before leaving). Its tutorial sibling is
// MetaMapTutorialMessageBoxForm.h.
//
// A show function copies the texts and the completion into the box's form
// and activates its screen. "Yes" and "No" close the box first and then
// call the completion with kYes or kNo; the completion is taken out before
// the close (which clears it), so it runs even though the box is gone, and
// a box shown without one closes without calling anything. A second show
// before the answer replaces the first's texts and completion, which then
// never runs. Registered with the screen manager: it binds in OnCreate
// and its destructor unbinds and unloads its screen. Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "Engine/UI/SwfWidget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

// The answer of a campaign box: 1 yes, 0 no.
using MetaMapAnswerHandler = std::function<void(int32_t answer)>;

class MetaMapMessageBox final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "MetaMapMessageBox";
    static constexpr int32_t kYes = 1;
    static constexpr int32_t kNo = 0;

    MetaMapMessageBox() = default;
    ~MetaMapMessageBox() override;

    void OnCreate(UI::Screen* screen) override;
    // What the next showing asks and whom it answers.
    void Setup(const char16_t* message, MetaMapAnswerHandler completion);
    const std::u16string& GetMessage() const { return m_message; }

private:
    void OnActivate(bool active);
    void Answer(int32_t answer);

    UI::SwfWidget m_swf;
    std::u16string m_message;
    MetaMapAnswerHandler m_completion;
};

// Closes the box `screen`, then hands its answer to the completion, which
// is taken out of `stored` first: it may show the box again with a
// completion of its own.
void CloseCampaignBoxWithAnswer(MetaMapAnswerHandler& stored, const char* screen, int32_t answer);

// Fills the box and activates it. False, with a "CAMPAIGN SCREEN --"
// warning, when the front end has no such box (nothing is shown and the
// completion does not run; the caller decides how to go on).
bool ShowCampaignMessageBox(const char16_t* message, MetaMapAnswerHandler completion);
