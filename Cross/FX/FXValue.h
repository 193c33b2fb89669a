#pragma once
// FXValue: the tagged value in which effect properties are read and written
// (FXProp.h) and in which definition files carry them (FXDefinitions.h).
//
// Kinds, in the order and with the numbers the definition files use:
//   0 float   1 bool   2 int (32-bit)   3 vector (three floats)   4 text
//   5 colour (0xAARRGGBB)   6 curve of floats   7 curve of vectors
//   8 curve of colours   9 none
// A new or reset value is kind 9. Storing any value replaces the old one;
// copies are deep (texts and curves are duplicated). Every typed read
// answers false and leaves its output alone when the kind differs.
#include "math/MathPrim.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Curves: keys (time, value), times as fractions of an effect's life.
using FXTimeFloats = std::vector<std::pair<float, float>>;
using FXTimeVectors = std::vector<std::pair<float, Math::Vector3f>>;
using FXTimeColours = std::vector<std::pair<float, MathPrim::Colour>>;

class FXValue {
public:
    enum Kind : int32_t {
        Kind_Float = 0,
        Kind_Bool = 1,
        Kind_Int = 2,
        Kind_Vector = 3,
        Kind_String = 4,
        Kind_Colour = 5,
        Kind_TimeFloats = 6,
        Kind_TimeVectors = 7,
        Kind_TimeColours = 8,
        Kind_None = 9,
    };

    FXValue() = default;
    Kind GetKind() const { return static_cast<Kind>(m_payload.index()); }
    void Reset() { m_payload = std::monostate{}; }

    void SetFloat(float v) { m_payload.emplace<Kind_Float>(v); }
    void SetBool(bool v) { m_payload.emplace<Kind_Bool>(v); }
    void SetInt(int32_t v) { m_payload.emplace<Kind_Int>(v); }
    void SetVector(const Math::Vector3f& v) { m_payload.emplace<Kind_Vector>(v); }
    void SetString(std::string v) { m_payload.emplace<Kind_String>(std::move(v)); }
    void SetColour(MathPrim::Colour v) { m_payload.emplace<Kind_Colour>(v); }
    void SetTimeFloats(FXTimeFloats v) { m_payload.emplace<Kind_TimeFloats>(std::move(v)); }
    void SetTimeVectors(FXTimeVectors v) { m_payload.emplace<Kind_TimeVectors>(std::move(v)); }
    void SetTimeColours(FXTimeColours v) { m_payload.emplace<Kind_TimeColours>(std::move(v)); }

    bool GetFloat(float& out) const { return Read<Kind_Float>(out); }
    bool GetBool(bool& out) const { return Read<Kind_Bool>(out); }
    bool GetInt(int32_t& out) const { return Read<Kind_Int>(out); }
    bool GetVector(Math::Vector3f& out) const { return Read<Kind_Vector>(out); }
    bool GetString(std::string& out) const { return Read<Kind_String>(out); }
    bool GetColour(MathPrim::Colour& out) const { return Read<Kind_Colour>(out); }
    bool GetTimeFloats(FXTimeFloats& out) const { return Read<Kind_TimeFloats>(out); }
    bool GetTimeVectors(FXTimeVectors& out) const { return Read<Kind_TimeVectors>(out); }
    bool GetTimeColours(FXTimeColours& out) const { return Read<Kind_TimeColours>(out); }

    // The text of a kind-4 value without a copy; null for other kinds.
    const std::string* GetStringPtr() const { return std::get_if<Kind_String>(&m_payload); }

    bool operator==(const FXValue&) const = default;

private:
    template <size_t K, class T>
    bool Read(T& out) const
    {
        const auto* p = std::get_if<K>(&m_payload);
        if (!p) return false;
        out = *p;
        return true;
    }

    // Alternative i is kind i; monostate (none) is 9.
    std::variant<float, bool, int32_t, Math::Vector3f, std::string, MathPrim::Colour, FXTimeFloats, FXTimeVectors,
                 FXTimeColours, std::monostate>
        m_payload{std::monostate{}};
};
