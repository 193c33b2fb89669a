/*
 * Runs up to eight effects as one. The type owns the member types and hands resource calls on to
 * them; creating an object starts a child for each filled slot through the manager. The object
 * keeps only the children's handles, passes every change of place, speed, scale or length and
 * every stop or kill to them, and polls them in Update to learn its radii and its end.
 */
#include "Cross/FX/FXCombo.h"

#include <algorithm>

namespace FXCombo {

namespace {
constexpr const char* kMemberNames[kMembers] = {"Fx1", "Fx2", "FX3", "FX4", "FX5", "FX6", "FX7", "FX8"};
} // namespace

std::unique_ptr<FXManager::Type> CreateType()
{
    return std::make_unique<Type>();
}

Type::Type() = default;

Type::~Type()
{
    // Members hold a pointer to us as parent: they go first.
    for (auto& member : m_members) member.reset();
}

float Type::GetLifetime() const
{
    // The floor also gives a combination without members a lifetime of 0.5.
    float life = 0.5f;
    for (const auto& member : m_members) {
        if (member) life = std::max(life, member->GetLifetime());
    }
    return life;
}

FXManager::Object* Type::CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument)
{
    return FXManager::Construct<Obj>(storage, this, own, parent, creationArgument);
}

void Type::Precache(const char* context)
{
    // This test covers the whole group: when it fails, no member is precached either.
    if (!WantsResources()) return;
    for (const auto& member : m_members) {
        if (member) member->Precache(context);
    }
}

void Type::ReleaseResources()
{
    for (const auto& member : m_members) {
        if (member) member->ReleaseResources();
    }
}

void Type::ListSubEffects(FXManager::SubEffectList& list)
{
    list.clear();
    for (int i = 0; i < kMembers; ++i) {
        FXManager::SubEffect entry;
        // Property i is taken to be member slot i, which holds because BuildProperties adds the
        // members first and in slot order.
        GetPropertyInfo(static_cast<size_t>(i), entry.info);
        entry.type = m_members[i].get();
        list.push_back(std::move(entry));
    }
}

void Type::AppendSubEffectTypes(std::vector<FXManager::Type*>& out)
{
    for (const auto& member : m_members)
        if (member) out.push_back(member.get());
}

void Type::BuildProperties()
{
    // These must stay ahead of the common properties, or ListSubEffects would pair slots with the
    // wrong names.
    for (int i = 0; i < kMembers; ++i) {
        AddProperty(std::make_unique<FXPropSubFX>(kMemberNames[i], "", this, &m_members[i]));
    }
    FXManager::Type::BuildProperties();
}

Obj::Obj(Type* type, FXHandle own, FXHandle parent, int creationArgument)
    : FXManager::Object(type, own, parent, creationArgument)
{
    FXManager* manager = Manager();
    if (!manager) return;
    for (int i = 0; i < kMembers; ++i) {
        FXManager::Type* member = type->GetMember(i);
        if (!member) continue;
        const FXHandle handle = manager->CreateChild(member, nullptr, own, 0.0f);
        // Handles are packed, so an index here is not a slot number: if only slots 0 and 2 yield
        // children, they become 0 and 1.
        if (!handle.IsNull()) m_members[m_count++] = handle;
    }
}

void Obj::SetTransform(const Math::Matrix43f& transform)
{
    // The object's own state is set first, then the same value goes to each child.
    FXManager::Object::SetTransform(transform);
    if (FXManager* manager = Manager()) {
        for (int i = 0; i < m_count; ++i) manager->SetTransform(m_members[i], transform);
    }
}

void Obj::SetVelocity(const Math::Vector3f& velocity)
{
    FXManager::Object::SetVelocity(velocity);
    if (FXManager* manager = Manager()) {
        for (int i = 0; i < m_count; ++i) manager->SetVelocity(m_members[i], velocity);
    }
}

void Obj::SetScale(float scale)
{
    FXManager::Object::SetScale(scale);
    if (FXManager* manager = Manager()) {
        for (int i = 0; i < m_count; ++i) manager->SetScale(m_members[i], scale);
    }
}

void Obj::SetLength(float length)
{
    FXManager::Object::SetLength(length);
    if (FXManager* manager = Manager()) {
        for (int i = 0; i < m_count; ++i) manager->SetLength(m_members[i], length);
    }
}

void Obj::Stop()
{
    FXManager::Object::Stop();
    if (FXManager* manager = Manager()) {
        for (int i = 0; i < m_count; ++i) manager->Stop(m_members[i]);
    }
}

void Obj::Kill()
{
    FXManager::Object::Kill();
    if (FXManager* manager = Manager()) {
        for (int i = 0; i < m_count; ++i) manager->Kill(m_members[i]);
    }
}

bool Obj::Update(float)
{
    FXManager* manager = Manager();
    // Without a manager the children cannot be asked, so the object reports itself finished.
    if (!manager) return true;
    int live = 0;
    // Both radii start at 0.1, so they stay above zero when the children report nothing larger.
    float cull = 0.1f;
    float collision = 0.1f;
    for (int i = 0; i < m_count; ++i) {
        if (!manager->IsDead(m_members[i])) ++live;
        cull = std::max(cull, manager->GetCullRadius(m_members[i]));
        collision = std::max(collision, manager->GetCollisionRadius(m_members[i]));
    }
    SetCullRadius(cull);
    SetCollisionRadius(collision);
    // With no children created, this ends the object on its first Update.
    return live == 0;
}

} // namespace FXCombo
