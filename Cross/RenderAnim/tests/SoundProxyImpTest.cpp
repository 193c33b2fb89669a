/*
 * Checks how SoundProxyImp turns sound names into warehouse resources and plays them. The fixture
 * writes a small sound folder, then brings up the warehouse, the path alias, the sound parameters
 * and the sound interface in that order, and takes them down in reverse. Two sound managers built
 * on QuietSoundManager are registered through a global instance pointer in some tests, to see
 * whether playing and patch lookup go through them. The channel count of the sound interface shows
 * what really started to play.
 */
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
#include "Engine/Util/Inventory.h"
#include "Cross/RenderAnim/ProxyResources.h"
#include "Engine/Debug/Debug.h"

namespace {

// A sound root with one 2D and one positional sound.
class SoundProxySamples : public ::testing::Test {
protected:
    void SetUp() override
    {
        Inv::Warehouse::Setup();
        // The wave holds four tag letters and no audio, which is enough here: the tests look up
        // names and count channels. boom is a script instead, and its is3d line is what makes
        // IsSample2D refuse it.
        m_folder.Write("Sound/ui/click.wav", "RIFF");
        m_folder.Write("Sound/ui/boom.snd.lua", "is3d = true\n");
        // The alias must stand before the next line, which finds the sound folder through
        // "Data:Sound".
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
        Inv::Warehouse::Shutdown();
    }

    TempFolder m_folder{"soundproxy"};
    // Declared after m_folder because it is initialised from it; members are built in the order of
    // declaration.
    const std::filesystem::path m_root = m_folder.Path();
};

TEST_F(SoundProxySamples, SamplesByNameAndTheirPlay)
{
    SoundProxyImp proxy;
    EXPECT_TRUE(proxy.IsSample2D("ui/click"));
    EXPECT_FALSE(proxy.IsSample2D("ui/boom")); // positional
    EXPECT_FALSE(proxy.IsSample2D("ui/none"));
    EXPECT_EQ(proxy.GetSample("ui/none"), nullptr);

    Inv::Resource* click = proxy.GetSample("ui/click");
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
        // The quarter volume is a mark: reading it back from the channel proves that the play call
        // went through this manager.
        played.push_back(se::Interface::ChannelPlay(patch, 0.25f, param, std::move(onEnd), false));
        return played.back();
    }
};

TEST_F(SoundProxySamples, SamplesPlayThroughTheRegisteredSoundManager)
{
    RecordingSoundManager manager;
    se::SoundManagerInterface::SetInstance(&manager);
    SoundProxyImp proxy;
    Inv::Resource* click = proxy.GetSample("ui/click");
    ASSERT_NE(click, nullptr);
    proxy.PlaySample(click);
    // Unregistered before the ASSERT below, which can leave the test early while the global
    // pointer still holds this local manager.
    se::SoundManagerInterface::SetInstance(nullptr);

    ASSERT_EQ(manager.played.size(), 1u);
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 1) << "played once, by the manager only";
    EXPECT_FLOAT_EQ(se::Interface::ChannelGetVolume(manager.played[0]), 0.25f);
}

TEST_F(SoundProxySamples, SamplesAreWarehouseResourcesNamedBySound)
{
    SoundProxyImp proxy;
    db::CaptureSink log;
    EXPECT_EQ(proxy.GetSample("ui/none"), nullptr);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, db::Level::Warning);
    EXPECT_EQ(log.Lines()[0].code, 0x5549u);
    EXPECT_EQ(log.Lines()[0].text, "Unable to load sample ui/none!");

    // Case and backslashes are folded when the name is looked up, so this spelling and "ui/click"
    // must share one resource and the count stays at 1.
    Inv::Resource* click = proxy.GetSample("UI\\Click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->GetType(), &ProxySampleTypeInfo::Instance());
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(ProxySampleTypeInfo::Instance()), 1u);
    EXPECT_EQ(proxy.GetSample("ui/click"), click);
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(ProxySampleTypeInfo::Instance()), 1u);

    // A handle of another type is no sample: nothing plays.
    auto stray = std::make_unique<SoundProxyImp::SampleImp>(se::Interface::GetSoundPatch("ui/click"));
    stray->SetName("stray");
    // The object really is a sample but is filed under the model type, so PlaySample has to judge
    // by the resource's type and not by its content.
    Inv::Resource* other = Inv::Warehouse::Instance().AddResource(std::move(stray), ProxyModelTypeInfo::Instance());
    ASSERT_NE(other, nullptr);
    proxy.PlaySample(other);
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 0);
    proxy.PlaySample(click);
    EXPECT_EQ(se::Interface::GetChannelsInUse(), 1);
}

// The patches come from the program's sound manager when it has one.
class PatchCountingSoundManager final : public QuietSoundManager {
public:
    std::vector<std::string> asked;
    se::SoundPatchRef GetSoundPatch(const char* name) override
    {
        asked.emplace_back(name);
        return QuietSoundManager::GetSoundPatch(name);
    }
};

TEST_F(SoundProxySamples, PatchesAreAskedOfTheSoundManager)
{
    PatchCountingSoundManager manager;
    se::SoundManagerInterface::SetInstance(&manager);
    SoundProxyImp proxy;
    EXPECT_TRUE(proxy.IsSample2D("ui/click"));
    EXPECT_FALSE(proxy.IsSample2D("ui/boom"));
    EXPECT_NE(proxy.GetSample("ui/click"), nullptr);
    EXPECT_NE(proxy.GetSample("ui/click"), nullptr); // held: not asked again
    se::SoundManagerInterface::SetInstance(nullptr);
    // Each IsSample2D call asks once and keeps no resource, so the first GetSample asks for
    // "ui/click" again; the second finds it in the warehouse. That makes three requests for four
    // calls.
    EXPECT_EQ(manager.asked, (std::vector<std::string>{"ui/click", "ui/boom", "ui/click"}));
}

} // namespace
