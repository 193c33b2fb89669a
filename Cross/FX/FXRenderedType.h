#pragma once
// What the styles that draw through a renderer of their own (beam, trail)
// share: the renderer is made by the first instance's precache (when the
// type is displayed at the detail level, or everything is precached) and
// goes when the resources are released with no instance left; the render
// pass and the statistics go to it. Renderer takes Derived& in its
// constructor and has Begin, End and SubmitStatistics.
#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXUtil.h"
#include "Engine/Util/StatGraph.h"
#include "math/Matrix43f.h"
#include "math/Matrix44f.h"

#include <memory>

// What every renderer of one style draws counts towards one stat channel:
// one count of drawn things and one of triangles for all the style's types,
// so a frame gives the channel one sample however many types drew. The
// channel exists while at least one renderer of the style does. Each style
// keeps one of these (a function-local static of its renderer).
class FXStyleDrawCounts {
public:
    explicit FXStyleDrawCounts(const char* channelName) : m_channelName(channelName) {}
    FXStyleDrawCounts(const FXStyleDrawCounts&) = delete;
    FXStyleDrawCounts& operator=(const FXStyleDrawCounts&) = delete;

    void AddRenderer()
    {
        if (m_renderers++ == 0) m_channel = StatGraph::ChannelCreate(m_channelName);
    }
    void RemoveRenderer()
    {
        if (m_renderers > 0 && --m_renderers == 0) {
            StatGraph::ChannelDestroy(m_channel);
            m_channel = {};
            m_drawn = 0;
            m_triangles = 0;
        }
    }
    void Count(int triangles)
    {
        ++m_drawn;
        m_triangles += triangles;
    }
    // The triangle count when something was drawn since the last
    // submission; both counts start again at 0.
    void Submit()
    {
        if (m_drawn > 0) StatGraph::ChannelSubmit(m_channel, static_cast<float>(m_triangles));
        m_drawn = 0;
        m_triangles = 0;
    }
    int GetDrawnCount() const { return m_drawn; }
    int GetTriangleCount() const { return m_triangles; }

private:
    const char* m_channelName;
    int m_renderers = 0;
    int m_drawn = 0;
    int m_triangles = 0;
    StatGraph::Handle m_channel;
};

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
        // Once the renderer is made a precache has nothing to do.
        if (count > 0 && !m_renderer) Precache(nullptr);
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

// The generator FXTypeRandomUnit draws from; null when there is none (a
// draw then gives 0).
inline Random* FXTypeRandom(const FXManager::Type& type)
{
    FXManager* manager = type.GetManager() ? type.GetManager() : FXManager::Instance();
    return manager ? &manager->GetRandom() : nullptr;
}

// The camera's world position from a model-view matrix.
inline Math::Vector3f FXCameraPosition(const Math::Matrix44f& modelView)
{
    Math::Matrix43f view = Math::Matrix43f::FromMatrix44(modelView);
    return view.InvertAffine().GetTranslation();
}
