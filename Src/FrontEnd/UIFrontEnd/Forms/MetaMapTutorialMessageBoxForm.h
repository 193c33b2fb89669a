#pragma once
// The campaign map's tutorial box, "MetaMapTutorialMessageBox": a yes/no
// Flash screen over the screen that opened it, showing one campaign
// tutorial (MetaMapBase::CheckTutorials).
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
#include <string>

#include "Engine/Loc/LocString.h"
#include "Engine/UI/SwfWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class MetaMapTutorialMessageBox final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "MetaMapTutorialMessageBox";

    MetaMapTutorialMessageBox() = default;
    ~MetaMapTutorialMessageBox() override;

    void OnCreate(UI::Screen* screen) override;
    void Setup(int32_t tutorial, const std::u16string& title, const std::u16string& text,
               MetaMapAnswerHandler completion);
    int32_t GetTutorial() const { return m_tutorial; }

private:
    void OnActivate(bool active);
    void Answer(int32_t answer);

    UI::SwfWidget m_swf;
    std::u16string m_text;
    std::u16string m_title;
    MetaMapAnswerHandler m_completion;
    int32_t m_tutorial = -1;
};

// Fills the box and activates it. False, with a "CAMPAIGN SCREEN --"
// warning, when the front end has no such box (nothing is shown and the
// completion does not run; the caller decides how to go on).
bool ShowTutorialMessageBox(int32_t tutorial, const LocString& title, const LocString& text,
                            MetaMapAnswerHandler completion);
