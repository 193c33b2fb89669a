#pragma once
// The combination effect (style 4, "STYLE_COMBO"): up to eight member effect
// types that start together at one place and move, scale, stop and die
// together. It draws nothing itself; each member runs as a child object of
// the combination in the manager's tree, and the combination ends when its
// last member has ended.
//
// Properties: "Fx1", "Fx2", "FX3" .. "FX8" (sub-effects, empty by default),
// then the four common ones. The type owns its member types.
#include "Cross/FX/FXManager.h"

#include <array>
#include <memory>
#include <vector>

namespace FXCombo {

constexpr int kMembers = 8;

class Type final : public FXManager::Type {
public:
    Type();
    ~Type() override;

    int GetStyle() const override { return Style_Combo; }
    bool IsDrawn() const override { return false; }
    // The longest of 0.5 s and the members' lifetimes.
    float GetLifetime() const override;
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument) override;
    void Precache(const char* context) override;
    void ReleaseResources() override;
    void BeginRender() override {}
    void EndRender(const CameraDesc&, Texture*, float, float) override {}
    // Eight entries, empty slots included (their type is null).
    void ListSubEffects(FXManager::SubEffectList& list) override;
    void AppendSubEffectTypes(std::vector<FXManager::Type*>& out) override;
    void BuildProperties() override;

    FXManager::Type* GetMember(int slot) const { return m_members[slot].get(); }

private:
    std::array<std::unique_ptr<FXManager::Type>, kMembers> m_members;
};

class Obj final : public FXManager::Object {
public:
    // Creates the members present at the detail level as children.
    Obj(Type* type, FXHandle own, FXHandle parent, int creationArgument);

    void SetTransform(const Math::Matrix43f& transform) override;
    void SetVelocity(const Math::Vector3f& velocity) override;
    void SetScale(float scale) override;
    void SetLength(float length) override;
    void Stop() override;
    void Kill() override;
    // Takes the members' largest radii; finished once no member lives.
    bool Update(float seconds) override;
    void Render(float) override {}

    int GetMemberCount() const { return m_count; }
    FXHandle GetMember(int index) const { return m_members[index]; }

private:
    FXManager* Manager() const { return GetType()->GetManager(); }

    std::array<FXHandle, kMembers> m_members{};
    int m_count = 0;
};

// The style factory the manager registers (FXManager::RegisterStyle).
std::unique_ptr<FXManager::Type> CreateType();

} // namespace FXCombo
