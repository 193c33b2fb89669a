#pragma once
// The weather effect (style 6, "STYLE_WEATHER"): an emitter that keeps a
// camera-aligned box around the camera filled with falling particles (rain,
// snow) of its particle type, moved by the weather dynamics (FXDynamics.h)
// and pushed by its "Wind" curve. The particle styles draw every particle of
// a weather emitter again at each of the type's ghost offsets, so a few
// hundred particles look like a curtain.
//
// It draws nothing itself: it is drawn only so that EndRender hands it the
// camera's view matrix, which every later update takes as the emitter's
// transform. A duration of 0 is taken as an emitter at its end: a
// non-looping one finishes at its first update, a looping one emits nothing.
// At most FXSpray::kMaxEmitPerUpdate particles are made in one update; the
// surplus is dropped.
#include "Cross/FX/FXDynamics.h"
#include "Cross/FX/FXManager.h"
#include "math/Matrix43f.h"

#include <memory>
#include <vector>

namespace FXWeather {

constexpr float kGhostHeight = 10.0f;

class Type final : public FXManager::Type {
public:
    Type();
    ~Type() override;

    int GetStyle() const override { return Style_Weather; }
    bool IsDrawn() const override { return true; }
    // The largest float when looping, else the duration.
    float GetLifetime() const override;
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument) override;
    void Precache(const char* context) override;
    void ReleaseResources() override;
    void BeginRender() override {}
    // Keeps the camera's view matrix for the next updates.
    void EndRender(const CameraDesc& camera, Texture*, float, float) override;
    void ListSubEffects(FXManager::SubEffectList& list) override;
    void AppendSubEffectTypes(std::vector<FXManager::Type*>& out) override
    {
        if (m_particle) out.push_back(m_particle.get());
    }
    void BuildProperties() override;

    // Replaces the ghost offsets with count new ones within radius across
    // and height * 1.5 up.
    void RebuildGhostOffsets(int count, float radius, float height);
    const std::vector<Math::Vector3f>& GetGhostOffsets() const { return m_ghosts; }
    const Math::Matrix43f& GetViewMatrix() const { return m_view; }
    FXManager::Type* GetParticleType() const { return m_particle.get(); }
    void SetParticleType(std::unique_ptr<FXManager::Type> particle) { m_particle = std::move(particle); }

    float duration = 5.0f;
    bool loop = false;
    bool randomStartTime = false;
    float inheritVelocity = 0.0f;
    float drag = 1.0f;
    FXTimeFloats rate;
    FXTimeFloats rateLod;
    FXTimeFloats deviation;
    FXTimeVectors volume;
    FXTimeVectors direction;
    FXTimeVectors offset;
    FXTimeFloats speed;
    bool randomizeRate = true;
    bool randomizeSpeed = true;
    FXTimeFloats rotRate;
    float buoyancy = 0.0f;
    int32_t ghosts = 0;
    float ghostsRadius = 30.0f;
    FXTimeFloats particleScale;
    FXTimeVectors wind;
    bool windRandomizeSpeed = false;

private:
    std::unique_ptr<FXManager::Type> m_particle;
    Math::Matrix43f m_view;
    std::vector<Math::Vector3f> m_ghosts;
};

class Obj final : public FXManager::Object, public FXWeatherWindSource {
public:
    // Never culled.
    Obj(Type* type, FXHandle own, FXHandle parent, int creationArgument);

    bool Update(float seconds) override;
    void Render(float) override {}
    // "Wind" at the emitter's time; with "Wind_RandomizeSpeed" times
    // randomUnit + 0.5.
    Math::Vector3f GetWeatherWind(float randomUnit) const override;

    float GetAge() const { return m_age; }
    const Math::Vector3f& GetEmitterPosition() const { return m_emitter; }

private:
    Type& WeatherType() const { return *static_cast<Type*>(GetType()); }
    void Emit(float seconds, float t0, float t1);

    float m_age = 0.0f;
    float m_remainder = 0.0f;
    Math::Vector3f m_emitter{0.0f, 0.0f, 0.0f};
    bool m_first = true;
};

std::unique_ptr<FXManager::Type> CreateType();

} // namespace FXWeather
