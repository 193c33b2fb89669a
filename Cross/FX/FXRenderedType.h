#pragma once
// What the styles that draw through a renderer of their own (beam, trail)
// share: the renderer is made by the first instance's precache (when the
// type is displayed at the detail level, or everything is precached) and
// goes when the resources are released with no instance left; the render
// pass and the statistics go to it. Renderer takes Derived& in its
// constructor and has Begin, End and SubmitStatistics.
#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXUtil.h"
#include "math/Matrix43f.h"
#include "math/Matrix44f.h"

#include <memory>

template <class Derived, class Renderer>
class FXRenderedType : public FXManager::Type {
public:
    void Precache(const char*) override
    {
        if (!WantsResources()) return;
        if (!m_renderer) m_renderer = std::make_unique<Renderer>(static_cast<Derived&>(*this));
    }
    void ReleaseResources() override
    {
        if (GetInstanceCount() == 0) m_renderer.reset();
    }
    void BeginRender() override
    {
        if (m_renderer) m_renderer->Begin();
    }
    void EndRender(const CameraDesc&, Texture*, float, float) override
    {
        if (m_renderer) m_renderer->End();
    }
    void SubmitStatistics() override
    {
        if (m_renderer) m_renderer->SubmitStatistics();
    }
    int AddInstance() override
    {
        const int count = FXManager::Type::AddInstance();
        if (count > 0) Precache(nullptr);
        return count;
    }
    Renderer* GetRenderer() const { return m_renderer.get(); }

protected:
    // The renderer goes before the derived type's members it reads.
    void DropRenderer() { m_renderer.reset(); }

private:
    std::unique_ptr<Renderer> m_renderer;
};

// A draw of the generator of the type's manager (of the global one for a
// type outside a manager).
inline float FXTypeRandomUnit(const FXManager::Type& type)
{
    FXManager* manager = type.GetManager();
    return manager ? FXRandomUnit(*manager) : FXRandomUnit();
}

// The camera's world position from a model-view matrix.
inline Math::Vector3f FXCameraPosition(const Math::Matrix44f& modelView)
{
    Math::Matrix43f view = Math::Matrix43f::FromMatrix44(modelView);
    return view.InvertAffine().GetTranslation();
}
