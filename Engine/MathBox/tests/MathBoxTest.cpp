/*
 * Checks the life cycle of the single instance, the choice of variant and the processor record.
 * TearDown shuts the library down after each MathBoxTest, even one that stopped at a failed
 * ASSERT, so the next starts with a null s_pMathBox. The processor test needs no instance and uses
 * no fixture.
 */
#include "Engine/MathBox/MathBox.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class MathBoxTest : public ::testing::Test {
protected:
    void TearDown() override { MathBox::Shutdown(); }
};

TEST_F(MathBoxTest, InitializeOnceForItsVersion)
{
    EXPECT_EQ(MathBox::s_pMathBox, nullptr);
    // 4 is not kVersion, so the call is refused and must leave the pointer null.
    EXPECT_FALSE(MathBox::Initialize(false, 4));
    EXPECT_EQ(MathBox::s_pMathBox, nullptr);
    ASSERT_TRUE(MathBox::Initialize(false, MathBox::kVersion));
    ASSERT_NE(MathBox::s_pMathBox, nullptr);
    EXPECT_FALSE(MathBox::Initialize(false, MathBox::kVersion));
    MathBox::Shutdown();
    EXPECT_EQ(MathBox::s_pMathBox, nullptr);
    MathBox::Shutdown(); // harmless
    // Shutdown has to leave the library ready to be initialised again.
    EXPECT_TRUE(MathBox::Initialize(true, MathBox::kVersion));
}

TEST_F(MathBoxTest, DisablingExtensionsForcesTheGenericVariant)
{
    ASSERT_TRUE(MathBox::Initialize(true, MathBox::kVersion));
    EXPECT_FALSE(MathBox::s_pMathBox->UsesCpuExtensions());
    MathBox::Shutdown();
    ASSERT_TRUE(MathBox::Initialize(false, MathBox::kVersion));
#if defined(__x86_64__)
    // Every x86-64 processor has SSE2 and every 64-bit system saves it.
    EXPECT_TRUE(MathBox::s_pMathBox->UsesCpuExtensions());
#endif
}

TEST(CpuIdTest, DescribesTheProcessor)
{
    CpuIdInfo info;
    const int32_t features = _cpuid(&info);
    // A null record yields 0 on every processor, so this check stands outside the platform
    // condition.
    EXPECT_EQ(_cpuid(nullptr), 0);
#if defined(__x86_64__)
    EXPECT_EQ(features, info.feature);
    EXPECT_EQ(std::strlen(info.vendor), 12u);
    // Features found on every x86-64 processor; SSE3, HTT and AVX are left out because they may be
    // absent.
    const int32_t baseline =
        CpuFeature::CPUID | CpuFeature::FPU | CpuFeature::MMX | CpuFeature::SSE | CpuFeature::SSE2 | CpuFeature::TSC;
    EXPECT_EQ(features & baseline, baseline);
    EXPECT_EQ(info.osSupport & ~info.feature, 0); // support only for what exists
    EXPECT_EQ(info.feature & ~info.checks, 0);    // reported only what was tested
    EXPECT_GE(info.family, 6);
    EXPECT_NE(info.modelName[0], ' ');
#else
    EXPECT_EQ(features, 0);
#endif
}

} // namespace
