#include "Cross/RenderAnim/SoundProxyImp.h"

#include "Engine/Sound/tests/QuietSoundManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/File/FilePath.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/Sound/SoundParamManager.h"
#include "Engine/TestSupport/TempFolder.h"

namespace {

// A sound root with one 2D and one positional sound.
class SoundProxySamples : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.Write("Sound/ui/click.wav", "RIFF");
        m_folder.Write("Sound/ui/boom.snd.lua", "is3d = true\n");
        ASSERT_TRUE(FilePath::AddAlias("Data", "soundproxytest", 100, FilePathHD::Create(m_root.string().c_str(), 1)));
        ASSERT_TRUE(se::SoundParamManager::Initialize("Data:Sound", false));
        ASSERT_TRUE(se::Interface::Setup(se::Interface::GetDevices().front(), nullptr, true, false));
        ASSERT_TRUE(se::Interface::SetMode(se::Interface::GetDevices().front().modes.front(), {true, 4}));
    }
    void TearDown() override
    {
        se::Interface::Shutdown();
        se::SoundParamManager::Shutdown();
        FilePath::RemoveAlias("Data", "soundproxytest");
    }

    TempFolder m_folder{"soundproxy"};
    const std::filesystem::path m_root = m_folder.Path();
};

TEST_F(SoundProxySamples, SamplesByNameAndTheirPlay)
{
    SoundProxyImp proxy;
    EXPECT_TRUE(proxy.IsSample2D("ui/click"));
    EXPECT_FALSE(proxy.IsSample2D("ui/boom")); // positional
    EXPECT_FALSE(proxy.IsSample2D("ui/none"));
    EXPECT_EQ(proxy.GetSample("ui/none"), nullptr);

    SoundProxy::SPSample* click = proxy.GetSample("ui/click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(proxy.GetSample("ui/click"), click); // kept, not made again
    proxy.PlaySample(click);
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 1);
    proxy.PlaySample(nullptr); // nothing to play
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 1);
}

// A sound manager that plays what it is asked at its own volume and keeps
// the channels, as the program's manager applies its effects volume.
class RecordingSoundManager final : public QuietSoundManager {
public:
    std::vector<se::ChannelHandle> played;

    se::ChannelHandle Play2D(const se::SoundPatchRef& patch, se::ChannelCallback onEnd, float param) override
    {
        played.push_back(se::Interface::ChannelPlay(patch, 0.25f, param, std::move(onEnd), false));
        return played.back();
    }
};

TEST_F(SoundProxySamples, SamplesPlayThroughTheRegisteredSoundManager)
{
    RecordingSoundManager manager;
    se::SoundManagerInterface::SetInstance(&manager);
    SoundProxyImp proxy;
    SoundProxy::SPSample* click = proxy.GetSample("ui/click");
    ASSERT_NE(click, nullptr);
    proxy.PlaySample(click);
    se::SoundManagerInterface::SetInstance(nullptr);

    ASSERT_EQ(manager.played.size(), 1u);
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 1) << "played once, by the manager only";
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(manager.played[0]), 0.25f);
}

} // namespace
