/*
 * Runs the credits screen. Each activation reads the credits file, lays out its lines, stops the
 * music playlist and plays the movie; each update then scrolls the text until the widget reports
 * its end. That end and Escape both go through Finish, which closes the screen and chooses what
 * follows. The file's values stay in m_file between showings, while the finished action is dropped
 * at deactivation.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/CreditsForm.h"

#include <utility>

#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/CreditsTextWidget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/ApplicationServices.h"

namespace {

constexpr size_t kMovieNameSize = 256;

CreditsTextWidget::TextStyle StyleOf(const UI::TextLabel& label)
{
    return {label.GetFontName(), label.GetTextColour(), label.GetDropShadow()};
}

} // namespace

CreditsForm::CreditsForm()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    m_titleStyle.Bind(screen, "fontTextTitle");
    m_subtitleStyle.Bind(screen, "fontTextSubtitle");
    m_normalStyle.Bind(screen, "fontTextNormal");
    m_movie.BindMovie(screen, "customVideo");
    // The three style labels must be bound before this, because StyleOf reads their font, colour
    // and shadow to build the widget's styles.
    m_text = std::make_unique<CreditsTextWidget>(screen, "textDisplay", StyleOf(m_titleStyle), StyleOf(m_subtitleStyle),
                                                 StyleOf(m_normalStyle));
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindUpdate([this](UI::Screen*, float dt, bool, bool) { OnUpdate(dt); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

CreditsForm::~CreditsForm()
{
    // The action is dropped first, so tearing the form down cannot run it.
    m_finished = nullptr;
    m_movie.Stop(false);
    UI::ScreenManager& screens = UI::ScreenManager::i();
    // The handlers capture this form and use m_text, so they are unbound before the widget goes,
    // and the widget goes before the screen it was built on.
    if (UI::Screen* screen = screens.FindScreen(kScreenName)) screen->UnbindAll();
    m_text.reset();
    screens.UnloadScreen(kScreenName);
}

bool CreditsForm::ShowCredits(FinishedAction action)
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    CreditsForm* form = frontEnd != nullptr ? frontEnd->GetFormAs<CreditsForm>() : nullptr;
    if (form == nullptr) return false;
    // Stored before the screen is activated, replacing an action still waiting from an earlier
    // call.
    form->m_finished = std::move(action);
    ActivateScreenByName(kScreenName, 0);
    return true;
}

void CreditsForm::ReadCreditsFile(const LuaConfig& config, CreditsFile& values)
{
    char movie[kMovieNameSize] = {};
    if (config.GetString("movie", movie, sizeof movie)) values.movie = movie;
    int32_t value = 0;
    if (LCGetInt(config, "locStrStart", value)) values.firstString = value;
    if (LCGetInt(config, "locStrEnd", value)) values.lastString = value;
}

void CreditsForm::LoadCredits()
{
    LuaConfig config("credits");
    if (LuaConfigSave::LoadLua(config, kCreditsFile)) {
        ReadCreditsFile(config, m_file);
    } else {
        dbTracef("Failed to load credits.lua");
    }
    if (m_text != nullptr) {
        // Negative ids name no string; an empty range lays out no line.
        const int32_t first = m_file.firstString < 0 ? 0 : m_file.firstString;
        // Both ends are included: a start of -5 with an end of 3 lays out 0 to 3. A start of 10
        // with an end of 9 takes the other branch, where 1 to 0 stands for no lines. The test also
        // keeps a negative end from being cast to a huge unsigned id.
        if (m_file.lastString >= first) {
            m_text->SetText(static_cast<uint32_t>(first), static_cast<uint32_t>(m_file.lastString));
        } else {
            m_text->SetText(1, 0);
        }
    }
    ApplicationServices* app = ApplicationServices::Instance();
    if (app != nullptr) app->StopPlaylist(se::SoundManagerInterface::kMusicPlaylist);
    // The movie plays at the player's music volume, or at full volume when there are no
    // application services.
    const float volume = app != nullptr ? app->GetMusicVolume() : 1.0f;
    m_movie.Play(
        m_file.movie.c_str(), [] {}, volume);
}

void CreditsForm::OnActivate(bool active)
{
    if (active) {
        LoadCredits();
        // The restart follows LoadCredits, so the scroll begins with the lines just laid out.
        if (m_text != nullptr) m_text->Restart();
        return;
    }
    m_movie.Stop(false);
    // However the credits closed, their action is spent.
    m_finished = nullptr;
    if (ApplicationServices* app = ApplicationServices::Instance())
        app->StartPlaylist(se::SoundManagerInterface::kMusicPlaylist);
}

void CreditsForm::OnUpdate(float dt)
{
    // UpdateScroll returns true when the text is over, which ends the credits as Escape does.
    if (m_text != nullptr && m_text->UpdateScroll(dt)) Finish();
}

void CreditsForm::Finish()
{
    // Taken first: the action belongs to this showing only.
    FinishedAction action = std::exchange(m_finished, nullptr);
    // Deactivation leads to OnActivate(false), which clears m_finished; the local copy survives
    // that and can still run below.
    DeactivateScreenByName(kScreenName);
    if (action) {
        action(1);
    } else {
        ActivateScreenByName("MainMenu", 0);
    }
}

bool CreditsForm::OnInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    Finish();
    return true;
}
