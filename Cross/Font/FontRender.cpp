#include "Cross/Font/FontRender.h"

#include "Cross/Vantix/Common/Vantix.h"

namespace {
constexpr int32_t kProjectionStack = 0;
constexpr int32_t kModelViewStack = 1;
} // namespace

FontRenderImp::FontRenderImp()
    : m_modelView(Math::Matrix44f::MakeScale(Math::Vector3f(2.0f, -2.0f, 1.0f))
                      .Multiply(Math::Matrix44f::MakeTranslation(Math::Vector3f(-1.0f, 1.0f, 0.0f))))
{}

void FontRenderImp::Begin()
{
    vxPushMatrix(kModelViewStack);
    vxPushMatrix(kProjectionStack);
    vxLoadMatrix(kProjectionStack, &m_projection.m[0][0]);
    vxLoadMatrix(kModelViewStack, &m_modelView.m[0][0]);
}

void FontRenderImp::End()
{
    vxPopMatrix(kModelViewStack);
    vxPopMatrix(kProjectionStack);
}

MathPrim::Rect2f FontRenderImp::GetViewport() const
{
    float rect[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    vxGetViewport(rect);
    return MathPrim::Rect2f(rect[0], rect[1], rect[2], rect[3]);
}
