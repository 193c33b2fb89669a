#pragma once
// The font renderer: the last step of drawing text, owned by the font
// database. `Begin` and `End` bracket every text pass (the matrices that
// map the normalised target square, x right and y down from 0 to 1, onto
// the device); `GetViewport` sizes the pass.
#include "math/Matrix44f.h"
#include "math/MathPrim.h"

class FontRender {
public:
    virtual ~FontRender() = default;
    virtual void Begin() = 0;
    virtual void End() = 0;
    // The device's current viewport (x0, x1, y0, y1) in normalised units.
    virtual MathPrim::Rect2f GetViewport() const = 0;
};

// Draws through the render device.
class FontRenderImp final : public FontRender {
public:
    FontRenderImp();
    // Saves the device's projection and model-view matrices and loads the
    // text ones; End restores them.
    void Begin() override;
    void End() override;
    MathPrim::Rect2f GetViewport() const override;

    const Math::Matrix44f& GetProjection() const { return m_projection; }
    // x' = 2x - 1, y' = 1 - 2y.
    const Math::Matrix44f& GetModelView() const { return m_modelView; }

private:
    Math::Matrix44f m_projection;
    Math::Matrix44f m_modelView;
};
