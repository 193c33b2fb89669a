/*
 * Drives one UI screen that overlays the game with timed subtitle lines, a speaker's portrait,
 * image and title fades, and a movie. Requests change the line queue, the fade list or the movie
 * widget and mostly end in Refresh, which activates the screen when there is something to show and
 * closes it when there is nothing. The screen's update callback then ages the subtitles by the
 * frame step and the fades by the game clock, and closes the screen once text, fades and movie are
 * all gone. Speech comes as a pair: BeginSpeech holds its line on screen and starts the actor's
 * talk action, and EndSpeech undoes both. Game services come through optional hooks, each tested
 * before it is called.
 */
#include "Src/GameObj/GUI/GameOverlayForm.h"

#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/UI/ScreenManager.h"
#include "simvis/SimVisAnimator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// A fade on one label of the screen, shown while it runs.
template <class Label>
class OverlayFadeAnim : public GameOverlayForm::WidgetAnim {
public:
    OverlayFadeAnim(UI::Screen* screen, const char* widgetName, float fadeIn, float hold, float fadeOut,
                    bool scriptMade)
        : WidgetAnim(scriptMade), m_fadeIn(fadeIn), m_fadeOut(fadeOut), m_hold(hold)
    {
        auto label = std::make_unique<Label>();
        label->Bind(screen, widgetName);
        // The raw pointer is taken before ownership moves into m_widgets; it stays valid because
        // the label itself does not move on the heap.
        m_label = label.get();
        m_widgets.push_back(std::move(label));
    }

protected:
    // The alpha at the fade's start: 0, or 1 at once without a fade-in.
    float StartAlpha() const
    {
        float alpha = 0.0f;
        // With no fade-in this gives 1, so the label is opaque from Start on. The 0 fallback needs
        // negative or NaN durations, since time 0 otherwise falls within the fade-in.
        return GameOverlayForm::FadeAlpha(0.0f, m_fadeIn, m_hold, m_fadeOut, alpha) ? alpha : 0.0f;
    }
    // The alpha after the step, or nothing once the fade has finished.
    bool Advance(float step, float& alpha)
    {
        m_elapsed += step;
        return GameOverlayForm::FadeAlpha(m_elapsed, m_fadeIn, m_hold, m_fadeOut, alpha);
    }

    Label* m_label = nullptr; // one of m_widgets

private:
    float m_fadeIn;
    float m_fadeOut;
    float m_hold;
    float m_elapsed = 0.0f;
};

// Fades a picture in and out by changing the alpha of the label's white texture colour. The label
// starts fully transparent because AddWidgetAnim makes it visible before it calls Start.
class ArtFadeWidgetAnim final : public OverlayFadeAnim<UI::ArtLabel> {
public:
    ArtFadeWidgetAnim(UI::Screen* screen, std::string texture, const char* widgetName, float fadeIn, float hold,
                      float fadeOut, bool scriptMade)
        : OverlayFadeAnim(screen, widgetName, fadeIn, hold, fadeOut, scriptMade), m_texture(std::move(texture))
    {
        m_label->SetTextureColour(1.0f, 1.0f, 1.0f, 0.0f);
    }
    void Start() override
    {
        // An empty name leaves the texture the label already has, so the screen's own picture can
        // be faded.
        if (!m_texture.empty()) m_label->SetTexture(m_texture.c_str());
        m_label->SetTextureColour(1.0f, 1.0f, 1.0f, StartAlpha());
    }
    bool Update(float step) override
    {
        float alpha = 0.0f;
        if (!Advance(step, alpha)) return false;
        m_label->SetTextureColour(1.0f, 1.0f, 1.0f, alpha);
        return true;
    }

private:
    std::string m_texture;
};

// Fades a text label through the alpha byte of its colour, keeping the text white.
class TextFadeWidgetAnim final : public OverlayFadeAnim<UI::TextLabel> {
public:
    TextFadeWidgetAnim(UI::Screen* screen, std::u16string text, const char* widgetName, float fadeIn, float hold,
                       float fadeOut, bool scriptMade)
        : OverlayFadeAnim(screen, widgetName, fadeIn, hold, fadeOut, scriptMade), m_text(std::move(text))
    {}
    void Start() override
    {
        // An empty string keeps the text already on the label.
        if (!m_text.empty()) m_label->SetText(m_text);
        SetAlpha(StartAlpha());
    }
    bool Update(float step) override
    {
        float alpha = 0.0f;
        if (!Advance(step, alpha)) return false;
        // Title fades share one label. When an older one ends, UpdateWidgetAnims hides that label,
        // so a newer one still running must show it again at each step.
        SetWidgetsVisible(true);
        SetAlpha(alpha);
        return true;
    }

private:
    void SetAlpha(float alpha)
    {
        // Clamping first keeps the value within one byte, so the shift cannot lose bits. For
        // example, alpha 0.5 gives 127.5, rounded to 128, and the colour becomes 0x80FFFFFF.
        const auto byte = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
        m_label->SetTextColour((byte << 24) | 0x00FFFFFFu);
    }

    std::u16string m_text;
};

// The name of the animator's visual, for the log ("" when it has none).
const char* AnimatorName(const EntityAnimator& animator)
{
    const auto* visual = dynamic_cast<const SimVisAnimator*>(&animator);
    const AnimatorBlueprint* blueprint = visual ? visual->GetVisual() : nullptr;
    return blueprint ? blueprint->GetName() : "";
}

} // namespace

void GameOverlayForm::WidgetAnim::SetWidgetsVisible(bool visible)
{
    for (const auto& widget : m_widgets) widget->SetVisible(visible);
}

// Maps elapsed time to alpha, or returns false with alpha untouched once the fade is over. With
// fade-in 1, hold 2 and fade-out 1, time 0.5 gives 0.5, time 2 gives 1, time 3.5 gives 1 - 0.5 / 1
// = 0.5, and anything past 4 ends it. A fade-out of 0 never reaches the division, because a time
// past the hold is then past the end too.
bool GameOverlayForm::FadeAlpha(float elapsed, float fadeIn, float hold, float fadeOut, float& alpha)
{
    if (elapsed <= fadeIn) {
        // A fade-in of 0 is over before it starts: its end state, not 0/0.
        alpha = fadeIn > 0.0f ? elapsed / fadeIn : 1.0f;
    } else if (elapsed <= fadeIn + hold) {
        alpha = 1.0f;
    } else if (elapsed <= fadeIn + hold + fadeOut) {
        alpha = 1.0f - (elapsed - fadeIn - hold) / fadeOut;
    } else {
        return false;
    }
    return true;
}

// The buffer is passed as a reference to an array so that sizeof yields its full length and not
// the size of a pointer.
void GameOverlayForm::FormatTalkWarning(const char* animatorName, char (&buffer)[kWarningLength])
{
    // snprintf stops at the buffer's end: a long resource name is cut.
    std::snprintf(buffer, sizeof(buffer),
                  "Zarv Warning -- Attempting to remove talk action on animator '%s' that never starting talking!",
                  animatorName ? animatorName : "");
}

GameOverlayForm::GameOverlayForm(Hooks hooks) : m_hooks(std::move(hooks))
{
    m_screen = UI::ScreenManager::i().FindScreen(kScreenName);
    m_subtitle.Bind(m_screen, kSubtitleName);
    m_icon.Bind(m_screen, kIconName);
    m_group.Bind(m_screen, kGroupName);
    m_movie.BindMovie(m_screen, kMovieName);
    m_movie.SetVisible(false);
    m_subtitle.SetText(std::u16string());
    // Starting from the current game time keeps the first update from counting all the time played
    // before the form existed.
    m_lastGameTime = GameTime();
    if (m_screen != nullptr) {
        // Both handlers capture this, so the destructor has to unbind them if the screen outlives
        // the form.
        m_screen->BindUpdate([this](UI::Screen*, float step, bool, bool) { OnUpdate(step); });
        m_screen->BindInput(
            [this](UI::Screen*, const Plat::InputEvent& event) { return m_hooks.input && m_hooks.input(event); });
    }
    m_expireLines = true;
}

GameOverlayForm::~GameOverlayForm()
{
    // The fades go without Stop: the screen goes with the game.
    m_anims.clear();
    m_movie.Stop(false);
    // The screen is looked up again by name and only the pointers are compared, so m_screen is not
    // dereferenced if that screen has since been unloaded or replaced.
    if (m_screen != nullptr && UI::ScreenManager::i().FindScreen(kScreenName) == m_screen) m_screen->UnbindAll();
}

float GameOverlayForm::GameTime() const
{
    const float now = m_hooks.gameTime ? m_hooks.gameTime() : 0.0f;
    return std::isfinite(now) ? now : 0.0f;
}

bool GameOverlayForm::IsShown() const
{
    return UI::ScreenManager::i().IsScreenActive(kScreenName);
}

void GameOverlayForm::OnUpdate(float frameStep)
{
    // A NaN, infinite or negative step counts as no time, so it cannot corrupt the age of a line.
    if (!std::isfinite(frameStep) || frameStep < 0.0f) frameStep = 0.0f;
    // If the game clock runs backwards, say from 10 to 4, the difference of -6 is clamped to a
    // step of 0, and the next frame measures from 4.
    const float now = GameTime();
    // Fades run on the game's time: they stand while the game is paused.
    const float step = std::max(0.0f, now - m_lastGameTime);
    // During a speech m_expireLines is false, so its line does not age at all.
    if (m_expireLines && !m_lines.empty()) {
        // Only the oldest line ages; the one behind it starts in the frame
        // in which the one ahead goes, with that frame's step.
        bool erased = false;
        while (!m_lines.empty()) {
            m_lines.front().age += frameStep;
            if (m_lines.front().age < kLineSeconds) break;
            m_lines.pop_front();
            erased = true;
        }
        if (erased) RebuildSubtitleText();
    }
    UpdateWidgetAnims(step);
    // This comes after the fades have advanced, so the screen can close in the same frame in which
    // its last fade ends. A running fade or visible movie keeps the screen active, but the
    // subtitle group is hidden whenever there is no text.
    if (m_subtitle.GetText().empty()) {
        if (m_anims.empty() && !m_movie.GetVisible()) Deactivate();
        m_group.SetVisible(false);
    }
    m_lastGameTime = now;
}

void GameOverlayForm::UpdateWidgetAnims(float step)
{
    for (size_t i = 0; i < m_anims.size();) {
        if (m_anims[i]->Update(step)) {
            ++i;
            continue;
        }
        // The finished fade leaves the list before Stop is called on it. The index stays put,
        // because the next fade has moved into this position.
        std::unique_ptr<WidgetAnim> done = std::move(m_anims[i]);
        m_anims.erase(m_anims.begin() + static_cast<std::ptrdiff_t>(i));
        done->Stop();
        done->SetWidgetsVisible(false);
    }
}

void GameOverlayForm::AddWidgetAnim(std::unique_ptr<WidgetAnim> anim)
{
    // The reference is taken before the move empties the pointer; the object stays where it is
    // even if the vector reallocates.
    WidgetAnim& added = *anim;
    m_anims.push_back(std::move(anim));
    added.SetWidgetsVisible(true);
    added.Start();
}

void GameOverlayForm::StartImageFade(const char* texture, float fadeIn, float hold, float fadeOut)
{
    // The flag is recorded when the fade is made, so ClearWidgetAnims can later remove only the
    // fades made while scripts were running.
    const bool scripts = m_hooks.scriptsStarted && m_hooks.scriptsStarted();
    AddWidgetAnim(std::make_unique<ArtFadeWidgetAnim>(m_screen, texture ? texture : "", kImageFadeName, fadeIn, hold,
                                                      fadeOut, scripts));
    Refresh(false);
}

void GameOverlayForm::StartTextTitleFade(const std::u16string& text, float fadeIn, float hold, float fadeOut)
{
    const bool scripts = m_hooks.scriptsStarted && m_hooks.scriptsStarted();
    AddWidgetAnim(std::make_unique<TextFadeWidgetAnim>(m_screen, text, kTitleFadeName, fadeIn, hold, fadeOut, scripts));
    Refresh(false);
}

// Ends the fades early, either all of them or just the script-made ones. Passing true to Refresh
// lets the screen close if nothing is left, but does not activate it or restart the fade clock.
void GameOverlayForm::ClearWidgetAnims(bool onlyScriptMade)
{
    for (size_t i = 0; i < m_anims.size();) {
        if (onlyScriptMade && !m_anims[i]->IsScriptMade()) {
            ++i;
            continue;
        }
        std::unique_ptr<WidgetAnim> gone = std::move(m_anims[i]);
        m_anims.erase(m_anims.begin() + static_cast<std::ptrdiff_t>(i));
        gone->Stop();
        gone->SetWidgetsVisible(false);
    }
    Refresh(true);
}

// Empty text adds no line, so empty text with clear set simply wipes the subtitles, which is how
// EndSpeech uses it.
void GameOverlayForm::AddSubtitleLine(const std::u16string& text, bool clear)
{
    if (clear) m_lines.clear();
    if (!text.empty()) m_lines.push_back({0.0f, text});
    // One removal is enough, since a call adds at most one line; the oldest goes first.
    if (m_lines.size() > kMaxLines) m_lines.pop_front();
    RebuildSubtitleText();
}

void GameOverlayForm::RebuildSubtitleText()
{
    // Room for the text and a terminator, every line ending in a line feed.
    constexpr size_t kRoom = kSubtitleTextLength - 2;
    std::u16string text;
    for (const Line& line : m_lines) {
        // This test also keeps the unsigned subtraction below from wrapping. If 3 units of room
        // remain and the line has 10, 3 are copied and the line feed brings the text to kRoom + 1,
        // which still leaves one unit for the terminator.
        if (text.size() >= kRoom) break;
        text.append(line.text, 0, std::min(line.text.size(), kRoom - text.size()));
        text.push_back(u'\n');
    }
    m_subtitle.SetText(text);
    Refresh(false);
}

// Brings the screen in line with its content. With keepActivation set it may only hide things: it
// does not activate the screen, show the subtitle group or reset m_lastGameTime.
void GameOverlayForm::Refresh(bool keepActivation)
{
    const bool hasText = !m_subtitle.GetText().empty();
    if (!hasText && m_anims.empty() && !m_movie.GetVisible()) {
        Deactivate();
        m_group.SetVisible(false);
        return;
    }
    if (!keepActivation && m_screen != nullptr) {
        UI::ScreenManager::i().ActivateScreen(kScreenName, kActivationType);
        // m_active only keeps the trace to one entry per showing; the activation call itself is
        // repeated on each such refresh.
        if (!m_active) dbTracef("GAME -- Overlay shown");
        m_active = true;
    }
    if (hasText) {
        if (!keepActivation) m_group.SetVisible(true);
    } else {
        m_group.SetVisible(false);
    }
    // The first update after an activation advances the fades by the time
    // since then only.
    if (!keepActivation) m_lastGameTime = GameTime();
}

void GameOverlayForm::Deactivate()
{
    if (m_screen == nullptr) return;
    UI::ScreenManager::i().DeactivateScreen(kScreenName);
    if (m_active) dbTracef("GAME -- Overlay hidden");
    m_active = false;
}

void GameOverlayForm::BeginSpeech(const std::string& portrait, const std::u16string& text, Entity* actor)
{
    if (actor != nullptr) {
        // The ID is kept instead of the pointer, because the actor may be gone by the time
        // EndSpeech runs.
        m_actorId = actor->GetID();
        StartTalking(actor);
    }
    m_expireLines = false; // the speech line stays until EndSpeech
    AddSubtitleLine(text, true);
    SetIconTexture(portrait.c_str());
}

void GameOverlayForm::EndSpeech()
{
    AddSubtitleLine(std::u16string(), true);
    m_expireLines = true;
    if (m_actorId != 0) {
        const uint32_t id = m_actorId;
        // 0 stands for no speaker; resetting it here means a second EndSpeech does not pop the
        // talk action again.
        m_actorId = 0;
        // A speaker that died meanwhile took its animator with it.
        if (Entity* actor = m_hooks.findEntity ? m_hooks.findEntity(id) : nullptr) StopTalking(actor);
    }
}

void GameOverlayForm::StartTalking(Entity* actor)
{
    EntityAnimator* animator = actor ? actor->GetAnimator() : nullptr;
    if (animator == nullptr) return;
    // The count matches the talk actions pushed here, so overlapping talks on one animator each
    // need their own StopTalking.
    animator->SetTalkCount(animator->GetTalkCount() + 1);
    EntityAnimator::PushAction(animator, kTalkAction, __FILE__, __LINE__);
}

void GameOverlayForm::StopTalking(Entity* actor)
{
    EntityAnimator* animator = actor ? actor->GetAnimator() : nullptr;
    if (animator == nullptr) return;
    // Without a matching StartTalking there is nothing to pop, so the call is only logged and the
    // count cannot go below 0.
    if (animator->GetTalkCount() <= 0) {
        char line[kWarningLength];
        FormatTalkWarning(AnimatorName(*animator), line);
        if (m_hooks.logScriptError) m_hooks.logScriptError(line);
        return;
    }
    animator->PopAction(kTalkAction);
    animator->SetTalkCount(animator->GetTalkCount() - 1);
}

void GameOverlayForm::QueueSpeech(const Entity* actor, const std::string& portrait, int32_t id,
                                  const std::string& folder)
{
    if (m_hooks.queueSpeech) m_hooks.queueSpeech(actor, portrait, id, folder);
}

bool GameOverlayForm::IsSpeechQueued(int32_t id) const
{
    return m_hooks.isSpeechQueued && m_hooks.isSpeechQueued(id);
}

bool GameOverlayForm::PlayMovie(const char* name, std::function<void()> finished)
{
    // A movie still playing ends for whoever waits on it before the next
    // one takes the widget (else its finished callback would be lost).
    if (m_movie.IsPlaying()) StopMovie();
    if (!m_movie.Play(
            name, [this] { OnMovieFinished(); }, kMoviePlayParameter))
        return false;
    // The callback is stored only once playback has started; if Play fails, the caller gets false
    // and finished is not called.
    m_movieFinished = std::move(finished);
    m_movie.SetVisible(true);
    Refresh(false);
    return true;
}

// Runs the caller's callback and hides the movie. It does not close the screen itself; a later
// OnUpdate does so when no text or fade remains.
void GameOverlayForm::OnMovieFinished()
{
    std::function<void()> finished = std::move(m_movieFinished);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly; the stored
    // callback then cannot run twice.
    m_movieFinished = nullptr;
    if (finished) finished();
    m_movie.SetVisible(false);
}

void GameOverlayForm::StopMovie()
{
    m_movie.Stop(true);
}

void GameOverlayForm::SetIconTexture(const char* texture)
{
    // Null is turned into an empty name, so callers may pass either for no texture name.
    m_icon.SetTexture(texture ? texture : "");
}
