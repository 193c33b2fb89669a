#include "Cross/RenderAnim/SoundProxyImp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Engine/File/FilePath.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundParamManager.h"

namespace {

namespace fs = std::filesystem;

// A sound root with one 2D and one positional sound.
class SoundProxySamples : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("gravetide_soundproxy_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::create_directories(m_root / "Sound" / "ui");
        std::ofstream(m_root / "Sound" / "ui" / "click.wav") << "RIFF";
        std::ofstream(m_root / "Sound" / "ui" / "boom.snd.lua") << "is3d = true\n";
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
        fs::remove_all(m_root);
    }

    fs::path m_root;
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

} // namespace
