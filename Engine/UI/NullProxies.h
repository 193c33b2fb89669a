/*
 * Implements both proxy interfaces with bodies that do nothing: drawing and playing return at
 * once, look-ups give null, and measurements give zero. No state is kept, so calls may come in any
 * order and the begin, end and clip calls need not pair up here.
 */
#pragma once
// A render proxy that draws nothing and a sound proxy that plays nothing:
// for a widget tree run without a device (the fuzz harnesses, the tests'
// recording proxy, which overrides what it records).
#include "Engine/UI/RenderProxy.h"

#include <cstdint>

namespace UI {

// Each pure operation of RenderProxy has a body here, so the struct can be created as it is. An
// operation added to the interface needs one too, or this struct turns abstract.
struct NullRenderProxy : RenderProxy {
    void BeginRender() override {}
    void EndRender() override {}
    void DrawLine(Inv::Resource*, const ColouredPoint&, const ColouredPoint&) override {}
    void DrawRectangle(Inv::Resource*, const ColouredPoint&, const ColouredPoint&, const ColouredPoint&,
                       const ColouredPoint&) override
    {}
    void DrawTriangle(Inv::Resource*, const TexturedPoint&, const TexturedPoint&, const TexturedPoint&,
                      const uint32_t*) override
    {}
    void DrawQuad(Inv::Resource*, const TexturedPoint&, const TexturedPoint&, const TexturedPoint&,
                  const TexturedPoint&, const uint32_t*) override
    {}
    void DrawText(const TextStyle&, const Rect2f&, const Rect2f&, const char16_t*, bool, int32_t, int32_t,
                  int32_t) override
    {}
    void DrawModel(Inv::Resource*) override {}
    // MovieView::Display isn't called, so the movie's display count stays as it was.
    void DisplayMovie(MovieView&, const Rect2f&) override {}
    // Null is the interface's answer for an unknown name, so callers take their path for a missing
    // resource.
    Inv::Resource* LoadTexture(const char*) override { return nullptr; }
    Inv::Resource* GetTexture(const char*) override { return nullptr; }
    Inv::Resource* GetImage(const char*) override { return nullptr; }
    Inv::Resource* GetScaleformImage(const char*) override { return nullptr; }
    Inv::Resource* GetTypeface(const char*) override { return nullptr; }
    Inv::Resource* GetModel(const char*) override { return nullptr; }
    void PushClipRect(const Rect2f&) override {}
    void PopClipRect() override {}
    // The empty braces give Size2f's defaults, 0 by 0, whatever the text.
    Size2f MeasureTextInWidth(const TextStyle&, const char16_t*, float) override { return {}; }
    Size2f MeasureText(const TextStyle&, const char16_t*) override { return {}; }
    float GetCaretScroll(const TextStyle&, const Rect2f&, const Rect2f&, const char16_t*, int32_t) override
    {
        return 0.0f;
    }
    int32_t HitTestText(const TextStyle&, const Rect2f&, const Rect2f&, const char16_t*, float, float) override
    {
        // The interface's value for no character under the point.
        return 0;
    }
};

// IsSample2D and GetSample agree that no sound of the given name exists.
struct NullSoundProxy : SoundProxy {
    void PlaySample(Inv::Resource*) override {}
    bool IsSample2D(const char*) override { return false; }
    Inv::Resource* GetSample(const char*) override { return nullptr; }
};

} // namespace UI
