#pragma once
// A test style for the effects tests: a type with one property of every
// kind and a sub-effect slot, whose objects age by the time they are given,
// end after "Life" seconds unless they loop (or are killed, or stopped
// while looping), and write what happens to them into one log.
#include "Cross/FX/FXManager.h"

#include <memory>
#include <string>
#include <vector>

namespace fxtest {

inline std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

class TestType : public FXManager::Type {
public:
    explicit TestType(int style = Style_Ring) : m_style(style) {}

    int GetStyle() const override { return m_style; }
    bool IsDrawn() const override { return drawn; }
    float GetLifetime() const override { return life; }
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument) override;
    void Precache(const char* context) override
    {
        Log().push_back(std::string("precache:") + GetName() + ":" + (context ? context : ""));
    }
    void ReleaseResources() override { Log().push_back(std::string("release:") + GetName()); }
    void BeginRender() override { Log().push_back(std::string("begin:") + GetName()); }
    void EndRender(const CameraDesc&, Texture*, float a, float b) override
    {
        Log().push_back(std::string("end:") + GetName() + ":" + std::to_string(int(a)) + "," + std::to_string(int(b)));
    }
    void ListSubEffects(FXManager::SubEffectList& list) override
    {
        list.clear();
        FXManager::SubEffect entry;
        for (size_t i = 0; i < GetPropertyCount(); ++i) {
            GetPropertyInfo(i, entry.info);
            if (entry.info.name == "Spawn") break;
        }
        entry.type = spawn.get();
        list.push_back(std::move(entry));
    }
    void BuildProperties() override
    {
        AddProperty(std::make_unique<FXPropFloatLimit>("Life", "seconds", &life, FXPropPredLimit<float>{0.0f, 100.0f}));
        AddProperty(std::make_unique<FXPropBool>("Loop", "", &loop));
        AddProperty(std::make_unique<FXPropIntLimit>("Count", "", &count, FXPropPredLimit<int32_t>{0, 10}));
        AddProperty(std::make_unique<FXPropInt>("SortOrder", "", &m_sortOrder));
        AddProperty(std::make_unique<FXPropVector>("Offset", "", &offset));
        AddProperty(std::make_unique<FXPropString>("Texture", "", &texture));
        AddProperty(std::make_unique<FXPropColour>("Tint", "", &tint));
        AddProperty(std::make_unique<FXPropCurveFloat>("Size", "", &size, FXCurveLimit(0.0f, 10.0f)));
        AddProperty(std::make_unique<FXPropCurveVolume>("Volume", "", &volume));
        AddProperty(std::make_unique<FXPropTimeVectors>("Path", "", &path));
        AddProperty(std::make_unique<FXPropTimeColours>("Colours", "", &colours));
        AddProperty(std::make_unique<FXPropSubFX>("Spawn", "", this, &spawn));
        FXManager::Type::BuildProperties();
    }
    void SetSortOrder(int32_t order) { m_sortOrder = order; }

    float life = 1.0f;
    bool loop = false;
    int32_t count = 0;
    Math::Vector3f offset{0.0f, 0.0f, 0.0f};
    std::string texture;
    MathPrim::Colour tint;
    FXTimeFloats size;
    FXTimeVectors volume;
    FXTimeVectors path;
    FXTimeColours colours;
    std::unique_ptr<FXManager::Type> spawn;
    bool drawn = true;
    float cullRadius = 1.0f;

private:
    int m_style;
};

class TestObj : public FXManager::Object {
public:
    TestObj(TestType* type, FXHandle own, FXHandle parent, int arg) : FXManager::Object(type, own, parent, arg) {}
    // Tagged objects log their end, and whether their parent still lived
    // then (children must go first).
    ~TestObj() override
    {
        if (!tag) return;
        FXManager* manager = GetType()->GetManager();
        const bool orphan = !GetParentHandle().IsNull() && !(manager && manager->IsLive(GetParentHandle()));
        Log().push_back("gone:" + std::to_string(tag) + (orphan ? ":orphan" : ""));
    }
    bool Update(float seconds) override
    {
        TestType& type = *static_cast<TestType*>(GetType());
        age += seconds;
        ++updates;
        steps.push_back(seconds);
        // The first update spawns the sub-effect, advanced by a quarter
        // second: it must be updated within the same call.
        if (updates == 1 && type.spawn && type.GetManager()) {
            spawned = type.GetManager()->CreateChild(type.spawn.get(), nullptr, GetHandle(), 0.25f);
        }
        SetCullRadius(type.cullRadius);
        if (IsKilled()) return true;
        if (type.loop) return IsStopped();
        return age >= type.life;
    }
    void Render(float fade) override
    {
        (void)fade;
        Log().push_back(std::string("draw:") + GetType()->GetName() + "#" + std::to_string(tag));
    }
    bool GetEndPoint(Math::Vector3f& out) const override
    {
        out = static_cast<TestType*>(GetType())->offset;
        return true;
    }

    float age = 0.0f;
    int updates = 0;
    int tag = 0;
    std::vector<float> steps;
    FXHandle spawned;
};

inline FXManager::Object* TestType::CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument)
{
    return FXManager::Construct<TestObj>(storage, this, own, parent, creationArgument);
}

template <int Style>
std::unique_ptr<FXManager::Type> MakeTestType()
{
    return std::make_unique<TestType>(Style);
}

// Registers the test style under every style number but the combination's.
inline void RegisterTestStyles(FXManager& manager)
{
    manager.RegisterStyle(0, &MakeTestType<0>);
    manager.RegisterStyle(1, &MakeTestType<1>);
    manager.RegisterStyle(2, &MakeTestType<2>);
    manager.RegisterStyle(3, &MakeTestType<3>);
    manager.RegisterStyle(5, &MakeTestType<5>);
    manager.RegisterStyle(6, &MakeTestType<6>);
}

// A named test type of the manager, in its table; the returned pointer is
// the table's.
inline TestType* AddTestType(FXManager& manager, const char* name)
{
    auto type = std::make_shared<TestType>();
    type->SetManager(&manager);
    type->SetName(name);
    type->BuildProperties();
    TestType* raw = type.get();
    manager.AddType(std::move(type));
    return raw;
}

// The names of the type's property table, in table order.
inline std::vector<std::string> PropertyNames(const FXManager::Type& type)
{
    std::vector<std::string> names;
    FXPropertyInfo info;
    for (size_t i = 0; type.GetPropertyInfo(i, info); ++i) names.push_back(info.name);
    return names;
}

inline TestObj* ObjOf(FXManager& manager, FXHandle handle)
{
    return static_cast<TestObj*>(manager.GetObject(handle));
}

} // namespace fxtest
