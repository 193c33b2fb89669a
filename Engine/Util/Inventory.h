#pragma once
// The resource warehouse: the one place that owns shared resource objects
// (textures, shaders, meshes, models...) by type and name.
//
// A type is identified by the address of its one static ResourceTypeInfo;
// the warehouse itself knows no type. Names are stored in the type's
// translated form, so "Art\\Foo" and "art/foo" find the same entry.
//
// Reference counting: the warehouse hands out borrowed Resource pointers.
// A holder that keeps one calls AddRef and later Release; a resource whose
// count is zero is "unreferenced" and is destroyed by the next Flush that
// covers it (through its type's Destroy). Release never destroys by itself,
// so a resource survives between two users until someone flushes.
//
// Frames: a stack of names. A resource added while a frame is pushed
// belongs to that frame (Dump shows it); loaders push the name of what they
// load, and pop/push around borrowing resources of other owners.
//
// Not thread-safe: the warehouse is used from the loading thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Inv {

// Size of every name buffer the warehouse fills, terminator included.
constexpr size_t kMaxResourceName = 260;
// Size of the buffer GenerateName fills, terminator included.
constexpr size_t kGeneratedNameSize = 40;

// Base of every resource object.
class NamedResource {
public:
    NamedResource() = default;
    virtual ~NamedResource();
    NamedResource(const NamedResource&) = delete;
    NamedResource& operator=(const NamedResource&) = delete;

    // Overrides do their own work first and call the base last. Null
    // clears the name.
    virtual void SetName(const char* name);
    const char* GetName() const { return m_name.c_str(); }

private:
    std::string m_name;
};

// One static object per resource type; its address is the type's key. The
// virtual operations are in their fixed order.
class ResourceTypeInfo {
public:
    ResourceTypeInfo() = default;
    ResourceTypeInfo(const ResourceTypeInfo&) = delete;
    ResourceTypeInfo& operator=(const ResourceTypeInfo&) = delete;

    // 1. The type's name ("Texture", "Shader"...).
    virtual const char* GetTypeName() const = 0;
    // 2. The warehouse form of a name into dst (kMaxResourceName chars).
    //    Default: InvUtil::TranslateResourceName(dst, src, true, true).
    virtual void TranslateName(char* dst, const char* src) const;
    // 3. A per-type flag the warehouse only reports (false by default).
    virtual bool GetFlag() const;
    // 4. The stand-in object for a name that failed to load; null = none.
    virtual std::unique_ptr<NamedResource> CreateSubstitute(const char* name) const;
    // 5. Destroys an object of this type; null is ignored. The default
    //    lets the unique_ptr delete it.
    virtual void Destroy(std::unique_ptr<NamedResource> object) const;
    // 6. Loads the object of a (translated) name; null = failure.
    virtual std::unique_ptr<NamedResource> LoadByName(const char* name) const;
    // 7./8. Called after an object of this type is registered and just
    //    before one is destroyed by a flush. Empty by default.
    virtual void OnAdded(NamedResource& object) const;
    virtual void OnRemoving(NamedResource& object) const;
    // 9.
    virtual ~ResourceTypeInfo();
};

// Counted holder of one resource object. Owns the object; destroys it
// through its type's Destroy when one is known.
class Resource {
public:
    Resource() = default;
    explicit Resource(std::unique_ptr<NamedResource> data) : m_data(std::move(data)) {}
    ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // Replaces the held object (the previous one is destroyed).
    void SetData(std::unique_ptr<NamedResource> data);
    NamedResource* GetData() const { return m_data.get(); }
    template <class T>
    T* GetDataAs() const
    {
        return static_cast<T*>(m_data.get());
    }
    // Hands the object to the caller, leaving the holder empty.
    std::unique_ptr<NamedResource> TakeData() { return std::move(m_data); }

    void AddRef() { ++m_refs; }
    // A release without a matching AddRef is logged and ignored rather
    // than wrapping the count (which would keep the resource forever).
    void Release();
    uint32_t GetRefCount() const { return m_refs; }

    // The type that destroys the object; set by the warehouse on adding.
    void SetType(const ResourceTypeInfo* type) { m_type = type; }
    const ResourceTypeInfo* GetType() const { return m_type; }

private:
    std::unique_ptr<NamedResource> m_data;
    const ResourceTypeInfo* m_type = nullptr;
    uint32_t m_refs = 0;
};

// What Dump reports: types ordered by type name, resources by name.
struct DumpInfo {
    struct Item {
        std::string name;
        std::string frame; // frame it was added in; empty = none
        uint32_t refs = 0;
        bool hidden = false;
    };
    struct Type {
        std::string typeName;
        bool flag = false;
        std::vector<Item> resources;
    };
    std::vector<Type> types;
};

class Warehouse {
public:
    // The one warehouse. Setup twice or Shutdown without Setup is logged
    // and ignored; Instance before Setup is a fatal error.
    static void Setup();
    static void Shutdown();
    static bool IsSetup();
    static Warehouse& Instance();

    Warehouse();
    ~Warehouse();
    Warehouse(const Warehouse&) = delete;
    Warehouse& operator=(const Warehouse&) = delete;

    // The held resource of that name; else loads it through the type;
    // else the type's substitute, registered under the requested name so
    // the failed load is not retried on every request. A load that throws
    // a standard exception counts as failed (traced with its text). Null
    // (and a log line) when nothing can be had. The pointer is borrowed: AddRef it
    // to keep it.
    Resource* GetResource(const char* name, const ResourceTypeInfo& type);
    void GetResource(Resource** out, const char* name, const ResourceTypeInfo& type);

    // Only what is held under that name; never loads. Hidden resources
    // are never found.
    Resource* FindNamedResource(const char* name, const ResourceTypeInfo& type) const;
    bool FindNamedResource(Resource** out, const char* name, const ResourceTypeInfo& type) const;

    // Registers an object under its type and (translated) name in the
    // current frame. An unnamed object, or a name already held for that
    // type, is refused: null, a log line, and the object is destroyed
    // through the type (never silently dropped while the old one stays).
    Resource* AddResource(std::unique_ptr<NamedResource> object, const ResourceTypeInfo& type);
    Resource* AddResource(std::unique_ptr<Resource> resource, const ResourceTypeInfo& type);
    // Registers an object that is never found by name. An unnamed object
    // is given a generated name first.
    Resource* AddHiddenResource(std::unique_ptr<NamedResource> object, const ResourceTypeInfo& type);
    Resource* AddHiddenResource(std::unique_ptr<Resource> resource, const ResourceTypeInfo& type);
    // A name no other GenerateName call of this warehouse gave out, into a
    // buffer of kGeneratedNameSize characters.
    void GenerateName(char* buffer);

    void PushFrame(const char* name);
    // Popping an empty stack is logged and ignored.
    void PopFrame();
    // The current frame's name; "" when no frame is pushed.
    const char* GetFrame() const;

    // Destroy unreferenced resources: all types, one type, or one
    // resource. Each returns how many were destroyed.
    size_t Flush();
    size_t Flush(const ResourceTypeInfo& type);
    size_t Flush(const Resource* resource, const ResourceTypeInfo& type);

    void Dump(DumpInfo& info) const;
    // Number of resources held (named and hidden) of a type / of all.
    size_t GetCount(const ResourceTypeInfo& type) const;
    size_t GetCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Inv

namespace InvUtil {

// The warehouse's normal form of a name into dst (Inv::kMaxResourceName
// characters, always terminated; longer names are cut). lowerCase folds
// ASCII letters; forwardSlashes turns '\\' into '/' and folds runs of
// separators into one. Null src gives "".
void TranslateResourceName(char* dst, const char* src, bool lowerCase, bool forwardSlashes);

} // namespace InvUtil
