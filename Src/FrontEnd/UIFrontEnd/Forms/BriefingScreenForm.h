#pragma once
// The briefing screen ("BriefingScreen", entry 49 of the front end's
// table): the mission StartCampaignMission has just prepared, with its
// description and facts, a looping mission movie ("<video folder>/M<nn>")
// and map movie ("<video folder>/S<nn>", nn the mission's number from 01),
// both silent, the spoken briefing and the mission's music. Start (or
// Enter) starts the battle the game description already holds; Back (or
// Escape) returns to the campaign menu; Replay speaks the briefing again.
//
// Speech: each activation (and Replay) stops the briefing speech and arms
// it; the next update that finds the speech channel finished plays
// "Data:Sound\Speech\nis\<mission_audio>" when that file exists. The speech
// channel is process-wide: it outlives the form's showings.
//
// Music: the music playlist's track stops and the mission's music
// ("Data:Sound\Music\<mission_music>") plays in its place; a mission music
// volume below the player's lowers the music volume for the briefing (a
// higher one never raises it). Leaving the screen in any way stops the
// speech and the movies, restores the player's music volume and starts the
// playlist again.
//
// Loaded before it is made: binds in its constructor; the destructor
// unbinds and unloads "BriefingScreen". Main thread only.
#include <cstdint>

#include "Engine/Plat/Input.h"
#include "Engine/Sound/SoundTypes.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/GameObj/GUI/MovieWidget.h"

class BriefingScreenForm final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "BriefingScreen";
    // The entry of the front end's table of forms.
    // The localised format of one fact (the fact its one argument).
    static constexpr uint32_t kFactFormatText = 1680;

    BriefingScreenForm();
    // Unbinds the screen's handlers and unloads it.
    ~BriefingScreenForm() override;

    // The mission the next activation shows.
    void SetMission(int32_t campaignIndex, int32_t missionIndex);
    int32_t GetCampaignIndex() const { return m_campaign; }
    int32_t GetMissionIndex() const { return m_mission; }
    bool IsSpeechPending() const { return m_speechPending; }

    // The briefing speech's channel (invalid when none).
    static se::ChannelHandle GetSpeechChannel();

private:
    void OnActivate();
    void OnDeactivate();
    void OnUpdate();
    bool OnInput(const Plat::InputEvent& event);
    void PlayMovie(MovieWidget& movie, const char* format);
    void StartMusic();
    static void Start();
    static void Back();
    void Replay();

    UI::Button m_startButton;
    UI::Button m_backButton;
    UI::Button m_replayButton;
    UI::TextListBox m_information;
    UI::TextLabel m_title;
    MovieWidget m_missionMovie;
    MovieWidget m_mapMovie;
    int32_t m_mission = -1;
    int32_t m_campaign = -1;
    bool m_stopping = false;
    bool m_speechPending = false;
    float m_savedMusicVolume = 1.0f;
};
