/*
 * Setup stores what a visit tells, activation runs Enter to send it to the Flash movie, and
 * deactivation runs Close to drop it again, so Setup has to come before the activation. Two things
 * then run on their own: the background movie restarts itself from its finished handler while
 * m_moviePlaying holds, and the update handler polls the speech channel and starts the next queued
 * line when one is done. Leaving is split in two: Leave starts the exit animation, and CloseStep
 * later deactivates the screen and carries the flow on from copies of the arguments.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapCampaignNuggetForm.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Loc/LocString.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/GameObj/GUI/MovieWidget.h"

namespace {

// The campaign's "no id", -1 before a campaign module is there.
int32_t InvalidNuggetId()
{
    CampaignInterface* campaign = MetaMapCampaign();
    return campaign != nullptr ? campaign->GetInvalidId() : -1;
}

// Enter builds a std::string from the result, which a null pointer would make undefined.
const char* NuggetText(const char* text)
{
    return text != nullptr ? text : "";
}

// What the close step does once the screen is gone: the completion takes
// precedence over the victory screen.
void ContinueAfterNugget(const MetaMapCampaignNugget::Completion& completion, bool victoryScreenAfter)
{
    if (completion) {
        completion(0);
    } else if (victoryScreenAfter) {
        ActivateScreenByName(MetaMapCampaignNugget::kVictoryScreen, 0);
    }
}

} // namespace

MetaMapCampaignNugget::MetaMapCampaignNugget() : MetaMapBase(kScreenName), m_nugget(InvalidNuggetId()) {}

MetaMapCampaignNugget::~MetaMapCampaignNugget()
{
    // The handlers bound in OnCreate capture this, so they are unbound before the members they use
    // are destroyed.
    UnbindAndUnloadScreen(kScreenName);
    m_movie.reset();
}

void MetaMapCampaignNugget::OnCreate(UI::Screen* screen)
{
    m_swf.Bind(screen, "Swf");
    auto movie = std::make_unique<MovieWidget>();
    movie->BindMovie(screen, "ctmMovieWidget");
    m_movie = std::move(movie);
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindUpdate([this](UI::Screen*, float frameTime, bool, bool) { OnUpdate(frameTime); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    // Both buttons leave alike. Enter picks which of the two the movie is told to show.
    m_swf.BindButtonClicked("Back", [this](const std::string&) { Leave(); });
    m_swf.BindButtonClicked("Continue", [this](const std::string&) { Leave(); });
    m_swf.BindEvent("OnScreenExitEnd", [this](const std::string&) { RunPendingAction(); });
}

void MetaMapCampaignNugget::Setup(Completion completion, int32_t nugget, bool victoryScreenAfter)
{
    // Only stores the arguments. A call while the screen is shown would not change the text
    // already sent, but would change where the close step goes on.
    m_completion = std::move(completion);
    m_nugget = nugget;
    m_victoryScreenAfter = victoryScreenAfter;
}

// The cleanup hangs on the deactivation rather than on CloseStep, so it also happens when
// something other than Leave takes the screen away.
void MetaMapCampaignNugget::OnActivate(bool active)
{
    ResetOnActivate();
    if (active) {
        Enter();
    } else {
        Close();
    }
}

void MetaMapCampaignNugget::Enter()
{
    PlayCampaignMapPlaylist();
    m_swf.Invoke("_root.OnScreenEnter", "");
    CampaignInterface* campaign = MetaMapCampaign();
    // Without a campaign only the music and the enter animation start. Leaving needs no campaign,
    // so Enter and Space still work.
    if (campaign == nullptr) return;
    const int32_t player = campaign->GetPlayerArmy();
    m_swf.Invoke(m_victoryScreenAfter ? "_root.ShowContinue" : "_root.ShowBack", "");

    std::u16string text;
    // Every paragraph ends with a line break, the last one too: "A" and "B" give "A\nB\n". With no
    // paragraphs the empty text is still sent.
    for (const LocString& paragraph : campaign->GetNuggetTexts(m_nugget, player)) {
        text += paragraph.text;
        text += u'\n';
    }
    m_swf.Invoke("_root.SetNugget", "%ls", text);
    m_swf.Invoke("_root.SetDefeatImage", "%s",
                 std::string(NuggetText(campaign->GetArmyRace(campaign->GetNuggetDefeatedArmy(m_nugget)))));

    const std::vector<int32_t>& speech = campaign->GetNuggetSpeechIds(m_nugget, player);
    m_speechQueue.assign(speech.begin(), speech.end());
    PlayNextSpeech();
    PlayMovie();
}

void MetaMapCampaignNugget::PlayMovie()
{
    // Fetched again at each turn of the loop. With no campaign or no name an empty name goes to
    // Play, whose result decides whether the loop lives on.
    CampaignInterface* campaign = MetaMapCampaign();
    const char* name = campaign != nullptr ? campaign->GetNuggetMovieName(campaign->GetPlayerArmy()) : nullptr;
    // The finished handler starts the same movie again for as long as the
    // screen is shown; a movie that no longer starts ends the loop.
    m_moviePlaying = m_movie != nullptr && m_movie->Play(
                                               NuggetText(name),
                                               [this] {
                                                   if (m_moviePlaying) PlayMovie();
                                               },
                                               0.0f);
}

void MetaMapCampaignNugget::PlayNextSpeech()
{
    // An invalid channel means that no line is playing. It is set first so that every early return
    // below leaves that state, in which OnUpdate and StopSpeech do nothing.
    m_speechChannel = se::ChannelHandle::Invalid;
    if (m_speechQueue.empty()) return;
    const int32_t id = m_speechQueue.front();
    m_speechQueue.pop_front();
    char file[64];
    // Id 12 gives "Data:Sound/Speech/Briefing/12". The 27 characters before the number and at most
    // 11 for an int fit the buffer easily.
    std::snprintf(file, sizeof file, kSpeechFormat, static_cast<int>(id));
    se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance();
    if (sound == nullptr || !se::Interface::GetLoadSoundData() || !se::Interface::SoundPatchExists(file)) return;
    const se::SoundPatchRef patch = sound->GetSoundPatch(file);
    if (patch) m_speechChannel = sound->Play2D(patch, nullptr, 0.0f);
}

void MetaMapCampaignNugget::StopSpeech()
{
    if (!m_speechChannel.IsValid()) return;
    if (se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance())
        sound->StopChannel(m_speechChannel, 0.0f);
    // Forgotten even without a sound manager, so OnUpdate does not go on polling it.
    m_speechChannel = se::ChannelHandle::Invalid;
}

void MetaMapCampaignNugget::OnUpdate(float frameTime)
{
    // Runs first because it may close the screen. Close then invalidates the channel, and the
    // check below ends the update.
    UpdatePendingAction(frameTime);
    if (!m_speechChannel.IsValid()) return;
    se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance();
    if (sound != nullptr && sound->IsChannelDone(m_speechChannel)) PlayNextSpeech();
}

bool MetaMapCampaignNugget::OnInput(const Plat::InputEvent& event)
{
    if (!IsEnterOrSpace(event)) return false;
    Leave();
    return true;
}

// The screen stays active during the exit animation, so the movie and the speech go on until the
// close step deactivates it.
void MetaMapCampaignNugget::Leave()
{
    m_swf.Invoke("_root.OnScreenExit", "");
    SetPendingAction([this] { CloseStep(); });
}

void MetaMapCampaignNugget::CloseStep()
{
    // Taken before the deactivation, which forgets them: the completion
    // may show this screen again with a new nugget, whose arguments must
    // survive, and must not be destroyed while it runs.
    Completion completion = std::move(m_completion);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    m_completion = nullptr;
    // Read now because Close sets the member to false. Read after the deactivation, it would never
    // lead to the victory screen.
    const bool victoryScreenAfter = m_victoryScreenAfter;
    DeactivateScreenByName(kScreenName);
    ContinueAfterNugget(completion, victoryScreenAfter);
}

void MetaMapCampaignNugget::Close()
{
    if (m_moviePlaying) {
        // Cleared first, so the loop does not start the movie again.
        m_moviePlaying = false;
        if (m_movie != nullptr) m_movie->Stop(false);
    }
    StopSpeech();
    // Lines not yet spoken are dropped, so none is left waiting while the screen is hidden.
    m_speechQueue.clear();
    m_nugget = InvalidNuggetId();
    m_victoryScreenAfter = false;
    m_completion = nullptr;
}

// ---- show function ----------------------------------------------------------

bool ShowCampaignNugget(MetaMapCampaignNugget::Completion completion, int32_t nugget, bool victoryScreenAfter)
{
    MetaMapCampaignNugget* screen = FindCampaignForm<MetaMapCampaignNugget>();
    if (screen == nullptr) {
        ContinueAfterNugget(completion, victoryScreenAfter);
        return false;
    }
    screen->Setup(std::move(completion), nugget, victoryScreenAfter);
    ActivateScreenByName(MetaMapCampaignNugget::kScreenName, 0);
    return true;
}
