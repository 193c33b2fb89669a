#pragma once
// The campaign nugget screen "MetaMapCampaignNugget" (entry 6 of the front
// end's table): one piece of the campaign's story, told when a stronghold
// falls. Its Flash movie shows the nugget's paragraphs and the defeated
// army's image over a looping movie in the custom widget "ctmMovieWidget",
// while the nugget's spoken lines play one after the other.
//
// ShowCampaignNugget fills the screen and activates it. "Back" (or
// "Continue" when the victory screen follows), Enter and Space leave
// through the exit animation; the close step then deactivates the screen
// and runs the completion with 0, or, without one, opens the victory screen
// when the show asked for it, or else leaves whatever lies below. Every
// deactivation stops the movie and the speech and forgets the show's
// arguments, so each visit tells one nugget.
//
// Registered with the screen manager: it binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "Engine/Plat/Input.h"
#include "Engine/Sound/SoundTypes.h"
#include "Engine/UI/SwfWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

class MovieWidget;

class MetaMapCampaignNugget final : public MetaMapBase {
public:
    static constexpr const char* kScreenName = "MetaMapCampaignNugget";
    static constexpr const char* kSpeechFormat = "Data:Sound/Speech/Briefing/%d";
    static constexpr const char* kVictoryScreen = "MetaMapVictoryScreen";
    // An empty completion means none.
    using Completion = std::function<void(int32_t result)>;

    MetaMapCampaignNugget();
    ~MetaMapCampaignNugget() override;

    void OnCreate(UI::Screen* screen) override;

    // What the next showing tells (the nugget ids are territory ids).
    void Setup(Completion completion, int32_t nugget, bool victoryScreenAfter);

    int32_t GetNuggetId() const { return m_nugget; }
    bool IsVictoryScreenAfter() const { return m_victoryScreenAfter; }
    bool HasCompletion() const { return static_cast<bool>(m_completion); }
    bool IsMoviePlaying() const { return m_moviePlaying; }
    se::ChannelHandle GetNuggetSpeechChannel() const { return m_speechChannel; }
    size_t GetQueuedSpeechCount() const { return m_speechQueue.size(); }

private:
    void OnActivate(bool active);
    void Enter();
    void Leave();
    void OnUpdate(float frameTime);
    bool OnInput(const Plat::InputEvent& event);
    void Close();
    void CloseStep();
    void PlayNextSpeech();
    void StopSpeech();
    void PlayMovie();

    UI::SwfWidget m_swf;
    std::unique_ptr<MovieWidget> m_movie;
    std::deque<int32_t> m_speechQueue;
    se::ChannelHandle m_speechChannel = se::ChannelHandle::Invalid;
    bool m_moviePlaying = false;
    int32_t m_nugget = -1;
    bool m_victoryScreenAfter = false;
    Completion m_completion;
};

// Fill the nugget screen and activate it. Without the screen (no front end
// or no such form) nothing is told: the warning "CAMPAIGN SCREEN -- no form
// for screen MetaMapCampaignNugget", and the flow goes on as the close step
// would (the completion with 0, else the victory screen when asked for);
// false then.
bool ShowCampaignNugget(MetaMapCampaignNugget::Completion completion, int32_t nugget, bool victoryScreenAfter);
