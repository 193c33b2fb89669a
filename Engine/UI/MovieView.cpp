#include "Engine/UI/MovieView.h"

#include "Engine/UI/UIRenderer.h"

namespace UI {

MovieView::~MovieView()
{
    if (m_config.renderer) m_config.renderer->Release();
}

void MovieView::SetRenderConfig(const MovieRenderConfig& config)
{
    // Add before release: the same renderer may be set again.
    if (config.renderer) config.renderer->AddRef();
    if (m_config.renderer) m_config.renderer->Release();
    m_config = config;
}

} // namespace UI
