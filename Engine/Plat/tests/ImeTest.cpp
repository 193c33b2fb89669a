// The IME service's contract: it starts once with a drawing object, keeps
// the look set while it runs, and only ApplyChanges puts that look in use.
#include "Engine/Plat/Ime.h"

#include <gtest/gtest.h>

namespace {

// Draws nothing and measures each text as 0 x 0. The tests need an object whose address they can
// compare, not its output.
class NullRenderer final : public Plat::Render2DInterface {
public:
    void DrawText(const char16_t*, int32_t, int32_t, uint32_t, int32_t) override {}
    void MeasureText(const char16_t*, int32_t, int32_t& w, int32_t& h) override { w = h = 0; }
    void SetDrawArea(int32_t, int32_t) override {}
    void DrawShape(const Plat::ShapePoint*, int32_t) override {}
};

// The service is global, so TearDown stops it even when an assertion ended the test early. A
// service left running would make the next test's Initialize fail.
class ImeTest : public ::testing::Test {
protected:
    void TearDown() override { Plat::Ime::Shutdown(); }
    NullRenderer renderer;
};

TEST_F(ImeTest, StartsOnceWithARendererAndForgetsItAtShutdown)
{
    EXPECT_FALSE(Plat::Ime::Initialize(nullptr));
    EXPECT_FALSE(Plat::Ime::IsInitialized());

    ASSERT_TRUE(Plat::Ime::Initialize(&renderer));
    EXPECT_EQ(Plat::Ime::GetRenderer(), &renderer);
    // A second object with its own address, so the check below can tell whether the refused call
    // replaced the first one.
    NullRenderer other;
    EXPECT_FALSE(Plat::Ime::Initialize(&other)) << "a running service keeps its renderer";
    EXPECT_EQ(Plat::Ime::GetRenderer(), &renderer);

    Plat::Ime::Shutdown();
    EXPECT_FALSE(Plat::Ime::IsInitialized());
    EXPECT_EQ(Plat::Ime::GetRenderer(), nullptr);
    Plat::Ime::Shutdown(); // twice is harmless
}

TEST_F(ImeTest, TheLookTakesEffectOnlyWithApplyChanges)
{
    ASSERT_TRUE(Plat::Ime::Initialize(&renderer));
    const Plat::ImeColour red{1.0f, 0.0f, 0.0f, 1.0f};
    Plat::Ime::SetCandColorBase(red);
    Plat::Ime::SetSymbolHeight(24);
    Plat::Ime::SetCompTranslucence(200);
    EXPECT_EQ(Plat::Ime::GetPendingLook().candColorBase, red);
    EXPECT_EQ(Plat::Ime::GetPendingLook().symbolHeight, 24);
    // The three setters changed the pending look alone; the applied one still equals a
    // default-built look.
    EXPECT_EQ(Plat::Ime::GetAppliedLook(), Plat::ImeLook{}) << "nothing in use before ApplyChanges";

    Plat::Ime::ApplyChanges();
    EXPECT_EQ(Plat::Ime::GetAppliedLook(), Plat::Ime::GetPendingLook());
    EXPECT_EQ(Plat::Ime::GetAppliedLook().compTranslucence, 200);

    // A restart begins with an empty look.
    Plat::Ime::Shutdown();
    // Both looks held values before the shutdown, so finding defaults now shows that neither
    // outlives it.
    ASSERT_TRUE(Plat::Ime::Initialize(&renderer));
    EXPECT_EQ(Plat::Ime::GetPendingLook(), Plat::ImeLook{});
    EXPECT_EQ(Plat::Ime::GetAppliedLook(), Plat::ImeLook{});
}

TEST_F(ImeTest, ALookSetWhileStoppedIsIgnored)
{
    Plat::Ime::SetSymbolPlacement(3);
    Plat::Ime::ApplyChanges();
    ASSERT_TRUE(Plat::Ime::Initialize(&renderer));
    // The 3 was dropped, not saved for the next start: after Initialize the placement is back at
    // 0.
    EXPECT_EQ(Plat::Ime::GetPendingLook().symbolPlacement, 0);
}

} // namespace
