#pragma once
// The light effect (style 5, "STYLE_LIGHT"): a dynamic point light of the
// light manager that lives as long as the effect object, placed at "Offset"
// from it, its colour, radius and attenuation following curves over
// "Duration". It draws nothing itself: each update hands the light's state to
// the light manager, which lights the models near it.
//
// Properties: "Radius", "Attenuation", "Colour", "Offset", "Loop",
// "Duration", then the four common ones.
#include "Cross/FX/FXManager.h"
#include "math/MathPrim.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace FXLight {

class Type final : public FXManager::Type {
public:
    Type();
    ~Type() override;

    int GetStyle() const override { return Style_Light; }
    bool IsDrawn() const override { return true; }
    // "Duration", looping or not.
    float GetLifetime() const override { return duration; }
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument) override;
    void Precache(const char*) override {}
    void ReleaseResources() override {}
    void BeginRender() override {}
    void EndRender(const CameraDesc&, Texture*, float, float) override {}
    void ListSubEffects(FXManager::SubEffectList& list) override { list.clear(); }
    void AppendSubEffectTypes(std::vector<FXManager::Type*>&) override {}
    void BuildProperties() override;

    FXTimeFloats radius;
    FXTimeFloats attenuation;
    FXTimeColours colour;
    FXTimeVectors offset;
    bool loop = false;
    float duration = 5.0f;
};

class Obj final : public FXManager::Object {
public:
    // Adds its light to the light manager, black until the first update.
    Obj(Type* type, FXHandle own, FXHandle parent, int creationArgument);
    ~Obj() override;

    void SetVisible(bool visible) override;
    bool Update(float seconds) override;
    void Render(float) override {}

    float GetAge() const { return m_age; }
    // The light manager's key; kInvalidId without a light manager.
    uint32_t GetLight() const { return m_light; }
    const MathPrim::Colour& GetColour() const { return m_colour; }

private:
    Type& LightType() const { return *static_cast<Type*>(GetType()); }

    float m_age = 0.0f;
    MathPrim::Colour m_colour;
    float m_radius = 1.0f;
    float m_attenuation = 0.1f;
    Math::Vector3f m_offset{0.0f, 0.0f, 0.0f};
    uint32_t m_light;
    bool m_warned = false;
};

std::unique_ptr<FXManager::Type> CreateType();

} // namespace FXLight
