#pragma once
// A Flash movie as the widget library shows it: the render proxy puts the
// kit renderer into the movie's render configuration and tells it to
// display. Nothing plays here; the view keeps its configuration and counts
// its displays.
#include <cstdint>

namespace UI {

class UIRenderer;

// How a movie draws: the renderer (borrowed in the record; the movie holds
// its own reference while it is configured with it) and the capabilities
// that renderer reported, 0 without a renderer.
struct MovieRenderConfig {
    UIRenderer* renderer = nullptr;
    uint32_t rendererCapabilities = 0;
};

class MovieView {
public:
    MovieView() = default;
    ~MovieView();
    MovieView(const MovieView&) = delete;
    MovieView& operator=(const MovieView&) = delete;

    MovieRenderConfig GetRenderConfig() const { return m_config; }
    // Takes a reference on the new renderer and drops the one it held.
    void SetRenderConfig(const MovieRenderConfig& config);

    // Draws the movie's current frame through the configured renderer.
    void Display() { ++m_displayCount; }
    int32_t GetDisplayCount() const { return m_displayCount; }

private:
    MovieRenderConfig m_config;
    int32_t m_displayCount = 0;
};

} // namespace UI
