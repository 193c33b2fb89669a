#pragma once
// The front-end tests that run on the sample mod (real scenarios, races and
// start checks): the bundled data installed, the mod started with its
// recordings in the test's folder, a player-profile manager, and lobby
// waits that do not sleep.
#include "Engine/Plat/Window.h"
#include "Src/GameObj/tests/SkirmishRig.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/GameSetup/tests/ModTestFixture.h"

class SampleModFrontEndTest : public ModTest {
protected:
    void SetUp() override
    {
        ModTest::SetUp();
        InstallBundledData();
        Plat::Window::SetSleepHook([](uint32_t) {});
        ASSERT_TRUE(skirmish::StartSampleMod(m_dir / "playback"));
        CreatePlayerProfileMan();
    }
    void TearDown() override
    {
        DestroyPlayerProfileMan();
        skirmish::StopSampleMod();
        Plat::Window::SetSleepHook(nullptr);
        ModTest::TearDown();
    }
};
