#pragma once
// The menu-based front end.
//
// Start-up sequence (one step per Update): Begin creates the two forms that
// exist before the mod (the movie screen and the load screen) and chooses
// the first step; step 1 waits three seconds (of frame time or of the
// platform clock, whichever is first; the updates in between return at
// once, so the window keeps answering) and then plays the start-up movies,
// step 2 shows the load screen, which loads the mod (TellanApp::LoadMod)
// and asks for step 3; step 3 creates the post-mod forms and shows the
// menus, or decides where a player returning from a game goes.
//
// From Begin to End it tells the widget library what Escape does on a menu
// screen whose file did not load (UI::ScreenManager::BindLeaveFailedScreen):
// the main menu and the online lobby ask the quit question, the movie and
// load screens go on by themselves, a popup closes, and any other screen
// goes back to the main menu (or the lobby).
//
// Exit codes it hands to the application (ApplicationServices::Quit): 4 when
// the mod does not load, 6 when the post-mod forms cannot be created, -22
// when Begin failed after start-up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Src/FrontEnd/FrontEnd.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"

class AppLoadScreenForm;
class FrontEndScene;
class MovieScreenForm;

// Steps of the start-up sequence.
enum FrontEndLoadStep : int32_t {
    FELS_None = 0,
    FELS_PlayMovies = 1,
    FELS_ShowLoadScreen = 2,
    FELS_CreatePostModForms = 3,
};

class UIFrontEnd final : public FrontEnd {
public:
    // The table of forms: one entry per screen that has a form, keyed by
    // the screen's name, with the entry number the front end's callers ask
    // for beside it (entry numbers below kFormCount; each name and each
    // number is used once). Registered forms are constructed and then
    // registered with UI::ScreenManager::CreateScreen (which calls their
    // OnCreate); loaded ones get their screen from LoadOrCreateScreen first
    // and bind in their constructors.
    struct FormMaker {
        const char* screenName;
        int entry;
        bool registered;
        std::unique_ptr<FrontEndForm> (*make)(UIFrontEnd& frontEnd);
    };
    static constexpr int kFormCount = 60;
    // The screen of the front end's own message box (FrontEndMessageBox).
    static constexpr const char* kMessageBoxScreen = "MessageBox";
    // The pause before the start-up movies, in seconds.
    static constexpr float kMoviePauseSeconds = 3.0f;

    // Every form of the table: the two made before the mod (the movie and
    // load screens) first, then the post-mod forms in the order
    // CreateScreens makes them.
    static const FormMaker* GetFormTable(size_t& count);
    // The post-mod forms alone (the tail of the table).
    static const FormMaker* GetPostModFormMakers(size_t& count);
    // The table's entry of a screen, by name or by entry number; null when
    // the table has none.
    static const FormMaker* FindFormMaker(std::string_view screenName);
    static const FormMaker* FindFormMaker(int entry);
    // The entry number of a screen's form; -1 when the table has none.
    static int EntryOf(std::string_view screenName);

    // `state` values.
    enum State : int32_t { kIdle = 0, kPlayingMovies = 1, kLoadScreen = 2, kMenus = 3 };

    UIFrontEnd();
    ~UIFrontEnd() override;

    bool Begin(int32_t startMode, const void* data) override;
    void End(int32_t reason) override;
    void ShowQuitPopup() override;
    void Update(bool active, float dt) override;

    // The application's front end when it is a UIFrontEnd (null for the
    // scripted front end, or with no application or front end).
    static UIFrontEnd* FromApp();

    // The table of forms: entries 0 to kFormCount - 1, each null until its
    // form is made. GetScreenTable is the address of entry 0.
    std::unique_ptr<FrontEndForm>* GetScreenTable();
    // Entry `entry`, or null when it is empty or out of range.
    FrontEndForm* GetForm(int entry) const;
    // The form of the screen of that name, or null when its entry is empty
    // or the table has no such screen.
    FrontEndForm* FindForm(std::string_view screenName) const;
    template <class T>
    T* GetFormAs(int entry) const
    {
        return dynamic_cast<T*>(GetForm(entry));
    }
    template <class T>
    T* GetFormAs(std::string_view screenName) const
    {
        return dynamic_cast<T*>(FindForm(screenName));
    }
    // The form of its own screen (T::kScreenName).
    template <class T>
    T* GetFormAs() const
    {
        return GetFormAs<T>(std::string_view(T::kScreenName));
    }

    // The menus' 3D scene: made with the post-mod forms (from the mod's
    // data), gone with them; null outside.
    FrontEndScene* GetFrontEndScene() const;

    void SetPendingStep(int32_t step);
    int32_t GetPendingStep() const;
    int32_t GetState() const;
    int32_t GetStartMode() const;
    // The load screen and the movie screen, while they exist (from Begin
    // to End).
    AppLoadScreenForm* GetAppLoadScreen() const;
    MovieScreenForm* GetMovieScreen() const;
    // True while step 1 waits before the start-up movies.
    bool IsWaitingForMovies() const;

    struct Data;

private:
    void PlayStartupMovies();
    bool UpdateMoviePause(float dt);
    void StartMovies();
    void ReturnAfterGame();
    void LoadFrontEnd();
    void LoadPostModForms();
    bool CreatePreModScreens();
    bool CreateScreens();
    void DestroyScreens();

    std::unique_ptr<Data> m_data;
};

// The front-end shell's game starts, shared with the scripted front end.
// Each fills the application's game description and returns true when it
// asked the application to start the game. False when the saved game or
// recording could not be read (traced; the game-end code becomes 11 and the
// application is asked to stop the game) or the description has no game to
// restart.
//   LoadSavedGameFromFrontEnd: scenarioInfo is the saved game's ScenarioInfo.
//   StartPlaybackFromFrontEnd: the recording's game description goes into
//     the application's, with the file as its playback file; the recorder
//     is then playing back.
//   PrepareRestartFromFrontEnd: the last game again (a mission is set up
//     afresh; in a skirmish slot 0 is the local player's and every other
//     human seat a computer's).
bool LoadSavedGameFromFrontEnd(const void* scenarioInfo);
bool StartPlaybackFromFrontEnd(const char* fileName);
bool PrepareRestartFromFrontEnd();

// The front end's music for the current profile's race ("race" of its
// "player_preferences"; "veylin_race" without a profile): the race's own
// playlist for the nine races that have one, else "Data:SoundPlaylistFE.lua".
std::string GetFrontEndPlaylist();
std::string GetFrontEndPlaylistForRace(const std::string& race);

// The campaign mission to play after the one just played, by its campaign
// and mission index in the campaign list; false (both -1) when there is
// none: a mission the script named that is in no campaign, a won last
// mission, or a scenario of no campaign. A lost mission is played again; a
// won one is followed by the mission the script named, else the next of
// its campaign.
bool FindNextCampaignMission(int32_t& campaignIndex, int32_t& missionIndex);
// The next campaign mission, or the credits when there is none.
void ContinueCampaign();
// Back to the campaign map after one of its battles.
void ReturnToCampaignMap();

// Marks the tutorial as played in the current profile and starts the mod's
// tutorial map (or its first multiplayer map) as a two-player game with the
// local player as the race of that index. False when nothing started: the
// mod has no multiplayer map or the prepared game is not valid for it.
bool AutoStartTutorial(int32_t raceIndex);

class UIFrontEndFactory final : public FrontEndFactory {
public:
    std::unique_ptr<FrontEnd> Create() override;
};
