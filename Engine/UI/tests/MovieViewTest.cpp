#include "Engine/UI/MovieView.h"

#include "Engine/UI/UIRenderer.h"

#include <gtest/gtest.h>

namespace {

// A movie holds one reference on the renderer it is configured with, for
// as long as it is, however often the same renderer is set again.
TEST(MovieView, HoldsItsRendererWhileConfiguredWithIt)
{
    UI::UIRenderer* renderer = UI::UIRenderer::Create(7);
    {
        UI::MovieView movie;
        movie.SetRenderConfig({renderer, renderer->GetCapabilities()});
        movie.SetRenderConfig(movie.GetRenderConfig());
        EXPECT_EQ(renderer->GetRefCount(), 2);
        EXPECT_EQ(movie.GetRenderConfig().rendererCapabilities, 7u);
        movie.Display();
        movie.Display();
        EXPECT_EQ(movie.GetDisplayCount(), 2);
    }
    EXPECT_EQ(renderer->GetRefCount(), 1) << "released with the movie";
    renderer->SetDisplayRect(1, 2, 3, 4);
    ASSERT_EQ(renderer->GetDisplayRects().size(), 1u);
    EXPECT_FLOAT_EQ(renderer->GetDisplayRects()[0].top, 2.0f);
    renderer->Release();
}

} // namespace
