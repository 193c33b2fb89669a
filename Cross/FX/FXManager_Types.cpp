// FXManager: effect types, their property tables and the sorted type table.
#include "Cross/FX/FXManager.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Win/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Every FXManager::Type alive; main thread only, like the manager.
uint32_t g_liveTypes = 0;

// Pools live as long as the process: each is looked up once.
MemoryPool* TypePool()
{
    static MemoryPool* const pool = MemoryPoolObj("FXTypes", 0, 0, false);
    return pool;
}

MemoryPool* PropertyPool()
{
    static MemoryPool* const pool = MemoryPoolObj("FXProperties", 0, 0, false);
    return pool;
}

// The lower-cased form in which types are named and looked up, cut to the
// name buffer.
std::string LowerName(const char* name)
{
    // A null name becomes an empty one. The cut leaves one byte for a terminator, so the result
    // matches what LowerNameInto writes for the same A-Z text.
    std::string lower = name ? name : "";
    if (lower.size() >= FXManager::Type::kMaxName) lower.resize(FXManager::Type::kMaxName - 1);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The same into a buffer of the name's size, terminated. Folds A-Z only,
// as std::tolower does in the "C" locale the program runs in, without a
// library call a character.
void LowerNameInto(const char* name, char (&out)[FXManager::Type::kMaxName])
{
    // Stops at the end of the name or one short of the buffer, so n is a valid index for the
    // terminator even when the name is too long.
    size_t n = 0;
    for (; name[n] && n + 1 < FXManager::Type::kMaxName; ++n) out[n] = Win::ToLowerAscii(name[n]);
    out[n] = '\0';
}

// The hash (FNV-1a) of the name as LowerNameInto would write it, without
// writing it.
uint32_t FoldedNameHash(const char* name)
{
    uint32_t hash = 2166136261u;
    // Same bound as LowerNameInto: names that differ only past the cut hash alike, just as they
    // are stored alike.
    for (size_t n = 0; name[n] && n + 1 < FXManager::Type::kMaxName; ++n)
        hash = (hash ^ static_cast<unsigned char>(Win::ToLowerAscii(name[n]))) * 16777619u;
    return hash;
}

// Whether the name as LowerNameInto would write it is the stored
// (lower-case) name.
bool FoldedNameIs(const char* name, const char* stored)
{
    // Most callers name their effects in lower case already.
    if (std::strcmp(name, stored) == 0) return true;
    size_t i = 0;
    // A stored name that ends early fails here, its terminator differing from the next letter of
    // the name.
    for (; name[i] && i + 1 < FXManager::Type::kMaxName; ++i)
        if (Win::ToLowerAscii(name[i]) != stored[i]) return false;
    // The name ended or reached the cut, so the stored one must end here too: "Fire" against
    // "fire2" stops at i = 4, finds '2' and fails.
    return stored[i] == '\0';
}

// A text property's value as the property receives it: an extension ".lua"
// (any case) is cut off, then backslashes become slashes.
std::string NormaliseText(std::string text)
{
    const size_t dot = text.rfind('.');
    // Exactly four characters from the last dot to the end. "fx\Glow.LUA" has its dot at 7 of 11
    // characters, so it becomes "fx/Glow"; the case of the rest is kept, as only the copied
    // extension is lower-cased.
    if (dot != std::string::npos && text.size() - dot == 4) {
        std::string ext = text.substr(dot);
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".lua") text.resize(dot);
    }
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The byte order of strcmp. SortTable, AddType and the search in FindInTable must agree on it, or
// the binary searches miss entries.
bool NameLess(const std::shared_ptr<FXManager::Type>& a, const std::shared_ptr<FXManager::Type>& b)
{
    return std::strcmp(a->GetName(), b->GetName()) < 0;
}

} // namespace

// Derived property classes inherit this operator, so bytes is the size of the class being made and
// differs from one property to the next.
void* FXProp::operator new(size_t bytes)
{
    return PropertyPool()->Alloc(bytes);
}

void FXProp::operator delete(void* block)
{
    PropertyPool()->Free(block);
}

// ---- FXManager::Type --------------------------------------------------------------

FXManager::Type::Type()
{
    ++g_liveTypes;
}

FXManager::Type::~Type()
{
    // Properties hold pointers to fields such as m_detailFrom, so they are destroyed while those
    // fields still exist.
    m_properties.clear();
    --g_liveTypes;
}

void* FXManager::Type::operator new(size_t bytes)
{
    return TypePool()->Alloc(bytes);
}

void FXManager::Type::operator delete(void* block)
{
    TypePool()->Free(block);
}

// Counts sub-effects and types not yet in the table as well, since the constructor and destructor
// keep the number.
uint32_t FXManager::Type::LiveCount()
{
    return g_liveTypes;
}

bool FXManager::Type::SetName(const char* name)
{
    m_name = LowerName(name);
    SetNameWords();
    return true;
}

void FXManager::Type::SetNameWords()
{
    m_nameWords.fill(0);
    m_nameMasks.fill(0);
    m_nameWordCount = 0;
    const size_t bytes = m_name.size() + 1; // the terminator too
    if (bytes > sizeof m_nameWords) return;
    // Through bytes, so that words and masks agree whatever the byte order.
    unsigned char text[sizeof m_nameWords] = {};
    unsigned char mask[sizeof m_nameMasks] = {};
    std::memcpy(text, m_name.c_str(), bytes);
    std::memset(mask, 0xFF, bytes);
    std::memcpy(m_nameWords.data(), text, sizeof text);
    std::memcpy(m_nameMasks.data(), mask, sizeof mask);
    m_nameWordCount = (bytes + 7) / 8;
}

std::string FXManager::Type::GetFullName() const
{
    std::string full = m_name;
    // Walks outward and puts each parent in front: "spark" under "fire" under "camp" gives
    // "camp>fire>spark". The cut below takes from the end, so the outermost names survive.
    for (const Type* up = m_parent; up; up = up->m_parent) full = up->m_name + ">" + full;
    if (full.size() >= kMaxFullName) full.resize(kMaxFullName - 1);
    return full;
}

void FXManager::Type::AddParentInstance()
{
    // Needs a parent; a top-level type must not get here.
    m_parent->AddInstance();
}

void FXManager::Type::RemoveParentInstance()
{
    m_parent->RemoveInstance();
}

bool FXManager::Type::WantsResources() const
{
    const FXManager* manager = GetManager();
    // With precache-all set, a type outside the current detail level is loaded as well, ready for
    // a later change of level.
    return IsDisplayed() || (manager && manager->GetPrecacheAll());
}

void FXManager::Type::PrecacheSubEffect(Type* subEffect, const char* context)
{
    // The question is put to this type, not to the sub-effect: a parent that needs no resources
    // asks for none below it.
    if (WantsResources() && subEffect) subEffect->Precache(context);
}

void FXManager::Type::ListSubEffect(const char* propertyName, Type* subEffect, SubEffectList& list)
{
    // The entry carries the property's info beside the type. The first property of that name is
    // taken, and without one nothing is listed. A null subEffect is listed too;
    // AppendSubEffectTypes leaves it out.
    for (size_t i = 0; i < GetPropertyCount(); ++i) {
        SubEffect entry;
        GetPropertyInfo(i, entry.info);
        if (entry.info.name != propertyName) continue;
        entry.type = subEffect;
        list.push_back(std::move(entry));
        return;
    }
}

void FXManager::Type::AppendSubEffectTypes(std::vector<Type*>& out)
{
    // Adds to out without clearing it; the caller does that between types.
    SubEffectList list;
    ListSubEffects(list);
    for (const SubEffect& sub : list)
        if (sub.type) out.push_back(sub.type);
}

void FXManager::Type::BuildProperties()
{
    // Each property gets the address of the field it stands for, so the type must outlive its
    // properties and stay where it is in memory.
    AddProperty(std::make_unique<FXPropFloatLimit>(
        "Detail_From", "This effect is displayed from this detail level to the Detail_To detail level", &m_detailFrom,
        FXPropPredLimit<float>{0.0f, 1.0f}));
    AddProperty(std::make_unique<FXPropFloatLimit>(
        "Detail_To", "This effect is displayed to this detail level from the Detail_From detail level", &m_detailTo,
        FXPropPredLimit<float>{0.0f, 1.0f}));
    AddProperty(std::make_unique<FXPropBoolLimit>("Hollow_Kin", "This effect is visible only to Hollow Kin players",
                                                  &m_hollowKin, FXPropPredLimit<float>{0.0f, 1.0f}));
    AddProperty(std::make_unique<FXPropBoolLimit>("No_Rotate", "This effect does inherit parent's transform",
                                                  &m_noRotate, FXPropPredLimit<float>{0.0f, 1.0f}));
}

bool FXManager::Type::IsDisplayed() const
{
    // A type outside a manager is displayed at the full level.
    return IsDisplayedAt(m_manager ? m_manager->GetDetailLevel() : 1.0f);
}

FXProp* FXManager::Type::FindProperty(const char* name) const
{
    if (!name) return nullptr;
    // Property names must match in case, unlike type names, which are folded before a lookup.
    for (const auto& property : m_properties) {
        if (std::strcmp(property->GetName(), name) == 0) return property.get();
    }
    return nullptr;
}

bool FXManager::Type::GetProperty(const char* name, FXValue& out) const
{
    // Reset first, so an unknown name does not leave an earlier value in out.
    out.Reset();
    const FXProp* property = FindProperty(name);
    if (!property) return false;
    property->Get(out);
    return true;
}

bool FXManager::Type::SetProperty(const char* name, const FXValue& value)
{
    FXProp* property = FindProperty(name);
    if (!property) return false;
    FXValue current;
    // The current value is read just to learn the property's kind. A value of another kind is
    // refused, not converted.
    if (property->Get(current).GetKind() != value.GetKind()) return false;
    if (const std::string* text = value.GetStringPtr()) {
        FXValue normalised;
        // Applies to sub-effect names too, which also arrive as text: "spark.lua" looks up
        // "spark".
        normalised.SetString(NormaliseText(*text));
        return property->Set(normalised);
    }
    return property->Set(value);
}

bool FXManager::Type::GetPropertyInfo(size_t index, FXPropertyInfo& out) const
{
    // On a bad index out is left as it was.
    if (index >= m_properties.size()) return false;
    const FXProp& property = *m_properties[index];
    out.name = property.GetName();
    out.help = property.GetHelp();
    property.Get(out.value);
    return true;
}

bool FXManager::Type::GetProperties(FXPropertyList& out) const
{
    out.clear();
    for (size_t i = 0; i < m_properties.size(); ++i) {
        GetPropertyInfo(i, out.emplace_back());
    }
    return true;
}

// ---- FXPropSubFX ----------------------------------------------------------------

FXValue& FXPropSubFX::Get(FXValue& out) const
{
    // An empty slot still answers with text, so the kind check in SetProperty lets a name be
    // assigned to it.
    out.SetString(*m_slot ? (*m_slot)->GetName() : "");
    return out;
}

bool FXPropSubFX::Set(const FXValue& value)
{
    const std::string* name = value.GetStringPtr();
    FXManager* manager = m_owner->GetManager();
    // Without text or a manager to load through, the slot keeps its present sub-effect.
    if (!name || !manager) return false;
    // An empty name empties the slot; FindType answers none for it.
    *m_slot = name->empty() ? nullptr : manager->FindType(name->c_str(), m_owner, nullptr, true);
    return true;
}

// ---- the type table -----------------------------------------------------------------

void FXManager::SortTable()
{
    if (!m_typesNeedSort) return;
    // Stable, so among equal names the one that stood first in the table stays first, and that is
    // the one std::unique keeps.
    std::stable_sort(m_types.begin(), m_types.end(), NameLess);
    auto sameName = [](const std::shared_ptr<Type>& a, const std::shared_ptr<Type>& b) {
        return std::strcmp(a->GetName(), b->GetName()) == 0;
    };
    m_types.erase(std::unique(m_types.begin(), m_types.end(), sameName), m_types.end());
    // The cache holds plain pointers, and the erase above may have destroyed types they point to.
    m_typeCache.fill({});
    m_typesNeedSort = false;
}

FXManager::Type* FXManager::FindInTable(const char* lowerName)
{
    // The binary search needs a sorted table. The name must already be folded and cut, as
    // LowerNameInto leaves it.
    SortTable();
    auto at = std::lower_bound(
        m_types.begin(), m_types.end(), lowerName,
        [](const std::shared_ptr<Type>& entry, const char* name) { return std::strcmp(entry->GetName(), name) < 0; });
    if (at != m_types.end() && std::strcmp((*at)->GetName(), lowerName) == 0) return at->get();
    return nullptr;
}

void FXManager::AddType(std::shared_ptr<Type> type)
{
    if (!type) return;
    // The type already in the table wins and the new one is let go. This call also sorts the
    // table, which the search for the insertion point relies on.
    if (FindInTable(type->GetName())) return;
    auto at = std::lower_bound(m_types.begin(), m_types.end(), type, NameLess);
    // Inserting in place keeps the order, so no sort is due. Cached pointers stay good, because
    // the insertion moves the shared pointers and not the types.
    m_types.insert(at, std::move(type));
}

void FXManager::ReleaseTypes()
{
    m_types.clear();
    // Must go together with the types, since the entries point to them without owning them.
    m_typeCache.fill({});
    m_typesNeedSort = false;
    // Released types are loaded afresh: files that failed get another try.
    m_unreadableFiles.clear();
    m_missingDefaultReported = false;
}

// Apart from the first probe, so that the probe's path stays short: the
// text's type once more with the name folded, the hash's probe, then the
// table (the name lower-cased on the stack, so finding a loaded type makes
// no heap block), then the definition files.
FXManager::Type* FXManager::FindOrLoadTypeFurther(const char* name, const char* context, TypeCacheEntry& known)
{
    // An equal address does not prove equal text, as the caller's buffer may have been rewritten,
    // so the name is compared as well.
    if (known.text == name && known.type && FoldedNameIs(name, known.type->GetName())) return known.type;
    const uint32_t hash = FoldedNameHash(name);
    // Entries found by hash live in the upper half of the cache. Were its size 8, hash 13 would
    // land at 4 + 13 % 4 = 5.
    TypeCacheEntry& cached = m_typeCache[kTypeCacheSize / 2 + hash % (kTypeCacheSize / 2)];
    // Different hashes share an entry and different names can share a hash, so both are checked.
    if (cached.hash == hash && cached.type && FoldedNameIs(name, cached.type->GetName())) {
        known = {name, hash, cached.type};
        return cached.type;
    }
    char lower[Type::kMaxName];
    LowerNameInto(name, lower);
    Type* found = FindInTable(lower);
    if (!found) {
        std::unique_ptr<Type> loaded = FindType(name, nullptr, context, true);
        if (!loaded) return nullptr;
        AddType(std::shared_ptr<Type>(std::move(loaded)));
        // Looked up again because AddType took ownership, and it drops the new type if the name is
        // already there.
        found = FindInTable(lower);
    }
    // Both entries are filled, so the next call can hit by address or by hash. A failure is not
    // cached.
    if (found) known = cached = {name, hash, found};
    return found;
}

std::unique_ptr<FXManager::Type> FXManager::FindType(const char* name, Type* parent, const char* context,
                                                     bool defaultAllowed)
{
    // Does not consult the table: a successful call returns a separate type owned by the caller,
    // which is how each sub-effect slot gets its own.
    if (!name || !*name || m_disabled) return nullptr;
    std::unique_ptr<Type> type = LoadType(name, parent);
    if (type || !defaultAllowed) return type;

    type = LoadType(kDefaultEffect, parent);
    if (!type) {
        if (!m_missingDefaultReported) dbWarningfAux(kWarningCode, "FX -- Missing bad fx '%s'", kDefaultEffect);
        m_missingDefaultReported = true;
        return nullptr;
    }
    type->SetName(name);
    if (parent) {
        dbWarningfAux(kWarningCode, "FX -- type (%s) not found. Parent (%s). Replacing it with default FX (%s).", name,
                      parent->GetName(), kDefaultEffect);
    } else if (context && *context) {
        dbWarningfAux(kWarningCode, "FX -- type (%s) not found. Replacing it with default FX (%s).\n\t%s", name,
                      kDefaultEffect, context);
    } else {
        dbWarningfAux(kWarningCode, "FX -- type (%s) not found. Replacing it with default FX (%s).", name,
                      kDefaultEffect);
    }
    return type;
}

void FXManager::PrecacheType(const char* name, const char* context)
{
    if (Type* type = FindOrLoadType(name, context)) type->Precache(context);
}

void FXManager::ReleaseTypeResources()
{
    // Also drops duplicates before the walk. The types themselves stay in the table, so cached
    // pointers remain valid.
    SortTable();
    for (const auto& type : m_types) type->ReleaseResources();
    // After the loop, once the types have let go of their resources.
    if (Inv::Warehouse::IsSetup()) Inv::Warehouse::Instance().Flush();
}

void FXManager::RegisterStyle(int style, StyleFactory factory)
{
    // A style out of range is ignored without a report; registering a style again replaces its
    // factory.
    if (style < 0 || style >= Type::Style_Count) return;
    m_styles[style] = factory;
}

FXManager::StyleFactory FXManager::GetStyleFactory(int style) const
{
    // The same bounds as in RegisterStyle. Callers must be ready for null.
    if (style < 0 || style >= Type::Style_Count) return nullptr;
    return m_styles[style];
}
