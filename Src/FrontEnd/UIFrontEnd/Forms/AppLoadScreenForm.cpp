/*
 * Drives the load screen from two screen handlers and hands control on to the front end.
 * Activation sets a request flag, and the updates act on it once the first of them has passed. A
 * successful mod load posts the next front-end step, while a failed one asks the application to
 * quit. The handlers capture the form, so they must be unbound before it is gone.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/AppLoadScreenForm.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Options.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/ApplicationServices.h"

#include <tuple>

namespace {
// Exit code when the mod cannot be loaded.
constexpr int32_t kExitModFailed = 4;
constexpr uint32_t kLegalText = 1971;
} // namespace

const char* AppLoadScreenForm::ChooseBackground(const Plat::DateTime& now)
{
    // Strictly after 2014-11-01 00:00:00.
    const auto stamp = [](const Plat::DateTime& t) {
        // Tuples compare from the year downwards, so a later field counts only when all earlier
        // ones are equal: 2 November 2014 at 00:00 is later than 1 November at 23:59.
        return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds);
    };
    Plat::DateTime change;
    change.year = 2014;
    change.month = 11;
    change.day = 1;
    if (Plat::Options::Exist("remove10th") || stamp(now) > stamp(change)) {
        return "art/ui/textures/tolm_loadscreen_emberfall";
    }
    return "art/ui/textures/tolm_loadscreen_emberfall1";
}

AppLoadScreenForm::AppLoadScreenForm(UIFrontEnd& frontEnd) : m_frontEnd(frontEnd)
{
    if (UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName)) {
        m_legal.Bind(screen, "txtLegal");
        m_background.Bind(screen, "iconBackground");
        screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
        screen->BindUpdate([this](UI::Screen*, float dt, bool, bool) { OnUpdate(dt); });
    }
    Plat::DateTime now;
    Plat::Time::TimeNow(now);
    m_background.SetTexture(ChooseBackground(now));
    m_legal.SetText(Localizer::FormatText(kLegalText));
}

AppLoadScreenForm::~AppLoadScreenForm()
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    if (UI::Screen* screen = screens.FindScreen(kScreenName)) {
        // Comes before the unload so that the screen can no longer call handlers holding this
        // form's pointer.
        screen->UnbindAll();
    }
    screens.UnloadScreen(kScreenName);
}

void AppLoadScreenForm::OnActivate(bool active)
{
    ApplicationServices* app = ApplicationServices::Instance();
    if (!active) {
        // The load screen covers the whole frame, so its updates switch
        // clearing off; the menus after it do not all cover it, and without
        // a clear they would be drawn over the last picture for good.
        if (app != nullptr) {
            app->SetClearBackBuffer(true);
        }
        return;
    }
    m_modLoadRequested = true;
    if (app != nullptr) {
        app->SetClearBackBuffer(true);
    }
}

void AppLoadScreenForm::OnUpdate(float dt)
{
    (void)dt;
    ApplicationServices* app = ApplicationServices::Instance();
    if (app != nullptr) {
        // Repeated on every update, since activation turns clearing on; deactivation has to
        // restore it.
        app->SetClearBackBuffer(false);
    }
    // The first update only clears m_firstUpdate, and the second loads the mod. The flag is not
    // set again, so a later activation of the same form would load on its next update.
    if (m_modLoadRequested && !m_firstUpdate) {
        // Cleared before the attempt, so a failed load is not tried again on the following
        // updates.
        m_modLoadRequested = false;
        if (app == nullptr || !app->LoadMod()) {
            dbTracef("FE -- Failed to init MOD!");
            if (app != nullptr) {
                app->Quit(kExitModFailed);
            }
            return;
        }
        m_frontEnd.SetPendingStep(FELS_CreatePostModForms);
    }
    m_firstUpdate = false;
}
