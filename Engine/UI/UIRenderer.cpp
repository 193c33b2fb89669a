/*
 * Hands out reference-counted renderers and logs every display rectangle without drawing anything.
 */
#include "Engine/UI/UIRenderer.h"

namespace UI {

UIRenderer* UIRenderer::Create(uint32_t capabilities)
{
    return new UIRenderer(capabilities);
}

void UIRenderer::SetDisplayRect(float left, float top, float right, float bottom)
{
    m_displayRects.push_back({left, top, right, bottom});
}

} // namespace UI
