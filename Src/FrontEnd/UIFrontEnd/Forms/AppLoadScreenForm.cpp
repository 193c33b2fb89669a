#include "Src/FrontEnd/UIFrontEnd/Forms/AppLoadScreenForm.h"

#include "Engine/Debug/Debug.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/ApplicationServices.h"

namespace {
// Exit code when the mod cannot be loaded.
constexpr int32_t kExitModFailed = 4;
} // namespace

AppLoadScreenForm::AppLoadScreenForm(UIFrontEnd& frontEnd) : m_frontEnd(frontEnd)
{
    if (UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName)) {
        screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
        screen->BindUpdate([this](UI::Screen*, float dt, bool, bool) { OnUpdate(dt); });
    }
}

AppLoadScreenForm::~AppLoadScreenForm()
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    if (UI::Screen* screen = screens.FindScreen(kScreenName)) {
        screen->UnbindAll();
    }
    screens.UnloadScreen(kScreenName);
}

void AppLoadScreenForm::OnActivate(bool active)
{
    if (!active) {
        return;
    }
    m_modLoadRequested = true;
    if (ApplicationServices* app = ApplicationServices::Instance()) {
        app->SetClearBackBuffer(true);
    }
}

void AppLoadScreenForm::OnUpdate(float dt)
{
    (void)dt;
    ApplicationServices* app = ApplicationServices::Instance();
    if (app != nullptr) {
        app->SetClearBackBuffer(false);
    }
    if (m_modLoadRequested && !m_firstUpdate) {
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
