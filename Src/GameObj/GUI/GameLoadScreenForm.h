#pragma once
// The screen shown while a game loads ("GameLoadScreen"): the loading
// picture ("artPicture"), a progress bar ("loadProgress"), a message line
// ("txtMessage"), the map's name ("txtMapName", with its icon "artMap" in
// the player-list layout), either the mission briefing (its text in "Swf",
// its spoken lines one after another) or the players in two lists by team
// ("lstBoxPlayers1", "lstBoxPlayers2"), loading music, and at the end the
// start button ("btnStart").
//
// The game UI (GameUI) makes the form when loading starts, after loading
// the screen, and activates the screen; it deactivates the screen and
// deletes the form when the game starts. On activation the picture is
// chosen, the start button is hidden and disabled, the message shows the
// loading text (string 1861), progress is 0 and the platform cursor is
// hidden; the layout follows the game:
//   single-player mission             briefing layout, no music
//   campaign battle (any other type)  briefing layout, music
//   any other game                    player-list layout, music
// The running game then feeds it: progress after every start-up step, the
// waiting text (string 1860) while other machines still load, and the
// start button when the mission waits for the player. The button, Enter or
// Space (while the button is enabled) call the start callback. On
// deactivation the picture is let go and speech and music stop.
//
// The loading picture, first that exists (".dds" before ".tga" each time),
// beside the scenario (for a saved game: the scenario it was made from):
//   1. <folder>/<name>_loading
//   2. <folder>/Loading/<name>
//   3. <folder>/Loading/<name>_<n>: the numbered pictures in turn, one more
//      at each activation of the same form, from 0 again after the last;
//   4. one of "Data:Scenarios/Loading/*.dds" (else "*.tga"), drawn from the
//      game's random seed, so every machine of a game shows the same one.
// The first two and the fourth end the numbered turn for the form's life.
//
// Players' lists: a team layout (a heading per team, a list per team in
// turn) unless the teams are uneven or too many to show so, then free-for-
// all (players spread over the two lists in turn); see ChooseFreeForAll.
// Watchers are in neither list.
//
// What the form reads of the game comes through the sources (GameUI fills
// them from the running game; an empty source means none). Main thread
// only.
#include "Engine/Loc/LocString.h"
#include "Engine/Plat/Input.h"
#include "Engine/Sound/SoundTypes.h"
#include "Engine/UI/Widget.h"
#include "Engine/Util/Random.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GameInfo;
class RaceInterface;
namespace UI {
class Screen;
}

class GameLoadScreenForm {
public:
    static constexpr const char* kScreenName = "GameLoadScreen";
    static constexpr uint32_t kLoadingText = 1861;
    static constexpr uint32_t kWaitingText = 1860;
    static constexpr uint32_t kTeamHeadingText = 23173;
    static constexpr uint32_t kHiddenRaceText = 23108;
    static constexpr const char* kLoadingMusic = "Data:Sound/LoadingMusic/*.fda";
    static constexpr const char* kBriefingSpeech = "Data:Sound/Speech/Briefing/%d";

    // A campaign battle's briefing as the rules give it.
    struct Briefing {
        bool skip = false;
        std::vector<std::u16string> lines;
        std::vector<int32_t> speeches;
    };
    struct Sources {
        std::function<const GameInfo*()> gameInfo;
        std::function<RaceInterface*()> races;
        // False when the rules give no briefing for the battle.
        std::function<bool(Briefing&)> briefing;
        std::function<void(bool clear)> setClearBackBuffer;
        // The music volume the loading music plays at (1 without).
        std::function<float()> musicVolume;
    };

    // Binds the form's widgets and handlers on the screen (not owned; it
    // must be the loaded screen "GameLoadScreen").
    GameLoadScreenForm(UI::Screen* screen, std::function<void()> onStart, Sources sources = {});
    // Takes the form's handlers off the screen while it is still loaded.
    ~GameLoadScreenForm();
    GameLoadScreenForm(const GameLoadScreenForm&) = delete;
    GameLoadScreenForm& operator=(const GameLoadScreenForm&) = delete;

    // 0 to 1; values outside are clamped.
    void SetLoadProgress(float fraction);
    float GetLoadProgress() const { return m_progressValue; }
    void SetMessage(const LocString& text);
    void ShowLoadingText();
    void ShowWaitingText();
    // Shows and enables the start button, hides progress and message,
    // shows the platform cursor and fades the loading music out over 3 s.
    void ShowStartButton();

    // The whole choice of the loading picture (see the top comment); the
    // path, or "" when there is none. It becomes artPicture's texture.
    std::string ChooseLoadingPicture();
    int32_t GetPictureNumber() const { return m_pictureNumber; }
    // Whether the players' lists take the free-for-all layout, from the
    // team mode (TeamType) and the slot indices of each team number.
    static bool ChooseFreeForAll(int32_t teamMode, const std::vector<std::vector<uint32_t>>& teams);
    // The slots of players (types 0 to 3) by team number, one list for each
    // number below the player count.
    static std::vector<std::vector<uint32_t>> PlayersByTeam(const GameInfo& info);
    se::ChannelHandle GetMusicChannel() const { return m_musicChannel; }
    se::ChannelHandle GetSpeechChannel() const { return m_speechChannel; }
    // A row's widget beside a list's item ("lstBoxPlayers1_<item>_<part>").
    static std::string RowWidgetName(const char* list, int32_t item, const std::string& part);

private:
    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);
    void OnUpdate();
    void OnStartClicked();
    void ReleaseLoadingPicture();
    void ShowMapInfo(bool briefing);
    void ShowWarpGateTexts();
    void ShowBriefing();
    void PlayNextBriefingSpeech();
    void FillPlayerLists();
    void AddTeamRow(uint32_t teamNumber, int32_t box);
    void AddPlayerRow(uint32_t slot, int32_t box, uint32_t teamNumber);
    void PlayLoadingMusic();
    void SetClearBackBuffer(bool clear);
    const GameInfo* Info() const { return m_sources.gameInfo ? m_sources.gameInfo() : nullptr; }

    UI::Screen* m_screen;
    std::function<void()> m_onStart;
    Sources m_sources;
    UI::WidgetProxy m_progress;
    UI::TextLabel m_message;
    UI::ArtLabel m_picture;
    UI::Button m_start;
    UI::GenericWidget m_swf;
    UI::TextListBox m_players[2];
    UI::TextLabel m_mapName;
    UI::ArtLabel m_mapArt;
    UI::TextLabel m_warpGates[2];
    std::vector<std::unique_ptr<UI::WidgetProxy>> m_rowParts;
    float m_progressValue = 0.0f;
    // The quarter of loading last logged (0 to 4).
    int32_t m_loggedQuarter = 0;
    int32_t m_pictureNumber = 0;
    std::deque<int32_t> m_briefingSpeeches;
    se::ChannelHandle m_speechChannel;
    se::ChannelHandle m_musicChannel;
    // Picks the loading music as the C library's rand() would from its
    // default seed.
    CRandom m_musicRandom;
};
