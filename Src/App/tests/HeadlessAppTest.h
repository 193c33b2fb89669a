#pragma once
// An application without devices or windows on a working folder with the
// bundled data and the sample mod loaded, whose frames the test runs one by
// one, an eighth of a second apart.
#include "Src/App/TellanApp.h"

#include "Engine/Plat/Options.h"
#include "Engine/Plat/Time.h"
#include "Engine/Plat/Window.h"
#include "Engine/TestSupport/TempRegistryFile.h"
#include "Src/GameObj/tests/SkirmishRig.h"
#include "Src/GameSetup/tests/ModTestFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class HeadlessAppTest : public ModTest {
protected:
    // The command line after the program's name; call from SetUp after
    // ModTest::SetUp (and after writing any file the options name).
    void StartApp(const std::vector<std::string>& options)
    {
        InstallBundledData();
        m_options = options;
        std::vector<const char*> args = {"gravetide"};
        for (const std::string& option : m_options) args.push_back(option.c_str());
        Plat::Options::SetCommandLine(static_cast<int>(args.size()), args.data());
        Plat::Options::Setup();
        Plat::Time::SetClock([this] { return m_clock; });
        Plat::Window::Setup(nullptr, "{test}");
        Plat::Window::SetSleepHook([](uint32_t) {});
        ASSERT_TRUE(skirmish::StartSampleMod(m_dir / "playback"));
        app = std::make_unique<TellanApp>(TellanApp::Steps::None);
    }

    void TearDown() override
    {
        if (app) app->ShutdownDevices();
        app.reset();
        skirmish::StopSampleMod();
        Plat::Window::SetSleepHook(nullptr);
        Plat::Window::Shutdown();
        Plat::Time::SetClock(nullptr);
        Plat::Options::SetCommandLine(0, nullptr);
        Plat::Options::Setup();
        ModTest::TearDown();
    }

    // One application frame an eighth of a second after the last; false
    // once the frame loop ends.
    bool Frame()
    {
        m_clock += 125'000'000;
        return app->Frame();
    }

    TempRegistryFile registry;
    std::unique_ptr<TellanApp> app;

private:
    std::vector<std::string> m_options;
    uint64_t m_clock = 1'000'000'000;
};
