/*
 * Passes a model's effect calls on to the effects manager that exists at the moment of the call.
 * The manager is looked up afresh in each operation and not kept, so no pointer here can outlast
 * it. Without a manager the setters, the precache and the destroy do nothing, and the two calls
 * that answer have fixed replies.
 */
#include "Cross/FX/FXModelEffectsImp.h"

#include "Cross/FX/FXHandle.h"
#include "Cross/FX/FXManager.h"

namespace {

// Stateless: the forwarding object carries no data of its own.
FXModelEffectsImp g_fxModelEffects;

// CreateFX does the reverse conversion by hand; a field added to either handle has to be carried
// in both places.
FXHandle ToFXHandle(ModelFXHandle handle)
{
    FXHandle h;
    h.slot = handle.slot;
    h.tagSerial = handle.tagSerial;
    return h;
}

} // namespace

void FXModelEffectsImp::Register()
{
    // The object has static storage, so the registration owns nothing and must not delete it.
    ModelEffectsInterface::SetInstance(&g_fxModelEffects);
}

void FXModelEffectsImp::Unregister()
{
    // Clears only our own registration; another implementation set since then stays in place.
    if (ModelEffectsInterface::Instance() == &g_fxModelEffects) ModelEffectsInterface::SetInstance(nullptr);
}

ModelFXHandle FXModelEffectsImp::CreateFX(const char* typeName, int32_t creationArgument)
{
    FXManager* manager = FXManager::Instance();
    // The caller gets a value-initialised handle here.
    if (manager == nullptr) return {};
    const FXHandle h = manager->CreateFX(typeName, nullptr, creationArgument);
    return {h.slot, h.tagSerial};
}

void FXModelEffectsImp::PrecacheType(const char* typeName, const char* context)
{
    if (FXManager* manager = FXManager::Instance()) manager->PrecacheType(typeName, context);
}

bool FXModelEffectsImp::IsDead(ModelFXHandle handle)
{
    FXManager* manager = FXManager::Instance();
    // With no manager every handle counts as dead, and the short circuit keeps the null pointer
    // from being used.
    return manager == nullptr || manager->IsDead(ToFXHandle(handle));
}

void FXModelEffectsImp::SetTransform(ModelFXHandle handle, const Math::Matrix43f& transform)
{
    if (FXManager* manager = FXManager::Instance()) manager->SetTransform(ToFXHandle(handle), transform);
}

void FXModelEffectsImp::SetVisible(ModelFXHandle handle, bool visible)
{
    if (FXManager* manager = FXManager::Instance()) manager->SetVisible(ToFXHandle(handle), visible);
}

void FXModelEffectsImp::SetLength(ModelFXHandle handle, float length)
{
    if (FXManager* manager = FXManager::Instance()) manager->SetLength(ToFXHandle(handle), length);
}

void FXModelEffectsImp::SetScale(ModelFXHandle handle, float scale)
{
    if (FXManager* manager = FXManager::Instance()) manager->SetScale(ToFXHandle(handle), scale);
}

void FXModelEffectsImp::SetVelocity(ModelFXHandle handle, const Math::Vector3f& velocity)
{
    if (FXManager* manager = FXManager::Instance()) manager->SetVelocity(ToFXHandle(handle), velocity);
}

void FXModelEffectsImp::DestroyFX(ModelFXHandle handle)
{
    if (FXManager* manager = FXManager::Instance()) manager->DestroyFX(ToFXHandle(handle));
}
