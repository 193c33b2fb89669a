#pragma once
// The overlay of the in-game screen: above the world view, on the widget
// library's screen "SubtitleScreen", it shows the subtitle lines of spoken
// text with the speaker's portrait, the image and title-text fades that
// mission scripts start, and in-game movies.
//
// The screen is active exactly while the form shows something: a subtitle,
// a running fade or a visible movie. Adding a line, a fade or a movie
// activates it; the screen's update handler deactivates it once all three
// are gone, and the game-time clock of the fades restarts at every
// activation.
//
// Subtitles: at most kMaxLines lines, oldest first, joined with line feeds
// into "txtSubtitle" (at most kSubtitleTextLength - 2 characters of text:
// longer lines are cut and lines that find the text full are left out).
// Only the oldest line ages, in real frame time (so lines expire while the
// game is paused too), and goes kLineSeconds after it became the oldest. A
// speech (BeginSpeech .. EndSpeech) is the only line and does not expire;
// its speaker's animator plays "sp_talk" meanwhile (the talk count of the
// animator keeps pushes and pops paired).
//
// Fades run on the game's time (they stand while the game is paused):
// alpha rises over fadeIn, stays 1 over hold and falls over fadeOut; a
// fade-in of 0 shows the full alpha at once. Fades made while mission
// scripts run are "script made", and ClearWidgetAnims(true) takes only
// those.
//
// What the form needs of the running game comes through Hooks (GameUI fills
// them; empty hooks answer 0, false or nothing). Made by GameUI after it
// loaded the screen; owned by it for the whole game. Main thread only.
#include "Engine/UI/Widget.h"
#include "Src/GameObj/GUI/MovieWidget.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Entity;
namespace Plat {
struct InputEvent;
}
namespace UI {
class Screen;
}

class GameOverlayForm {
public:
    static constexpr const char* kScreenName = "SubtitleScreen";
    static constexpr const char* kSubtitleName = "txtSubtitle";
    static constexpr const char* kIconName = "artIcon";
    static constexpr const char* kGroupName = "grpSubtitle";
    static constexpr const char* kMovieName = "ctmMovie";
    static constexpr const char* kImageFadeName = "iconBackground";
    static constexpr const char* kTitleFadeName = "lblTextTitle";
    static constexpr const char* kTalkAction = "sp_talk";
    static constexpr size_t kMaxLines = 3;
    static constexpr float kLineSeconds = 6.0f;
    static constexpr size_t kSubtitleTextLength = 4096;
    static constexpr size_t kWarningLength = 260;
    static constexpr float kMoviePlayParameter = 0.75f;
    static constexpr int32_t kActivationType = 1;

    struct Hooks {
        // The running game's time in seconds (0 without a game).
        std::function<float()> gameTime;
        // Whether the mission scripts run (fades made now are script made).
        std::function<bool()> scriptsStarted;
        // The game's speech queue (GameUI's intel events).
        std::function<void(const Entity* actor, const std::string& portrait, int32_t id, const std::string& folder)>
            queueSpeech;
        std::function<bool(int32_t id)> isSpeechQueued;
        // The mission-script error log.
        std::function<void(const char* line)> logScriptError;
        // The overlay takes no input of its own: while it is the top-most
        // screen, events go on to this (the game screen's input handler).
        std::function<bool(const Plat::InputEvent&)> input;
        // The running world's entity of that id, or null (it may have gone).
        std::function<Entity*(uint32_t id)> findEntity;
    };

    struct Line {
        float age = 0.0f;
        std::u16string text;
    };

    // A timed animation of widgets of the screen, shown while it runs.
    class WidgetAnim {
    public:
        explicit WidgetAnim(bool scriptMade) : m_scriptMade(scriptMade) {}
        virtual ~WidgetAnim() = default;
        WidgetAnim(const WidgetAnim&) = delete;
        WidgetAnim& operator=(const WidgetAnim&) = delete;
        // False once the animation has finished.
        virtual bool Update(float step) = 0;
        virtual void Start() {}
        virtual void Stop() {}
        void SetWidgetsVisible(bool visible);
        bool IsScriptMade() const { return m_scriptMade; }

    protected:
        std::vector<std::unique_ptr<UI::WidgetProxy>> m_widgets;

    private:
        bool m_scriptMade;
    };

    // Alpha of a fade `elapsed` seconds in; nothing once it has finished.
    // A zero fade-in gives 1 from its start (not 0/0).
    static bool FadeAlpha(float elapsed, float fadeIn, float hold, float fadeOut, float& alpha);
    // The warning for a talk that was never started, bounded by the buffer.
    static void FormatTalkWarning(const char* animatorName, char (&buffer)[kWarningLength]);

    // Looks the screen up (null: none, and the form then never ages lines
    // nor advances fades) and binds its widgets and update handler.
    explicit GameOverlayForm(Hooks hooks = {});
    virtual ~GameOverlayForm();
    GameOverlayForm(const GameOverlayForm&) = delete;
    GameOverlayForm& operator=(const GameOverlayForm&) = delete;

    // The screen's update handler (once a frame while it is active).
    void OnUpdate(float frameStep);

    // Appends a line (none for an empty text), after erasing every line
    // when `clear` is set.
    void AddSubtitleLine(const std::u16string& text, bool clear);
    // A speech starts or ends (the game's speech queue); actor may be null.
    void BeginSpeech(const std::string& portrait, const std::u16string& text, Entity* actor);
    void EndSpeech();
    void StartTalking(Entity* actor);
    void StopTalking(Entity* actor);
    void QueueSpeech(const Entity* actor, const std::string& portrait, int32_t id, const std::string& folder);
    bool IsSpeechQueued(int32_t id) const;

    void StartImageFade(const char* texture, float fadeIn, float hold, float fadeOut);
    void StartTextTitleFade(const std::u16string& text, float fadeIn, float hold, float fadeOut);
    void ClearWidgetAnims(bool onlyScriptMade);

    // False when the movie does not start (then nothing is shown). A movie
    // still playing is stopped first, its finished callback run.
    bool PlayMovie(const char* name, std::function<void()> finished);
    void StopMovie();

    void SetIconTexture(const char* texture);
    void SetSubtitleExpiry(bool expire) { m_expireLines = expire; }

    const std::deque<Line>& GetLines() const { return m_lines; }
    size_t GetAnimCount() const { return m_anims.size(); }
    bool IsShown() const;
    UI::Screen* GetScreen() const { return m_screen; }
    MovieWidget& GetMovie() { return m_movie; }

private:
    void AddWidgetAnim(std::unique_ptr<WidgetAnim> anim);
    void UpdateWidgetAnims(float step);
    void RebuildSubtitleText();
    void Refresh(bool keepActivation);
    void Deactivate();
    void OnMovieFinished();
    float GameTime() const;

    Hooks m_hooks;
    UI::TextLabel m_subtitle;
    UI::ArtLabel m_icon;
    UI::GenericWidget m_group;
    UI::Screen* m_screen = nullptr; // the screen manager's
    MovieWidget m_movie;
    std::function<void()> m_movieFinished;
    std::deque<Line> m_lines;
    bool m_expireLines = true;
    // The speaker, by id (0: none): looked up again when the speech ends,
    // since the unit may have died meanwhile.
    uint32_t m_actorId = 0;
    std::vector<std::unique_ptr<WidgetAnim>> m_anims;
    float m_lastGameTime = 0.0f;
    bool m_active = false;
};
