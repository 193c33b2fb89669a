#pragma once
// The base of the campaign map screens that play a Flash movie and hand
// control from screen to screen. It adds three services to the form base:
//
// - The exit protocol. A screen never switches screens from a button: the
//   button plays the movie's exit animation ("_root.OnScreenExit" or
//   "_root.SidebarHide") and stores the step that really leaves with
//   SetPendingAction. The step runs once: when the movie reports the end of
//   the animation (RunPendingAction, bound to "OnScreenExitEnd" or
//   "OnSidebarExitEnd"), or kPendingActionSeconds after the button at the
//   latest (UpdatePendingAction, from the screen's update handler), so a
//   movie that never reports still leaves.
// - The campaign tutorials. A screen registers the tutorials it may show;
//   CheckTutorials (from the update handler, after UpdatePendingAction)
//   shows the first one, in ascending id order, that the campaign wants,
//   with its speech, in the tutorial message box. When the box closes the
//   next due tutorial shows, so several show one after the other.
// - The music playlists (the sound manager's playlist 0, through the
//   application). Which playlist plays is the program's, not a screen's:
//   playing the one that plays already (its name in any case) does not
//   restart it.
//
// Every activation change of a screen begins with ResetOnActivate, so
// nothing of an earlier visit carries over. The campaign interface is
// fetched at each use. Main thread only.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "Engine/Plat/Input.h"
#include "Engine/Sound/SoundTypes.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class CampaignInterface;

// The loaded rules module's campaign interface, null without a mod. The
// campaign screens fetch it at every use and keep no pointer.
CampaignInterface* MetaMapCampaign();
// The form of that screen in the application's front end's table when it
// is a Form; null, with the warning "CAMPAIGN SCREEN -- no form for screen
// <name>", when there is none (no front end, or the entry is empty or of
// another kind).
FrontEndForm* FindCampaignForm(const char* screenName, bool (*isForm)(FrontEndForm*));
template <class Form>
Form* FindCampaignForm()
{
    return static_cast<Form*>(
        FindCampaignForm(Form::kScreenName, [](FrontEndForm* f) { return dynamic_cast<Form*>(f) != nullptr; }));
}

class MetaMapBase : public ScreenImpl {
public:
    using Action = std::function<void()>;
    using TutorialShowHandler = std::function<void()>;
    using TutorialCloseHandler = std::function<void(int32_t answer)>;

    // How long a screen waits for the movie's exit event.
    static constexpr float kPendingActionSeconds = 2.5f;
    // The timer while no action waits.
    static constexpr float kIdleTimer = std::numeric_limits<float>::max();
    static constexpr const char* kSpeechFolder = "Data:Sound/Speech/MetaMapTutorial/";
    static constexpr const char* kCampaignMapPlaylist = "Data:SoundPlaylistMetamap.lua";
    static constexpr const char* kDefaultPlaylist = "Data:SoundPlaylistFE.lua";

    // The screen's name is the derived screen's business; nothing of it is
    // kept here.
    explicit MetaMapBase(const char* screenName);
    ~MetaMapBase() override;

    // ---- exit protocol -----------------------------------------------------
    void SetPendingAction(Action action);
    // The same with another wait than a button's (an arrival, a camera
    // move that must end first).
    void SetPendingAction(Action action, float delaySeconds);
    void UpdatePendingAction(float frameTime);
    // Runs the stored action now (nothing when none). The action is taken
    // out before it runs: it may deactivate this screen (which resets it)
    // or store the next action.
    void RunPendingAction();
    bool HasPendingAction() const { return static_cast<bool>(m_pendingAction); }
    bool IsPendingActionArmed() const { return HasPendingAction() && m_pendingTimer != kIdleTimer; }
    float GetPendingTimer() const { return m_pendingTimer; }

    // Clears the pending action, the tutorial state and every registration;
    // the speech channel is forgotten, not stopped.
    void ResetOnActivate();

    // ---- tutorials ---------------------------------------------------------
    // Replaces an earlier registration of the id. Either handler may be
    // empty.
    void RegisterTutorial(int32_t tutorial, TutorialShowHandler show, TutorialCloseHandler close);
    void SetTutorialsEnabled(bool enabled) { m_tutorialsEnabled = enabled; }
    bool AreTutorialsEnabled() const { return m_tutorialsEnabled; }
    void CheckTutorials();
    // The tutorial box's answer (1 yes, 0 no).
    void OnTutorialClosed(int32_t answer);
    bool IsTutorialShowing() const { return m_tutorialShowing; }
    int32_t GetCurrentTutorial() const { return m_currentTutorial; }
    se::ChannelHandle GetSpeechChannel() const { return m_speechChannel; }

    // ---- music playlists (program-wide) ------------------------------------
    static void PlayMusicPlaylist(const char* fileName);
    static void StopMusicPlaylist();
    static void PlayCampaignMapPlaylist();
    static void PlayFrontEndPlaylist();
    static void PlayVictoryPlaylist();
    // The current profile's race's front-end music (kDefaultPlaylist for a
    // race without one, and without a profile).
    static std::string GetFrontEndPlaylistName();
    // The campaign player's race's victory music (kDefaultPlaylist for a
    // race without one, and without a campaign).
    static std::string GetVictoryPlaylistName();
    static std::string GetVictoryPlaylistForRace(const std::string& race);
    static bool IsMusicPlaylistPlaying();
    static const std::string& GetMusicPlaylistName();

    // Whether the event presses Enter or the space bar, the keys the
    // campaign's story and outcome screens leave on (looked up by name once).
    bool IsEnterOrSpace(const Plat::InputEvent& event);

private:
    void PlayTutorialSpeech(int32_t army, int32_t tutorial);
    void StopTutorialSpeech();

    struct TutorialHandlers {
        TutorialShowHandler show;
        TutorialCloseHandler close;
    };

    Action m_pendingAction;
    float m_pendingTimer = kIdleTimer;
    bool m_tutorialShowing = false;
    bool m_tutorialsEnabled = true;
    int32_t m_currentTutorial = -1;
    std::map<int32_t, TutorialHandlers> m_tutorials;
    se::ChannelHandle m_speechChannel = se::ChannelHandle::Invalid;
    bool m_leaveKeysKnown = false;
    Plat::ComboKey m_enterKey;
    Plat::ComboKey m_spaceKey;
};
