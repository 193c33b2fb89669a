#pragma once
// Typed effect properties: every effect type exposes its tunable values as
// an ordered table of FXProp objects (FXManager::Type), each with a name
// (the key in definition files), a help text, the place of its value inside
// the type, and a predicate that decides which values it accepts.
//
//   FXPropT<T, Pred>   a value of type T held by the type; Set takes an
//                      FXValue of T's kind that Pred accepts, else answers
//                      false and keeps the stored value.
//   Predicates:        FXPropPredUnchecked (any value of the kind),
//                      FXPropPredLimit<L> (min <= v <= max, a bool as 0/1),
//                      FXPropPredVolume (every x, y, z >= 0),
//                      FXPropPredTimeArray<Curve, Inner> (a valid curve:
//                      two keys or more, first time exactly 0, last exactly
//                      1, times strictly rising; then Inner on every value).
//   FXPropSubFX        the name of a sub-effect: setting it finds or loads
//                      the named type under its owner (FXManager::FindType)
//                      and hands the owner the new type; the old one goes.
//
// Property objects come from the memory pool "FXProperties" and belong to
// their type's table. Main thread only.
#include "Cross/FX/FXValue.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>

class FXProp {
public:
    FXProp(const char* name, const char* help) : m_name(name ? name : ""), m_help(help ? help : "") {}
    virtual ~FXProp() = default;
    FXProp(const FXProp&) = delete;
    FXProp& operator=(const FXProp&) = delete;

    // Stores the current value, with its kind, into out and returns it.
    virtual FXValue& Get(FXValue& out) const = 0;
    // Stores the value when its kind matches and the predicate accepts it;
    // else false, and the stored value is unchanged.
    virtual bool Set(const FXValue& value) = 0;

    const char* GetName() const { return m_name; }
    const char* GetHelp() const { return m_help; }

    static void* operator new(size_t bytes);
    static void operator delete(void* block);

private:
    const char* m_name; // constant texts of the style
    const char* m_help;
};

// ---- predicates -------------------------------------------------------------

struct FXPropPredUnchecked {
    template <class T>
    bool operator()(const T&) const
    {
        return true;
    }
};

template <class L>
struct FXPropPredLimit {
    L min;
    L max;
    bool operator()(L v) const { return min <= v && v <= max; }
    bool operator()(bool v) const
    {
        const L asNumber = v ? L(1) : L(0);
        return min <= asNumber && asNumber <= max;
    }
};

struct FXPropPredVolume {
    bool operator()(const Math::Vector3f& v) const { return v.x >= 0.0f && v.y >= 0.0f && v.z >= 0.0f; }
};

template <class Curve, class Inner>
struct FXPropPredTimeArray {
    Inner inner{};
    bool operator()(const Curve& curve) const
    {
        if (curve.size() < 2 || curve.front().first != 0.0f || curve.back().first != 1.0f) return false;
        for (size_t i = 1; i < curve.size(); ++i) {
            if (!(curve[i].first > curve[i - 1].first)) return false;
        }
        for (const auto& key : curve) {
            if (!inner(key.second)) return false;
        }
        return true;
    }
};

// ---- the value kinds of the stored types --------------------------------------

namespace fxprop {
inline void Store(FXValue& out, float v)
{
    out.SetFloat(v);
}
inline void Store(FXValue& out, bool v)
{
    out.SetBool(v);
}
inline void Store(FXValue& out, int32_t v)
{
    out.SetInt(v);
}
inline void Store(FXValue& out, const Math::Vector3f& v)
{
    out.SetVector(v);
}
inline void Store(FXValue& out, const std::string& v)
{
    out.SetString(v);
}
inline void Store(FXValue& out, MathPrim::Colour v)
{
    out.SetColour(v);
}
inline void Store(FXValue& out, const FXTimeFloats& v)
{
    out.SetTimeFloats(v);
}
inline void Store(FXValue& out, const FXTimeVectors& v)
{
    out.SetTimeVectors(v);
}
inline void Store(FXValue& out, const FXTimeColours& v)
{
    out.SetTimeColours(v);
}

inline bool Load(const FXValue& in, float& v)
{
    return in.GetFloat(v);
}
inline bool Load(const FXValue& in, bool& v)
{
    return in.GetBool(v);
}
inline bool Load(const FXValue& in, int32_t& v)
{
    return in.GetInt(v);
}
inline bool Load(const FXValue& in, Math::Vector3f& v)
{
    return in.GetVector(v);
}
inline bool Load(const FXValue& in, std::string& v)
{
    return in.GetString(v);
}
inline bool Load(const FXValue& in, MathPrim::Colour& v)
{
    return in.GetColour(v);
}
inline bool Load(const FXValue& in, FXTimeFloats& v)
{
    return in.GetTimeFloats(v);
}
inline bool Load(const FXValue& in, FXTimeVectors& v)
{
    return in.GetTimeVectors(v);
}
inline bool Load(const FXValue& in, FXTimeColours& v)
{
    return in.GetTimeColours(v);
}
} // namespace fxprop

template <class T, class Pred>
class FXPropT final : public FXProp {
public:
    // value: the field inside the type; the type owns both it and us.
    FXPropT(const char* name, const char* help, T* value, Pred pred = Pred{})
        : FXProp(name, help), m_value(value), m_pred(pred)
    {}

    FXValue& Get(FXValue& out) const override
    {
        fxprop::Store(out, *m_value);
        return out;
    }
    bool Set(const FXValue& value) override
    {
        // The candidate is built and checked first, so a refused value
        // leaves the stored one in place.
        T candidate{};
        if (!fxprop::Load(value, candidate) || !m_pred(candidate)) return false;
        *m_value = std::move(candidate);
        return true;
    }

private:
    T* m_value;
    Pred m_pred;
};

// ---- the names the styles use -------------------------------------------------

using FXPropFloatLimit = FXPropT<float, FXPropPredLimit<float>>;
using FXPropFloat = FXPropT<float, FXPropPredUnchecked>;
using FXPropBoolLimit = FXPropT<bool, FXPropPredLimit<float>>;
using FXPropBool = FXPropT<bool, FXPropPredUnchecked>;
using FXPropIntLimit = FXPropT<int32_t, FXPropPredLimit<int32_t>>;
using FXPropInt = FXPropT<int32_t, FXPropPredUnchecked>;
using FXPropVector = FXPropT<Math::Vector3f, FXPropPredUnchecked>;
using FXPropString = FXPropT<std::string, FXPropPredUnchecked>;
using FXPropColour = FXPropT<MathPrim::Colour, FXPropPredUnchecked>;
using FXPropCurveFloat = FXPropT<FXTimeFloats, FXPropPredTimeArray<FXTimeFloats, FXPropPredLimit<float>>>;
using FXPropCurveVolume = FXPropT<FXTimeVectors, FXPropPredTimeArray<FXTimeVectors, FXPropPredVolume>>;
using FXPropCurveVector = FXPropT<FXTimeVectors, FXPropPredTimeArray<FXTimeVectors, FXPropPredUnchecked>>;
using FXPropTimeVectors = FXPropT<FXTimeVectors, FXPropPredUnchecked>;
using FXPropTimeColours = FXPropT<FXTimeColours, FXPropPredUnchecked>;

// The limits of a limited curve: [min, max] for every value.
inline FXPropPredTimeArray<FXTimeFloats, FXPropPredLimit<float>> FXCurveLimit(float min, float max)
{
    return {FXPropPredLimit<float>{min, max}};
}

// Name, help text and current value of one property (owned copies).
struct FXPropertyInfo {
    std::string name;
    std::string help;
    FXValue value;
};
using FXPropertyList = std::list<FXPropertyInfo>;
