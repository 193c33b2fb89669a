/*
 * Moves effect types between Lua definition files and live objects. Reading parses a file into a
 * flat list of entries, each with a name, a style and typed properties; LoadType then picks the
 * entry that matches, creates the type and sets its properties. Nesting is held in the names, such
 * as root>a>b, so saving flattens a tree of types into entries and loading finds a child by its
 * path. A stack of open files lets nested loads draw on the file that is being read, and a set of
 * unreadable paths stops repeated attempts.
 */
#include "Cross/FX/FXDefinitions.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "math/StringHash.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The position in this table is the style number, both when reading and when writing, so a new
// style has to be added at its own index and kStyleCount raised with it.
constexpr const char* kStyleNames[] = {"STYLE_SPRAY", "STYLE_RING",  "STYLE_BEAM",   "STYLE_TRAIL",
                                       "STYLE_COMBO", "STYLE_LIGHT", "STYLE_WEATHER"};
// Positions match the value kinds of FXValue: ReadValueType returns the index as a kind, and
// WriteEffect looks up the name by kind.
constexpr const char* kValueTypeNames[] = {"VARTYPE_FLOAT",
                                           "VARTYPE_BOOL",
                                           "VARTYPE_INT",
                                           "VARTYPE_VECTOR3",
                                           "VARTYPE_STRING",
                                           "VARTYPE_COLOUR",
                                           "VARTYPE_ARRAY_TIMEFLOAT",
                                           "VARTYPE_ARRAY_TIMEVECTOR3",
                                           "VARTYPE_ARRAY_TIMECOLOUR"};
constexpr int kStyleCount = 7;
constexpr int kValueTypeCount = 9;

std::string NumberKey(size_t n)
{
    return std::to_string(n);
}

std::string EntryKey(size_t n)
{
    char key[32];
    // Two digits at least: 7 gives entry_07 and 100 gives entry_100. Reader and writer both build
    // their keys here, so the two agree.
    std::snprintf(key, sizeof key, "entry_%02zu", n);
    return key;
}

// The numbers of the current table under "1", "2", ... up to the first gap
// or non-number; stops reading once more than `enough` are found.
std::vector<float> ReadNumberList(const LuaConfig& config, size_t enough = SIZE_MAX)
{
    std::vector<float> numbers;
    for (size_t i = 1;; ++i) {
        float v = 0.0f;
        if (!LCGetFloat(config, NumberKey(i).c_str(), v)) break;
        numbers.push_back(v);
        // One number too many is enough to prove a list too long. With a limit of 3, a list of
        // five stops at four, and the caller's size test refuses it.
        if (numbers.size() > enough) break;
    }
    return numbers;
}

// The number list held by key name of the current table; false when the key
// holds no table.
bool ReadNumberListAt(LuaConfig& config, const char* name, std::vector<float>& out, size_t enough = SIZE_MAX)
{
    if (config.GetType(name) != LuaConfig::TypeTable) return false;
    config.PushTable(name);
    out = ReadNumberList(config, enough);
    config.PopTable();
    return true;
}

// A colour channel: truncated toward zero, low 8 bits; false for a number
// no integer holds.
bool ColourChannel(float v, uint8_t& out)
{
    // Refuses NaN, infinities and numbers beyond the 32-bit range, so the conversion to 64 bits
    // below is defined.
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0f) return false;
    // Out-of-range channels wrap, they are not clamped: 300.7 becomes 300 and then 44, and -1
    // becomes 255.
    out = static_cast<uint8_t>(static_cast<int64_t>(std::trunc(v)) & 0xFF);
    return true;
}

bool ColourFrom(const float* rgba, MathPrim::Colour& out)
{
    // Channels are stored as r, g, b, a. A failure may leave out partly filled, so callers drop
    // it.
    return ColourChannel(rgba[0], out.r) && ColourChannel(rgba[1], out.g) && ColourChannel(rgba[2], out.b) &&
           ColourChannel(rgba[3], out.a);
}

// Entries entry_00, entry_01, ... of the "value" table, each a number list
// of exactly `count` numbers.
template <class Key, class Make>
bool ReadEntries(LuaConfig& config, size_t count, std::vector<Key>& out, Make make)
{
    if (config.GetType("value") != LuaConfig::TypeTable) return false;
    config.PushTable("value");
    bool ok = true;
    for (size_t n = 0;; ++n) {
        const std::string key = EntryKey(n);
        // The first missing key ends the list, so entry_02 is not seen when entry_01 is absent. An
        // empty table is a success with no keys.
        if (config.GetType(key.c_str()) == LuaConfig::TypeNil) break;
        std::vector<float> numbers;
        Key made;
        if (!ReadNumberListAt(config, key.c_str(), numbers, count) || numbers.size() != count ||
            !make(numbers.data(), made)) {
            // A malformed entry fails the whole curve. The loop is left by break so that the table
            // pushed above is still popped.
            ok = false;
            break;
        }
        out.push_back(made);
    }
    config.PopTable();
    return ok;
}

void WriteNumbers(LuaConfig& config, const char* name, std::initializer_list<double> numbers)
{
    config.PushTable(name);
    size_t i = 1;
    // Keys count from 1, as ReadNumberList expects.
    for (double v : numbers) LCSetDouble(config, NumberKey(i++).c_str(), v);
    config.PopTable();
}

// The index of the string held by key among the names, compared exactly.
bool ReadTableName(const LuaConfig& config, const char* key, const char* const* names, int count, int& out)
{
    char buffer[FXDefinitions::kMaxName];
    // On failure out keeps the caller's value.
    if (config.GetType(key) != LuaConfig::TypeString || !config.GetString(key, buffer, sizeof buffer)) return false;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(buffer, names[i]) == 0) {
            out = i;
            return true;
        }
    }
    return false;
}

bool EndsWithLua(const char* name, size_t length)
{
    // The last four characters decide, without regard to case, so "spark.LUA" gets no second
    // extension.
    return length >= 4 && StrEqualsNoCase(name + length - 4, ".lua");
}

} // namespace

namespace FXDefinitions {

const char* StyleName(int index)
{
    return index >= 0 && index < kStyleCount ? kStyleNames[index] : "";
}

const char* ValueTypeName(int index)
{
    return index >= 0 && index < kValueTypeCount ? kValueTypeNames[index] : "";
}

bool MakePath(std::string& out, const char* folder, const char* name)
{
    out.clear();
    const size_t length = name ? std::strlen(name) : 0;
    // Folder and name are joined as they are, so the folder has to bring its own separator: "fx/"
    // and "spark" give "fx/spark.lua".
    std::string path = folder ? folder : "";
    path.append(name ? name : "", length);
    if (!EndsWithLua(name ? name : "", length)) path += ".lua";
    // When the path is too long, out stays empty.
    if (path.size() >= kMaxPath) return false;
    out = std::move(path);
    return true;
}

bool IsPlainFileName(const char* name)
{
    if (!name || !*name) return false;
    // A saved file name may not hold a separator or a colon, which keeps the target in the FX
    // folder. The test below looks for two dots anywhere, so "a..b" is refused as well.
    if (std::strpbrk(name, "/\\:") != nullptr) return false;
    return std::strstr(name, "..") == nullptr;
}

// ---- reading ------------------------------------------------------------------

bool ReadFile(const FXManager& manager, const char* name, FXDefinitionList& out, std::string* path)
{
    return ReadFile(manager.GetFXFolder(), name, out, path);
}

bool ReadFile(const char* folder, const char* name, FXDefinitionList& out, std::string* pathOut)
{
    out.clear();
    std::string path;
    if (!MakePath(path, folder, name)) {
        dbWarningfAux(kUsageCode, "FX USAGE -- FX name too long: '%.64s...'", name ? name : "");
        return false;
    }
    // Set before the file is opened, so the caller learns the path even when reading fails.
    if (pathOut) *pathOut = path;
    LuaConfig config("");
    dbWarningfAux(kUsageCode, "FX USAGE -- Loading FX '%s'...", path.c_str());
    ByteStreamProxy stream = FilePath::OpenStream(path.c_str(), FilePath::Mode_Read);
    if (!stream) return false;
    if (!LuaConfigSave::LoadLua(config, *stream)) return false;
    if (!Parse(config, out)) return false;
    // The first entry takes the name that was asked for, whatever the file calls it. Saved files
    // name it "root", and this is how LoadType finds it by file name. Parse has succeeded, so
    // there is a first entry.
    out.front().name = name;
    return true;
}

bool Parse(LuaConfig& config, FXDefinitionList& out)
{
    out.clear();
    // Two layouts are accepted: a numbered list under "fxtypes", or a single effect under "fx",
    // whose entry has no name until ReadFile gives it one.
    if (config.GetType("fxtypes") == LuaConfig::TypeTable) {
        config.PushTable("fxtypes");
        for (size_t n = 1;; ++n) {
            const std::string key = NumberKey(n);
            // Numbers must run on from 1 without a gap; the first key that holds no table ends the
            // list.
            if (config.GetType(key.c_str()) != LuaConfig::TypeTable) break;
            FXDefinition& entry = out.emplace_back();
            config.PushTable(key.c_str());
            char name[kMaxName];
            const bool ok = config.GetType("effect") == LuaConfig::TypeString &&
                            LCGetString(config, "effect", name, sizeof name) && ReadEffect(config, entry);
            if (ok) {
                entry.name = name;
            } else {
                // A bad entry in a list is dropped and the rest are kept. The file as a whole
                // fails only when nothing is left.
                out.pop_back();
            }
            config.PopTable();
        }
        config.PopTable();
    } else if (config.GetType("fx") == LuaConfig::TypeTable) {
        FXDefinition entry;
        if (!ReadEffect(config, entry)) return false;
        out.push_back(std::move(entry));
    }
    return !out.empty();
}

bool ReadEffect(LuaConfig& config, FXDefinition& entry)
{
    // Reset first, and the style is filled in last, so a failed entry has neither style nor
    // properties.
    entry.style = FXDefinition::kStyleNone;
    entry.properties.clear();
    if (config.GetType("fx") != LuaConfig::TypeTable) return false;
    config.PushTable("fx");
    int style = FXDefinition::kStyleNone;
    if (!ReadStyle(config, style) || config.GetType("properties") != LuaConfig::TypeTable) {
        config.PopTable();
        return false;
    }
    config.PushTable("properties");
    bool ok = true;
    // The keys of this table carry no meaning for the reader; each property gives its own name
    // inside. One unreadable property refuses the whole effect.
    for (auto it = config.IterateBegin(), end = config.IterateEnd(); it != end; ++it) {
        if (it.GetType() != LuaConfig::TypeTable) {
            ok = false;
            break;
        }
        config.PushTable(it.GetName());
        FXDefinitionProperty property;
        const bool read = ReadProperty(config, property.name, property.value);
        // Popped before the result is looked at, so the table stack is level on both outcomes.
        config.PopTable();
        if (!read) {
            ok = false;
            break;
        }
        entry.properties.push_back(std::move(property));
    }
    // These two pops close "properties" and "fx", and both the failed and the complete loop pass
    // through them.
    config.PopTable();
    config.PopTable();
    if (!ok) {
        entry.properties.clear();
        return false;
    }
    entry.style = style;
    return true;
}

bool ReadProperty(LuaConfig& config, std::string& name, FXValue& out)
{
    out.Reset();
    char buffer[kMaxName];
    if (config.GetType("name") != LuaConfig::TypeString || !config.GetString("name", buffer, sizeof buffer)) {
        return false;
    }
    name = buffer;
    int kind = FXValue::Kind_None;
    // The type is read first because it decides how "value" is to be understood.
    return ReadValueType(config, kind) && ReadValue(config, kind, out);
}

bool ReadStyle(LuaConfig& config, int& out)
{
    return ReadTableName(config, "style", kStyleNames, kStyleCount, out);
}

bool ReadValueType(LuaConfig& config, int& out)
{
    out = FXValue::Kind_None;
    return ReadTableName(config, "type", kValueTypeNames, kValueTypeCount, out);
}

bool ReadValue(LuaConfig& config, int kind, FXValue& out)
{
    out.Reset();
    switch (kind) {
    case FXValue::Kind_Float: {
        float v = 0.0f;
        if (!LCGetFloat(config, "value", v)) return false;
        out.SetFloat(v);
        return true;
    }
    case FXValue::Kind_Bool: {
        double v = 0.0;
        if (!LCGetDouble(config, "value", v)) return false;
        // Truth values are stored as numbers: anything but 0 is true, and WriteValue writes 1 or
        // 0.
        out.SetBool(v != 0.0);
        return true;
    }
    case FXValue::Kind_Int: {
        int32_t v = 0;
        if (!LCGetInt(config, "value", v)) return false;
        out.SetInt(v);
        return true;
    }
    case FXValue::Kind_Vector: {
        std::vector<float> n;
        // Reading stops at a fourth number, so longer lists are refused like shorter ones.
        if (!ReadNumberListAt(config, "value", n, 3) || n.size() != 3) return false;
        out.SetVector({n[0], n[1], n[2]});
        return true;
    }
    case FXValue::Kind_String: {
        if (config.GetType("value") != LuaConfig::TypeString) return false;
        char buffer[kMaxString];
        if (!LCGetString(config, "value", buffer, sizeof buffer)) return false;
        out.SetString(buffer);
        return true;
    }
    case FXValue::Kind_Colour: {
        std::vector<float> n;
        MathPrim::Colour c;
        if (!ReadNumberListAt(config, "value", n, 4) || n.size() != 4 || !ColourFrom(n.data(), c)) return false;
        out.SetColour(c);
        return true;
    }
    case FXValue::Kind_TimeFloats: {
        std::vector<float> n;
        if (!ReadNumberListAt(config, "value", n) || n.empty()) return false;
        FXTimeFloats keys;
        // Time and value alternate in one flat list, and a number without a partner is dropped: 0,
        // 1, 1, 5, 9 gives the keys (0, 1) and (1, 5).
        for (size_t i = 0; i + 1 < n.size(); i += 2) keys.emplace_back(n[i], n[i + 1]);
        out.SetTimeFloats(std::move(keys));
        return true;
    }
    case FXValue::Kind_TimeVectors: {
        FXTimeVectors keys;
        auto make = [](const float* n, std::pair<float, Math::Vector3f>& key) {
            // Four numbers per entry: the time, then x, y and z.
            key = {n[0], Math::Vector3f{n[1], n[2], n[3]}};
            return true;
        };
        if (!ReadEntries(config, 4, keys, make)) return false;
        out.SetTimeVectors(std::move(keys));
        return true;
    }
    case FXValue::Kind_TimeColours: {
        FXTimeColours keys;
        auto make = [](const float* n, std::pair<float, MathPrim::Colour>& key) {
            key.first = n[0];
            // The colour follows the time, so a bad channel refuses the entry and with it the
            // curve.
            return ColourFrom(n + 1, key.second);
        };
        if (!ReadEntries(config, 5, keys, make)) return false;
        out.SetTimeColours(std::move(keys));
        return true;
    }
    default: return true; // no kind: nothing to read
    }
}

// ---- names and entries -----------------------------------------------------------

bool RelativeName(std::string& out, const FXManager::Type* owner, const FXManager::Type* root, const char* leaf)
{
    out.clear();
    // Unrolled: RelativeName(owner, root, leaf) is "root" when owner is root,
    // else RelativeName(owner's parent, root, owner's name) ">" leaf. A chain
    // that never meets the root ends at its top-level type.
    std::vector<const char*> names;
    const char* name = leaf ? leaf : "";
    // Walks up from the owner, pushing each name one step late, so the name of the topmost type is
    // never pushed. For leaf x under b under the top-level a, with no root given, the list is x, b
    // and the result root>b>x.
    for (const FXManager::Type* cur = owner; cur != root; cur = cur->GetParent()) {
        names.push_back(name);
        name = cur->GetName();
        // With a root that is not on the chain, the walk has to stop here, or cur would become
        // null on the next step.
        if (!cur->GetParent() && root) break;
    }
    std::string text = "root";
    // Names were gathered from the leaf upwards, so they are joined in reverse.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        text += '>';
        text += *it;
    }
    if (text.size() >= kMaxRelativeName) return false;
    out = std::move(text);
    return true;
}

FXDefinitionList::iterator FindEntry(FXDefinitionList& list, const char* name, const FXManager::Type* parent)
{
    auto byName = [&list](const char* wanted) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (StrEqualsNoCase(it->name.c_str(), wanted)) return it;
        }
        return list.end();
    };
    // The plain name is tried only for a load without a parent. If that fails, the relative name
    // is just "root", so an entry of that name matches whatever name was asked for.
    if (!parent) {
        auto found = byName(name ? name : "");
        if (found != list.end()) return found;
    }
    std::string relative;
    if (!RelativeName(relative, parent, nullptr, name)) return list.end();
    for (;;) {
        auto found = byName(relative.c_str());
        if (found != list.end()) return found;
        // root>a>b>x becomes root>b>x, then root>x.
        const size_t first = relative.find('>');
        if (first == std::string::npos) return list.end();
        const size_t next = relative.find('>', first + 1);
        if (next == std::string::npos) return list.end();
        // Drops the outermost name after "root", so each pass is one name shorter and the loop
        // ends. The longest path is tried first, which lets an exact nested entry win over a more
        // general one.
        relative.erase(first + 1, next - first);
    }
}

std::unique_ptr<FXManager::Type> CreateType(FXManager& manager, const char* name, FXManager::Type* parent, int style)
{
    // A style without a factory gives no type; LoadType then returns null.
    FXManager::StyleFactory factory = manager.GetStyleFactory(style);
    if (!factory) return nullptr;
    std::unique_ptr<FXManager::Type> type = factory();
    if (!type) return nullptr;
    type->SetManager(&manager);
    type->SetParent(parent);
    type->SetName(name);
    // Has to run before any SetProperty, since it creates the properties those calls look up.
    // Manager, parent and name are set first, so they are in place while it runs.
    type->BuildProperties();
    return type;
}

// ---- writing ---------------------------------------------------------------------

bool Collect(FXDefinitionList& list, FXManager::Type& type, const FXManager::Type* root)
{
    // A type is listed before its sub-effects, so the one being saved comes first, where ReadFile
    // renames it. The reference is not used after the recursion below, which appends to the same
    // list.
    FXDefinition& entry = list.emplace_back();
    if (!RelativeName(entry.name, type.GetParent(), root, type.GetName())) return false;
    entry.style = type.GetStyle();
    FXPropertyList properties;
    type.GetProperties(properties);
    for (FXPropertyInfo& info : properties) {
        // An empty list of time-float keys would be written as an empty
        // table, which the reader refuses with the whole entry: left out, the
        // property keeps its default when the file is read back.
        FXTimeFloats keys;
        if (info.value.GetTimeFloats(keys) && keys.empty()) continue;
        entry.properties.push_back({std::move(info.name), std::move(info.value)});
    }
    FXManager::SubEffectList subEffects;
    type.ListSubEffects(subEffects);
    for (const FXManager::SubEffect& sub : subEffects) {
        // Empty slots are skipped. One name that is too long anywhere in the tree gives up the
        // whole collection.
        if (sub.type && !Collect(list, *sub.type, root)) return false;
    }
    return true;
}

void WriteValue(LuaConfig& config, const FXValue& value)
{
    float f = 0.0f;
    bool b = false;
    int32_t i = 0;
    Math::Vector3f v;
    std::string s;
    MathPrim::Colour c;
    FXTimeFloats floats;
    FXTimeVectors vectors;
    FXTimeColours colours;
    // Each getter answers for its own kind, so at most one branch writes. The layouts here must
    // mirror those in ReadValue.
    if (value.GetFloat(f)) {
        config.SetNumber("value", f);
    } else if (value.GetBool(b)) {
        config.SetNumber("value", b ? 1.0 : 0.0);
    } else if (value.GetInt(i)) {
        config.SetNumber("value", i);
    } else if (value.GetVector(v)) {
        WriteNumbers(config, "value", {v.x, v.y, v.z});
    } else if (value.GetString(s)) {
        config.SetString("value", s.c_str());
    } else if (value.GetColour(c)) {
        // Order r, g, b, a, the same as ColourFrom reads.
        WriteNumbers(config, "value", {double(c.r), double(c.g), double(c.b), double(c.a)});
    } else if (value.GetTimeFloats(floats)) {
        config.PushTable("value");
        size_t n = 1;
        for (const auto& key : floats) {
            // Two numbers per key in one flat list, so the second key's time is stored under "3".
            LCSetDouble(config, NumberKey(n++).c_str(), key.first);
            LCSetDouble(config, NumberKey(n++).c_str(), key.second);
        }
        config.PopTable();
    } else if (value.GetTimeVectors(vectors)) {
        config.PushTable("value");
        for (size_t k = 0; k < vectors.size(); ++k) {
            const auto& key = vectors[k];
            // Vector keys each get a table of their own, with the time first.
            WriteNumbers(config, EntryKey(k).c_str(), {key.first, key.second.x, key.second.y, key.second.z});
        }
        config.PopTable();
    } else if (value.GetTimeColours(colours)) {
        config.PushTable("value");
        for (size_t k = 0; k < colours.size(); ++k) {
            const auto& key = colours[k];
            WriteNumbers(
                config, EntryKey(k).c_str(),
                {key.first, double(key.second.r), double(key.second.g), double(key.second.b), double(key.second.a)});
        }
        config.PopTable();
    }
}

void WriteEffect(LuaConfig& config, const FXDefinition& entry)
{
    config.SetString("effect", entry.name.c_str());
    config.PushTable("fx");
    config.SetString("style", StyleName(entry.style));
    config.PushTable("properties");
    for (size_t k = 0; k < entry.properties.size(); ++k) {
        char key[32];
        // The number only keeps the keys apart; on reading, the "name" inside counts.
        std::snprintf(key, sizeof key, "property_%02zu", k);
        const FXDefinitionProperty& property = entry.properties[k];
        config.PushTable(key);
        config.SetString("name", property.name.c_str());
        config.SetString("type", ValueTypeName(property.value.GetKind()));
        WriteValue(config, property.value);
        config.PopTable();
    }
    config.PopTable();
    config.PopTable();
}

void WriteAll(LuaConfig& config, const FXDefinitionList& list)
{
    config.PushTable("fxtypes");
    // Counting from 1 without gaps matters, because Parse stops at the first missing number.
    size_t n = 1;
    for (const FXDefinition& entry : list) {
        config.PushTable(NumberKey(n++).c_str());
        WriteEffect(config, entry);
        config.PopTable();
    }
    config.PopTable();
}

bool WriteFile(const FXManager& manager, const char* name, const FXDefinitionList& list)
{
    std::string path;
    if (!MakePath(path, manager.GetFXFolder(), name)) return false;
    LuaConfig config("");
    // The whole table is built before the file is opened for writing.
    WriteAll(config, list);
    ByteStreamProxy stream = FilePath::OpenStream(path.c_str(), FilePath::Mode_Write);
    if (!stream) return false;
    return LuaConfigSave::SaveLua(config, true, true, *stream);
}

} // namespace FXDefinitions

// ---- the manager's side -------------------------------------------------------------

namespace {

// Definition paths compare without regard to case.
std::string LowerPath(std::string path)
{
    // The step through unsigned char is needed because tolower is undefined for negative values
    // other than EOF.
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
}

} // namespace

std::unique_ptr<FXManager::Type> FXManager::LoadType(const char* name, Type* parent)
{
    if (!name || !*name) return nullptr;
    std::vector<FXDefinitionStack::File>& files = m_definitions->files;
    // A load without a parent reads its own file. A child looks first in the file on top of the
    // stack, and a file of its own is read only when that one has no matching entry.
    bool readNew = !parent || files.empty();
    if (!readNew) readNew = FXDefinitions::FindEntry(files.back().entries, name, parent) == files.back().entries.end();

    if (readNew) {
        FXDefinitionStack::File file;
        std::string path;
        if (!FXDefinitions::MakePath(path, GetFXFolder(), name)) return nullptr;
        for (const FXDefinitionStack::File& open : files) {
            // A file that refers back to itself, directly or through others, would otherwise be
            // opened again without end.
            if (StrEqualsNoCase(open.path.c_str(), path.c_str())) {
                dbWarningfAux(kWarningCode, "FX -- '%s' is being read already; '%s' falls back", path.c_str(), name);
                return nullptr;
            }
        }
        // Limits chains of different files, which the path test above does not stop.
        if (files.size() >= FXDefinitionStack::kMaxDepth) {
            dbWarningfAux(kWarningCode, "FX -- Definition files nest too deep at '%s'", path.c_str());
            return nullptr;
        }
        const std::string key = LowerPath(path);
        // A path that failed once is not tried again until SaveTypeAs writes that file and removes
        // it from the set.
        if (m_unreadableFiles.count(key) != 0) return nullptr;
        if (!FXDefinitions::ReadFile(GetFXFolder(), name, file.entries, &file.path)) {
            m_unreadableFiles.insert(key);
            return nullptr;
        }
        files.push_back(std::move(file));
    }

    std::unique_ptr<Type> type;
    // Indexing, not a reference: nested loads push and pop behind us.
    const size_t depth = files.size() - 1;
    // In a newly read file the search goes by plain name and meets the first entry, which ReadFile
    // has just renamed. In a file already open it goes by the path below the parent.
    auto found = FXDefinitions::FindEntry(files[depth].entries, name, readNew ? nullptr : parent);
    if (found != files[depth].entries.end()) {
        // The entry is moved out and erased before its properties are set, since setting them can
        // load nested types from the same list. Without this, an x inside x would look for
        // root>x>x, shorten it to root>x and match its own parent's entry again.
        FXDefinition entry = std::move(*found);
        files[depth].entries.erase(found); // an entry is used once
        type = FXDefinitions::CreateType(*this, name, parent, entry.style);
        if (type) {
            for (const FXDefinitionProperty& property : entry.properties) {
                type->SetProperty(property.name.c_str(), property.value);
            }
        }
    }
    // Only the call that pushed a file pops it. The early returns above all come before the push,
    // so the stack stays balanced.
    if (readNew) files.pop_back();
    return type;
}

bool FXManager::SaveType(Type* type)
{
    // The type's own name becomes the file name. With a null root, a top-level type is stored as
    // "root" and its children as root>child.
    return type && SaveTypeAs(type, type->GetName(), nullptr);
}

bool FXManager::SaveTypeAs(Type* type, const char* fileName)
{
    // Taking the parent as root makes the type itself the "root" entry, so a nested effect can be
    // saved as a file that loads by itself.
    return type && SaveTypeAs(type, fileName, type->GetParent());
}

bool FXManager::SaveTypeAs(Type* type, const char* fileName, const Type* root)
{
    if (!FXDefinitions::IsPlainFileName(fileName)) return false;
    FXDefinitionList list;
    // The tree is collected in full before the file is touched, so a name that is too long leaves
    // an existing file as it was.
    if (!FXDefinitions::Collect(list, *type, root)) return false;
    if (!FXDefinitions::WriteFile(*this, fileName, list)) return false;
    // A file written now reads, whatever an earlier reading of it found.
    std::string path;
    // The key is built just as LoadType builds it, by MakePath and then LowerPath; otherwise the
    // erase would miss.
    if (FXDefinitions::MakePath(path, GetFXFolder(), fileName)) m_unreadableFiles.erase(LowerPath(path));
    return true;
}
