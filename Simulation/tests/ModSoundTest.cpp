/*
 * Runs ModSound on the sound library, with a manager in between that logs each play request before
 * passing it on. A request goes from ModSound to the current SoundManagerInterface instance and
 * from there to a library channel, and the handle that comes back is what IsFinished is asked
 * about. The fixture supplies a single patch, "ui/click", so another name stands for an unknown
 * sound.
 */
#include "Simulation/ModSound.h"

#include "Engine/File/FilePath.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/Sound/SoundParamManager.h"
#include "Engine/TestSupport/TempFolder.h"

#include "Engine/Sound/tests/QuietSoundManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Plays what it is asked through the sound library and notes which of its
// play operations was used.
class ModSoundManager final : public QuietSoundManager {
public:
    // One entry per play request, in order. The 2D and voice entries carry the parameter as
    // std::to_string prints it, so 0 becomes "0.000000".
    std::vector<std::string> calls;
    se::Vector3f lastPosition;

    se::ChannelHandle Play3D(const se::SoundPatchRef& patch, const se::Vector3f& position,
                             se::ChannelCallback onEnd) override
    {
        calls.push_back("3d");
        lastPosition = position;
        return se::Interface::ChannelPlay3D(patch, position, 1.0f, 0.0f, std::move(onEnd), false);
    }
    se::ChannelHandle Play2D(const se::SoundPatchRef& patch, se::ChannelCallback onEnd, float param) override
    {
        calls.push_back("2d " + std::to_string(param));
        return se::Interface::ChannelPlay(patch, 1.0f, param, std::move(onEnd), false);
    }
    se::ChannelHandle PlayVoice(const se::SoundPatchRef& patch, se::ChannelCallback onEnd, float param) override
    {
        calls.push_back("voice " + std::to_string(param));
        return se::Interface::ChannelPlay(patch, 1.0f, param, std::move(onEnd), false);
    }
    void StopChannel(se::ChannelHandle channel, float fade) override { se::Interface::ChannelStop(channel, fade); }
    float GetChannelTime(se::ChannelHandle) override { return 0.0f; }
};

class ModSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The patch file and the alias come first, because Initialize is given a path under
        // "Data:". The manager becomes the current instance last, once the library is set up.
        m_folder.Write("Sound/ui/click.snd.lua", "length = 0.5\n");
        ASSERT_TRUE(
            FilePath::AddAlias("Data", "modsoundtest", 100, FilePathHD::Create(m_folder.Path().string().c_str(), 1)));
        ASSERT_TRUE(se::SoundParamManager::Initialize("Data:Sound", false));
        ASSERT_TRUE(se::Interface::Setup(se::Interface::GetDevices().front(), &m_manager, true, false));
        ASSERT_TRUE(se::Interface::SetMode(se::Interface::GetDevices().front().modes.front(), {true, 4}));
        se::SoundManagerInterface::SetInstance(&m_manager);
    }
    void TearDown() override
    {
        // Undone in reverse order. m_manager is a member of the fixture, so it is still alive
        // while the library shuts down.
        se::SoundManagerInterface::SetInstance(nullptr);
        se::Interface::Shutdown();
        se::SoundParamManager::Shutdown();
        FilePath::RemoveAlias("Data", "modsoundtest");
    }

    TempFolder m_folder{"modsound"};
    ModSoundManager m_manager;
    ModSound m_sound;
};

TEST_F(ModSoundTest, EachPlayGoesToItsOperationOfTheSoundManager)
{
    const float at[3] = {1.0f, 2.0f, 3.0f};
    const int32_t basic = m_sound.Play("ui/click", false);
    const int32_t second = m_sound.Play2D("ui/click", false);
    const int32_t positional = m_sound.Play3DAt("ui/click", at, false);
    // The names do not line up: Play of ModSound arrives at the manager's Play2D, and Play2D
    // arrives at PlayVoice.
    EXPECT_EQ(m_manager.calls, (std::vector<std::string>{"2d 0.000000", "voice 0.000000", "3d"}));
    EXPECT_EQ(m_manager.lastPosition.z, 3.0f);
    for (int32_t handle : {basic, second, positional}) {
        EXPECT_NE(handle, SoundInterface::InvalidHandle);
        EXPECT_FALSE(m_sound.IsFinished(handle));
    }
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 3);

    // The patch has a length of 0.5, so a single step of 1.0 passes its end.
    se::Interface::Update(1.0f); // every channel plays out
    EXPECT_TRUE(m_sound.IsFinished(basic));
    // An invalid handle counts as finished, so code waiting for a sound that never started does
    // not wait for ever.
    EXPECT_TRUE(m_sound.IsFinished(SoundInterface::InvalidHandle));
}

TEST_F(ModSoundTest, UnknownPatchPlaysOnlyWhenForced)
{
    EXPECT_TRUE(m_sound.SoundExists("ui/click"));
    EXPECT_FALSE(m_sound.SoundExists("ui/none"));
    EXPECT_FALSE(m_sound.SoundExists(nullptr));

    // Without force, an unknown patch is turned away before the manager is reached.
    EXPECT_EQ(m_sound.Play("ui/none", false), SoundInterface::InvalidHandle);
    EXPECT_TRUE(m_manager.calls.empty()); // not even asked
    // Forced, the manager is asked; it has nothing to play for the name.
    EXPECT_EQ(m_sound.Play2D("ui/none", true), SoundInterface::InvalidHandle);
    EXPECT_EQ(m_manager.calls.size(), 1u);
}

TEST_F(ModSoundTest, WithoutSoundManagerNothingPlays)
{
    // m_sound was constructed while the fixture was, before this change, so it must look up the
    // instance when it plays and not keep an earlier one.
    se::SoundManagerInterface::SetInstance(nullptr);
    EXPECT_EQ(m_sound.Play("ui/click", false), SoundInterface::InvalidHandle);
    // No play returned handle 1 here; with no manager to ask, it is reported as finished.
    EXPECT_TRUE(m_sound.IsFinished(1));
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 0);
}

} // namespace
