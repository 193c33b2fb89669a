#pragma once
// What the campaign screens' tests share: a form made and registered in a
// front end's screen table as the front end makes it, the end of a test's
// campaign screens (deactivated, the music and the campaign ended, the
// forms gone), an application that records the music and a sound manager
// that records speech, and the ways a test drives a screen (frames, Flash
// buttons and events, keys).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/Sound/tests/QuietSoundManager.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/tests/RecordingApplication.h"

namespace campaigntest {

// The sample campaign's territories and armies (Mods/Zubr/ZubrCampaignTables.h).
namespace sample {
constexpr int32_t kFord = 0;
constexpr int32_t kMeadow = 1;
constexpr int32_t kRidge = 2;
constexpr int32_t kAshfall = 3;
constexpr int32_t kHerd = 0;
constexpr int32_t kColumn = 1;
} // namespace sample

// The application of the campaign screens' tests: its front end is the
// test's, and the playlist calls are kept in order.
class CampaignApp final : public RecordingApplication {
public:
    FrontEnd* GetFrontEnd() const override { return frontEnd; }
    void ClearPlaylist(int32_t playlist) override { music.push_back("clear " + std::to_string(playlist)); }
    void LoadPlaylist(int32_t playlist, const char* file) override
    {
        music.push_back("load " + std::to_string(playlist) + " " + file);
    }
    void StartPlaylist(int32_t playlist) override { music.push_back("start " + std::to_string(playlist)); }
    float GetEffectiveSoundVolume(int32_t group) const override { return group == kSoundVoice ? 0.7f : 0.4f; }
    FrontEnd* frontEnd = nullptr;
    std::vector<std::string> music;
};

// Speech gets channels 1, 2, ... and remembers what it played and stopped;
// a channel is done once the test puts it into `done`.
class SpeechSound final : public QuietSoundManager {
public:
    SpeechSound() { se::SoundManagerInterface::SetInstance(this); }
    ~SpeechSound() override { se::SoundManagerInterface::SetInstance(nullptr); }
    se::ChannelHandle Play2D(const se::SoundPatchRef& patch, se::ChannelCallback, float) override
    {
        played.push_back(patch->GetName());
        return se::ChannelHandle(static_cast<uint32_t>(played.size()));
    }
    void StopChannel(se::ChannelHandle channel, float) override { stopped.push_back(channel.GetId()); }
    bool IsChannelDone(se::ChannelHandle channel) override { return done.count(channel.GetId()) != 0; }
    std::vector<std::string> played;
    std::vector<uint32_t> stopped;
    std::set<uint32_t> done;
};

inline void Frame(float dt)
{
    UI::ScreenManager::i().Update(dt);
}

inline bool Active(const char* screen)
{
    return UI::ScreenManager::i().IsScreenActive(screen);
}

inline UI::SwfMovie& SwfOf(const char* screen)
{
    return *UI::ScreenManager::i().FindSwfMovie(screen, "Swf");
}

inline bool ClickSwf(const char* screen, const char* button)
{
    return UI::ScreenManager::i().SendSwfCommand(screen, "Swf", UI::SwfMovie::kButtonClicked, button);
}

inline bool SwfEvent(const char* screen, const char* event)
{
    return UI::ScreenManager::i().SendSwfCommand(screen, "Swf", event, "");
}

// The calls the screen's movie received since the last look.
inline std::vector<UI::SwfCall> TakeSwfCalls(const char* screen)
{
    std::vector<UI::SwfCall> calls = SwfOf(screen).GetCalls();
    SwfOf(screen).ClearCalls();
    return calls;
}

// A key press sent to the screen; whether the screen consumed it.
inline bool PressKey(const char* screen, int32_t key)
{
    Plat::InputEvent event;
    event.kind = Plat::InputEventKind::Press;
    event.key = key;
    const bool consumed = UI::ScreenManager::i().FindScreen(screen)->NotifyInput(event);
    UI::ScreenManager::i().Flush();
    return consumed;
}

// A wide text as the Flash movie receives it.
inline std::string SwfText(const std::u16string& text)
{
    std::string problem;
    return UI::FormatSwfArguments("%ls", {text}, problem);
}

template <class Form>
void RegisterForm(UIFrontEnd& frontEnd)
{
    auto form = std::make_unique<Form>();
    ASSERT_NE(UI::ScreenManager::i().CreateScreen(Form::kScreenName, form.get()), nullptr);
    frontEnd.GetScreenTable()[UIFrontEnd::EntryOf(Form::kScreenName)] = std::move(form);
}

inline void EndCampaignScreens(UIFrontEnd& frontEnd)
{
    DeactivateAllScreensAndFlush();
    MetaMapBase::StopMusicPlaylist();
    if (CampaignInterface* campaign = MetaMapCampaign()) campaign->EndCampaign();
    for (int entry = 0; entry < UIFrontEnd::kFormCount; ++entry) frontEnd.GetScreenTable()[entry].reset();
}

} // namespace campaigntest
