#pragma once
// A test whose working folder holds the bundled data with the sample mod
// loaded as the application loads it (see SkirmishRig.h), and unloaded again
// afterwards. The test program names the data folder (GRAVETIDE_DATA_DIR).
#include "Src/GameObj/tests/SkirmishRig.h"
#include "Src/GameSetup/tests/ModTestFixture.h"

#if defined(GRAVETIDE_DATA_DIR)
class SampleModTest : public ModTest {
protected:
    void SetUp() override
    {
        ModTest::SetUp();
        InstallBundledData();
        ASSERT_TRUE(skirmish::StartSampleMod(m_dir / "playback"));
    }

    void TearDown() override
    {
        skirmish::StopSampleMod();
        ModTest::TearDown();
    }
};
#endif
