#pragma once
// What the model event sink (RenderModelEventSink.h) asks of the effects
// and of the camera, which sit above the model code: each is an interface
// here, implemented above and registered by its owner for as long as the
// service lives. Callers reach them through Instance() and must cope with
// null (no effects manager or camera effects yet): the event then spawns no
// effect, or starts no shake.
//
// ModelFXHandle carries the effects' handle unchanged: two 32-bit words,
// both 0 for the null handle.
//
// Main thread only.
#include <cstdint>

namespace Math {
struct Matrix43f;
struct Vector3f;
} // namespace Math

struct ModelFXHandle {
    uint32_t slot = 0;
    uint32_t tagSerial = 0;

    constexpr bool IsNull() const { return slot == 0 && tagSerial == 0; }
    constexpr bool operator==(const ModelFXHandle&) const = default;
};

class ModelEffectsInterface {
public:
    // The registered instance, null when none; not owned.
    static ModelEffectsInterface* Instance();
    // Registers (or with null, clears) the instance.
    static void SetInstance(ModelEffectsInterface* instance);

    virtual ~ModelEffectsInterface() = default;
    // An effect of the named type (loaded on first use) without a
    // transform; the null handle when there is none.
    virtual ModelFXHandle CreateFX(const char* typeName, int32_t creationArgument) = 0;
    virtual void PrecacheType(const char* typeName, const char* context) = 0;
    // True for the null handle and for one that no longer names an effect.
    virtual bool IsDead(ModelFXHandle handle) = 0;
    // The rest ignore a stale handle.
    virtual void SetTransform(ModelFXHandle handle, const Math::Matrix43f& transform) = 0;
    virtual void SetVisible(ModelFXHandle handle, bool visible) = 0;
    virtual void SetLength(ModelFXHandle handle, float length) = 0;
    virtual void SetScale(ModelFXHandle handle, float scale) = 0;
    virtual void SetVelocity(ModelFXHandle handle, const Math::Vector3f& velocity) = 0;
    virtual void DestroyFX(ModelFXHandle handle) = 0;
};

class ModelCameraShakeInterface {
public:
    static ModelCameraShakeInterface* Instance();
    static void SetInstance(ModelCameraShakeInterface* instance);

    virtual ~ModelCameraShakeInterface() = default;
    // Starts a shake felt around the world position; the caller has checked
    // that duration, intensity, radius and falloff are above 0.
    virtual void AddShake(float duration, const Math::Vector3f& position, float intensity, float radius,
                          float falloff) = 0;
};
