/*
 * Owns shared resource objects in one table per type, with named ones in a map under their
 * translated name and hidden ones in a plain list. GetResource looks a name up, then loads it,
 * then falls back on a substitute; new entries go in through Insert, which records the type and
 * the current frame. A flush first moves unreferenced holders out of the tables and only then
 * destroys them, because destroying one may call back into the warehouse. Setup has to run before
 * Instance, and the destructor empties the tables whatever the reference counts are.
 */
#include "Engine/Util/Inventory.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Win/AsciiText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <set>
#include <utility>

namespace Inv {

// ---------------------------------------------------------------------------
// NamedResource, ResourceTypeInfo, Resource

NamedResource::~NamedResource() = default;

void NamedResource::SetName(const char* name)
{
    m_name = name ? name : "";
}

void ResourceTypeInfo::TranslateName(char* dst, const char* src) const
{
    InvUtil::TranslateResourceName(dst, src, true, true);
}

bool ResourceTypeInfo::GetFlag() const
{
    return false;
}

std::unique_ptr<NamedResource> ResourceTypeInfo::CreateSubstitute(const char*) const
{
    return nullptr;
}

// The parameter owns the object, so it is deleted when the call ends even though the body is
// empty.
void ResourceTypeInfo::Destroy(std::unique_ptr<NamedResource>) const {}

std::unique_ptr<NamedResource> ResourceTypeInfo::LoadByName(const char*) const
{
    return nullptr;
}

void ResourceTypeInfo::OnAdded(NamedResource&) const {}
void ResourceTypeInfo::OnRemoving(NamedResource&) const {}
ResourceTypeInfo::~ResourceTypeInfo() = default;

Resource::~Resource()
{
    // Going through SetData gives the type's Destroy the object, instead of letting m_data delete
    // it directly.
    SetData(nullptr);
}

void Resource::SetData(std::unique_ptr<NamedResource> data)
{
    // The new object is in place before the old one is destroyed, so a Destroy that looks at this
    // holder does not meet the object being destroyed. With no type set, `old` deletes its object
    // when it goes out of scope.
    std::unique_ptr<NamedResource> old = std::move(m_data);
    m_data = std::move(data);
    if (old && m_type) m_type->Destroy(std::move(old));
}

void Resource::Release()
{
    if (m_refs == 0) {
        dbTracef("Inv: release of unreferenced resource '%s' ignored", m_data ? m_data->GetName() : "");
        return;
    }
    --m_refs;
}

// ---------------------------------------------------------------------------
// Warehouse

namespace {

// The holder is a heap object of its own, so Resource pointers handed out stay valid when an Entry
// is moved or the hidden list grows.
struct Entry {
    std::unique_ptr<Resource> resource;
    std::string frame;
};

struct TypeTable {
    std::map<std::string, Entry> named; // by translated name
    std::vector<Entry> hidden;          // in the order they were added
};

std::string Translate(const ResourceTypeInfo& type, const char* name)
{
    char buffer[kMaxResourceName] = {};
    type.TranslateName(buffer, name ? name : "");
    // A type may override TranslateName and fill the whole buffer, so the terminator is forced
    // here.
    buffer[kMaxResourceName - 1] = '\0';
    return buffer;
}

const char* TypeName(const ResourceTypeInfo& type)
{
    const char* name = type.GetTypeName();
    return name ? name : "";
}

// The one warehouse; a named singleton created by Setup.
std::unique_ptr<Warehouse>& TheWarehouse()
{
    static std::unique_ptr<Warehouse> instance;
    return instance;
}

} // namespace

struct Warehouse::Impl {
    std::map<const ResourceTypeInfo*, TypeTable> types;
    std::vector<std::string> frames;
    // The type and key of each load in progress, kept so that GetResource can refuse a load that
    // requests itself.
    std::set<std::pair<const ResourceTypeInfo*, std::string>> loading;
    uint64_t nextGenerated = 1;

    // Types in type-name order, so flushing and dumping do not depend on
    // where the static type objects happen to live.
    std::vector<const ResourceTypeInfo*> SortedTypes() const
    {
        std::vector<const ResourceTypeInfo*> out;
        for (const auto& [type, table] : types) out.push_back(type);
        // Types that share a name keep the order of the map, which is by address.
        std::stable_sort(out.begin(), out.end(),
                         [](auto* a, auto* b) { return std::strcmp(TypeName(*a), TypeName(*b)) < 0; });
        return out;
    }

    // Expects a key that is already translated. It searches with find, so asking about an unknown
    // type does not create an empty table for it.
    Resource* Find(const ResourceTypeInfo& type, const std::string& key) const
    {
        auto t = types.find(&type);
        if (t == types.end()) return nullptr;
        auto e = t->second.named.find(key);
        return e == t->second.named.end() ? nullptr : e->second.resource.get();
    }

    const char* CurrentFrame() const { return frames.empty() ? "" : frames.back().c_str(); }

    // For a named resource the caller must have checked with Find that the key is free: emplace
    // does not replace an entry, so the new holder would be destroyed and the returned pointer
    // would dangle. A hidden resource ignores the key.
    Resource* Insert(std::unique_ptr<Resource> resource, const ResourceTypeInfo& type, const std::string& key,
                     bool hidden)
    {
        resource->SetType(&type);
        Resource* raw = resource.get();
        TypeTable& table = types[&type];
        // The frame name is copied, so the entry keeps it after the frame is popped.
        Entry entry{std::move(resource), CurrentFrame()};
        if (hidden)
            table.hidden.push_back(std::move(entry));
        else
            table.named.emplace(key, std::move(entry));
        // Called once the entry is in its table, so the type's hook can already find a named
        // object there.
        if (raw->GetData()) type.OnAdded(*raw->GetData());
        return raw;
    }

    // Takes the unreferenced resources of one type (all of them, or only
    // `only`) out of the tables; the caller destroys them afterwards, so a
    // Destroy that releases or adds other resources never meets a table
    // being walked.
    void Collect(const ResourceTypeInfo* type, const Resource* only, std::vector<std::unique_ptr<Resource>>& out)
    {
        auto t = types.find(type);
        if (t == types.end()) return;
        auto wanted = [only](const Entry& e) {
            // A resource that is still referenced is passed over even when it was asked for by
            // pointer.
            return e.resource->GetRefCount() == 0 && (!only || e.resource.get() == only);
        };
        auto& named = t->second.named;
        for (auto it = named.begin(); it != named.end();) {
            if (wanted(it->second)) {
                out.push_back(std::move(it->second.resource));
                // The entry has just lost its holder and must go at once, as other code reads
                // entry.resource without a null check.
                it = named.erase(it);
            } else {
                ++it;
            }
        }
        auto& hidden = t->second.hidden;
        for (auto it = hidden.begin(); it != hidden.end();) {
            if (wanted(*it)) {
                out.push_back(std::move(it->resource));
                it = hidden.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The holders are reset but the vector keeps its length, so callers can still use its size as
    // the number destroyed.
    static void DestroyAll(std::vector<std::unique_ptr<Resource>>& victims)
    {
        for (auto& resource : victims) {
            // The hook sees the object while it is whole; the reset below then destroys it through
            // the holder's destructor and the type's Destroy.
            if (resource->GetType() && resource->GetData()) resource->GetType()->OnRemoving(*resource->GetData());
            resource.reset();
        }
    }
};

void Warehouse::Setup()
{
    if (TheWarehouse()) {
        dbTracef("Inv: warehouse already set up");
        return;
    }
    TheWarehouse() = std::make_unique<Warehouse>();
}

void Warehouse::Shutdown()
{
    if (!TheWarehouse()) {
        dbTracef("Inv: warehouse shut down without setup");
        return;
    }
    // unique_ptr clears itself before deleting, so IsSetup is already false while the destructor
    // runs. Type callbacks made from there must not use Instance.
    TheWarehouse().reset();
}

bool Warehouse::IsSetup()
{
    return TheWarehouse() != nullptr;
}

Warehouse& Warehouse::Instance()
{
    if (!TheWarehouse()) dbFatalf("Inv: warehouse used before Setup");
    return *TheWarehouse();
}

Warehouse::Warehouse() : m_impl(std::make_unique<Impl>()) {}

Warehouse::~Warehouse()
{
    // Everything goes, referenced or not: holders must not outlive the
    // warehouse, so say so when they do.
    size_t referenced = 0;
    for (const auto& [type, table] : m_impl->types) {
        for (const auto& [name, entry] : table.named)
            if (entry.resource->GetRefCount() != 0) {
                ++referenced;
                dbTracef("Inv: '%s' (%s) still referenced %u times at shutdown", name.c_str(), TypeName(*type),
                         entry.resource->GetRefCount());
            }
        // The comparison adds 0 or 1, so a hidden resource counts once however many references it
        // has.
        for (const auto& entry : table.hidden) referenced += entry.resource->GetRefCount() != 0;
    }
    if (referenced) dbTracef("Inv: %zu resources still referenced at shutdown", referenced);

    // Destroy in passes, as destroying one may release others; tables are
    // emptied before any Destroy runs.
    while (!m_impl->types.empty()) {
        std::vector<std::unique_ptr<Resource>> victims;
        for (const ResourceTypeInfo* type : m_impl->SortedTypes()) {
            TypeTable& table = m_impl->types[type];
            for (auto& [name, entry] : table.named) victims.push_back(std::move(entry.resource));
            for (auto& entry : table.hidden) victims.push_back(std::move(entry.resource));
        }
        // The entries hold null pointers by now, so they are cleared before any callback can look
        // at them. Resources added by a callback start new tables, which the next pass takes.
        m_impl->types.clear();
        // Objects first, holders after: an object that holds other
        // resources (a model its meshes and events) releases them as it
        // goes, and those holders must still be alive then.
        for (auto& resource : victims) {
            if (resource->GetType() && resource->GetData()) resource->GetType()->OnRemoving(*resource->GetData());
            resource->SetData(nullptr);
        }
        victims.clear();
    }
}

Resource* Warehouse::GetResource(const char* name, const ResourceTypeInfo& type)
{
    if (!name) {
        dbTracef("Inv: null name requested (%s)", TypeName(type));
        return nullptr;
    }
    const std::string key = Translate(type, name);
    if (Resource* held = m_impl->Find(type, key)) return held;

    // A loader that asks for what it is loading would recurse forever.
    auto loadingKey = std::make_pair(&type, key);
    // The mark covers one type and name, so a loader may still request other names, or the same
    // name of another type. The refused request gets null, not a substitute.
    if (!m_impl->loading.insert(loadingKey).second) {
        dbTracef("Inv: '%s' (%s) requested while it is loading", key.c_str(), TypeName(type));
        return nullptr;
    }
    // Loaders of outside data may throw (a broken chunked file raises the
    // file library's exception): the warehouse reports no errors, so a
    // throwing load counts as a failed one and gets the substitute.
    std::unique_ptr<NamedResource> object;
    try {
        object = type.LoadByName(key.c_str());
    } catch (const std::exception& e) {
        dbTracef("Inv: loading '%s' (%s) failed: %s", key.c_str(), TypeName(type), e.what());
        object.reset();
    }
    // Removed after a failed load as well, or later requests for this name would be refused as
    // nested ones.
    m_impl->loading.erase(loadingKey);

    // The loader may have registered the object itself.
    if (Resource* held = m_impl->Find(type, key)) {
        if (object) {
            dbTracef("Inv: '%s' (%s) loaded twice; the second copy is dropped", key.c_str(), TypeName(type));
            // The registered object stays, as pointers to it may already have been handed out. The
            // extra one has no holder, so it goes to the type directly.
            type.Destroy(std::move(object));
        }
        return held;
    }

    if (!object) {
        dbTracef("Inv: unable to load '%s' (%s)", key.c_str(), TypeName(type));
        object = type.CreateSubstitute(key.c_str());
        if (!object) {
            dbTracef("Inv: no substitute for '%s' (%s)", key.c_str(), TypeName(type));
            // Nothing was registered under the key, so the next request runs the loader again.
            return nullptr;
        }
    }
    // An object that named itself keeps that name, which may differ from the key it is found
    // under.
    if (object->GetName()[0] == '\0') object->SetName(key.c_str());
    return m_impl->Insert(std::make_unique<Resource>(std::move(object)), type, key, false);
}

void Warehouse::GetResource(Resource** out, const char* name, const ResourceTypeInfo& type)
{
    // A null `out` skips the request altogether, so nothing is loaded either.
    if (out) *out = GetResource(name, type);
}

Resource* Warehouse::FindNamedResource(const char* name, const ResourceTypeInfo& type) const
{
    if (!name) return nullptr;
    return m_impl->Find(type, Translate(type, name));
}

bool Warehouse::FindNamedResource(Resource** out, const char* name, const ResourceTypeInfo& type) const
{
    Resource* found = FindNamedResource(name, type);
    // A miss writes null, so no earlier pointer is left in `out`. A null `out` just asks whether
    // the name is held.
    if (out) *out = found;
    return found != nullptr;
}

Resource* Warehouse::AddResource(std::unique_ptr<NamedResource> object, const ResourceTypeInfo& type)
{
    if (!object) {
        dbTracef("Inv: null resource added (%s)", TypeName(type));
        return nullptr;
    }
    return AddResource(std::make_unique<Resource>(std::move(object)), type);
}

Resource* Warehouse::AddResource(std::unique_ptr<Resource> resource, const ResourceTypeInfo& type)
{
    if (!resource || !resource->GetData()) {
        dbTracef("Inv: empty resource added (%s)", TypeName(type));
        return nullptr;
    }
    resource->SetType(&type); // from here on the type destroys its object
    const char* name = resource->GetData()->GetName();
    if (name[0] == '\0') {
        dbTracef("Inv: unnamed resource added (%s)", TypeName(type));
        return nullptr;
    }
    // Only the key is translated: with the default translation an object named "Art\Foo" is held
    // under "art/foo" and keeps its own spelling.
    const std::string key = Translate(type, name);
    if (m_impl->Find(type, key)) {
        dbTracef("Inv: '%s' (%s) is already held; the new one is dropped", key.c_str(), TypeName(type));
        // Returning destroys `resource`, whose destructor hands the object to the type set above.
        return nullptr;
    }
    return m_impl->Insert(std::move(resource), type, key, false);
}

Resource* Warehouse::AddHiddenResource(std::unique_ptr<NamedResource> object, const ResourceTypeInfo& type)
{
    if (!object) {
        dbTracef("Inv: null hidden resource added (%s)", TypeName(type));
        return nullptr;
    }
    return AddHiddenResource(std::make_unique<Resource>(std::move(object)), type);
}

Resource* Warehouse::AddHiddenResource(std::unique_ptr<Resource> resource, const ResourceTypeInfo& type)
{
    if (!resource || !resource->GetData()) {
        dbTracef("Inv: empty hidden resource added (%s)", TypeName(type));
        return nullptr;
    }
    if (resource->GetData()->GetName()[0] == '\0') {
        char name[kGeneratedNameSize];
        GenerateName(name);
        resource->GetData()->SetName(name);
    }
    // Hidden entries are stored without a key, so several may carry the same name, and the name
    // only serves for display, as in Dump.
    return m_impl->Insert(std::move(resource), type, std::string(), true);
}

void Warehouse::GenerateName(char* buffer)
{
    if (!buffer) return;
    // The first name is "<hidden 1>". A 64-bit number has at most 20 digits, so the longest name
    // is 29 characters plus the terminator, which fits in 40.
    std::snprintf(buffer, kGeneratedNameSize, "<hidden %llu>",
                  static_cast<unsigned long long>(m_impl->nextGenerated++));
}

void Warehouse::PushFrame(const char* name)
{
    // A null name still pushes a frame, so it needs its own PopFrame like any other.
    m_impl->frames.emplace_back(name ? name : "");
}

void Warehouse::PopFrame()
{
    if (m_impl->frames.empty()) {
        dbTracef("Inv: PopFrame with no frame pushed");
        return;
    }
    m_impl->frames.pop_back();
}

const char* Warehouse::GetFrame() const
{
    // The text belongs to the top of the frame stack, so the pointer is good only until the next
    // push or pop.
    return m_impl->CurrentFrame();
}

size_t Warehouse::Flush()
{
    // Destroying a resource may release the last reference to another
    // (a model to its shaders), so repeat until nothing more goes.
    size_t total = 0;
    for (;;) {
        std::vector<std::unique_ptr<Resource>> victims;
        // Suppose an unreferenced model holds the only reference to a shader and releases it when
        // destroyed. The first round takes the model, the second the shader, and the third finds
        // nothing and returns 2.
        for (const ResourceTypeInfo* type : m_impl->SortedTypes()) m_impl->Collect(type, nullptr, victims);
        if (victims.empty()) return total;
        total += victims.size();
        Impl::DestroyAll(victims);
    }
}

// Makes a single round, unlike the flush of all types: a resource that loses its last reference
// during this call waits for a later flush.
size_t Warehouse::Flush(const ResourceTypeInfo& type)
{
    std::vector<std::unique_ptr<Resource>> victims;
    m_impl->Collect(&type, nullptr, victims);
    Impl::DestroyAll(victims);
    return victims.size();
}

// The pointer is only compared with the holders in this type's table. The result is 1, or 0 when
// it is null, still referenced or not held under this type.
size_t Warehouse::Flush(const Resource* resource, const ResourceTypeInfo& type)
{
    if (!resource) return 0;
    std::vector<std::unique_ptr<Resource>> victims;
    m_impl->Collect(&type, resource, victims);
    Impl::DestroyAll(victims);
    return victims.size();
}

void Warehouse::Dump(DumpInfo& info) const
{
    info.types.clear();
    for (const ResourceTypeInfo* type : m_impl->SortedTypes()) {
        const TypeTable& table = m_impl->types.at(type);
        DumpInfo::Type out;
        out.typeName = TypeName(*type);
        out.flag = type->GetFlag();
        for (const auto& [name, entry] : table.named)
            out.resources.push_back({name, entry.frame, entry.resource->GetRefCount(), false});
        for (const auto& entry : table.hidden) {
            // A holder emptied through TakeData stays in its table, so there may be no object to
            // ask for a name. Named entries are listed by their key and do not need one.
            const NamedResource* data = entry.resource->GetData();
            out.resources.push_back({data ? data->GetName() : "", entry.frame, entry.resource->GetRefCount(), true});
        }
        info.types.push_back(std::move(out));
    }
}

size_t Warehouse::GetCount(const ResourceTypeInfo& type) const
{
    auto t = m_impl->types.find(&type);
    // A type that was never added to has no table and counts as 0.
    return t == m_impl->types.end() ? 0 : t->second.named.size() + t->second.hidden.size();
}

size_t Warehouse::GetCount() const
{
    size_t count = 0;
    for (const auto& [type, table] : m_impl->types) count += table.named.size() + table.hidden.size();
    return count;
}

} // namespace Inv

namespace InvUtil {

void TranslateResourceName(char* dst, const char* src, bool lowerCase, bool forwardSlashes)
{
    if (!dst) return;
    size_t n = 0;
    if (src) {
        // Stops at 259 characters to leave room for the terminator. Separators that are folded
        // away do not count towards that limit.
        for (const char* p = src; *p && n + 1 < Inv::kMaxResourceName; ++p) {
            char c = *p;
            if (forwardSlashes) {
                if (c == '\\') c = '/';
                // Compares with the last character written, after conversion, so mixed runs fold
                // too: "Art\/Foo" gives "art/foo" when both options are on. A single leading
                // separator is kept, and the test of n avoids reading before the buffer.
                if (c == '/' && n > 0 && dst[n - 1] == '/') continue;
            }
            if (lowerCase) c = Win::ToLowerAscii(c);
            dst[n++] = c;
        }
    }
    dst[n] = '\0';
}

} // namespace InvUtil
