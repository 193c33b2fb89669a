#pragma once
// The effects manager: owns every running effect of the program, the loaded
// effect types and the settings every effect reads (detail level, time step,
// random generator, the folder of effect definitions).
//
// One manager, made by the device start-up step "FX" (Create) and taken down
// by its unload (Destroy); Instance is null outside that span.
//
// Objects. A running effect is an object of an effect type (a style's
// Object class), constructed in place in a fixed-size slot of the
// manager's pool (memory pool "FXObject"). Callers keep an FXHandle, never a
// pointer: every operation on a handle first checks that it is live and
// silently does nothing (or answers the default) otherwise. Objects form a
// tree: a child (a combination's member, a spray's particle) is destroyed
// before its parent, and an object that has finished stays in the table,
// undrawn and unscheduled, until its last child has gone.
//
// Frame. Update (FXManager_Update.cpp) advances the objects in steps of at
// most 0.2 s, every frame for objects in view, off screen only in batches
// of a second or more within a budget, and removes those that have finished;
// Render (FXManager_Render.cpp) culls against the view, which tells the next
// Update what is in view, and draws the visible objects type by type between
// the types' BeginRender and EndRender.
//
// Types. Types are found by name in the sorted type table or loaded from
// the definition files (FXDefinitions.h); a name no file provides becomes a
// copy of the default effect "badfx" under that name, with a warning. A
// disabled manager ("nofx") never finds a type, so it never creates an
// effect; with usage logging ("logfx") it records which effects were created
// and how long they were advanced (FXUsageRecorder.h).
//
// Main thread only; nothing is locked.
#include "Cross/FX/FXHandle.h"
#include "Cross/FX/FXProp.h"
#include "Engine/Util/Random.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Frustum;
class Texture;
class FXUsageRecorder;
class FXRingBuffer;
struct CameraDesc;
struct FXDefinitionStack;

class FXManager {
public:
    class Type;
    class Object;

    // Room for one object in a slot; every style's Object class must fit
    // (Construct checks at compile time).
    static constexpr size_t kObjectStorage = 256;

    // ---- objects ------------------------------------------------------------

    // The base of every effect object. The manager constructs objects
    // through their type's CreateObject and destroys them in place.
    class Object {
    public:
        // The creation argument (0 or 2 from callers) is the style's matter.
        Object(Type* type, FXHandle own, FXHandle parent, int creationArgument);
        virtual ~Object()
        {
            if (m_type && !m_countedByStyle) m_type->RemoveInstance();
        }
        Object(const Object&) = delete;
        Object& operator=(const Object&) = delete;

        virtual void SetTransform(const Math::Matrix43f& transform) { m_transform = transform; }
        virtual void SetVelocity(const Math::Vector3f& velocity) { m_velocity = velocity; }
        // Negative (and NaN) values become 0.
        virtual void SetScale(float scale) { m_scale = scale > 0.0f ? scale : 0.0f; }
        virtual void SetLength(float length) { m_length = length > 0.0f ? length : 0.0f; }
        virtual void SetVisible(bool visible) { m_visible = visible; }
        // Only recorded: each style decides in its Update what the requests
        // mean for it (end a loop at once, let a finite effect run out).
        virtual void Stop() { m_stop = true; }
        virtual void Kill() { m_kill = true; }
        virtual float GetGravwellStrength() const { return 0.0f; }
        // The object's end point before scaling by length; false (nothing
        // written) for styles without one.
        virtual bool GetEndPoint(Math::Vector3f& out) const
        {
            (void)out;
            return false;
        }
        // Advances by seconds; true when the object has finished.
        virtual bool Update(float seconds) = 0;
        virtual void Render(float fade) = 0;
        // r = x when x > 0.01, else 0.01; the cull radius is the larger of r
        // and the minimum cull radius.
        virtual void SetCullRadius(float radius);
        virtual void SetMinCullRadius(float radius);
        virtual void SetCollisionRadius(float radius);

        Type* GetType() const { return m_type; }
        FXHandle GetHandle() const { return m_own; }
        FXHandle GetParentHandle() const { return m_parent; }
        const Math::Matrix43f& GetTransform() const { return m_transform; }
        const Math::Vector3f& GetVelocity() const { return m_velocity; }
        float GetScale() const { return m_scale; }
        float GetLength() const { return m_length; }
        float GetCullRadius() const { return m_cullRadius; }
        float GetMinCullRadius() const { return m_minCullRadius; }
        float GetCollisionRadius() const { return m_collisionRadius; }
        bool IsVisible() const { return m_visible != 0; }
        bool IsStopped() const { return m_stop != 0; }
        bool IsKilled() const { return m_kill != 0; }

    protected:
        // For a style that counts the object on its type itself, through
        // its final type class, where the call is direct (and inline) in
        // place of the virtual one of the other constructor; the style's
        // destructor then takes the count back the same way.
        struct CountedByStyle {};
        Object(Type* type, FXHandle own, FXHandle parent, CountedByStyle)
            : m_type(type), m_own(own), m_parent(parent), m_countedByStyle(1)
        {}
        // For that style's destructor once it has taken the count back: the
        // object then has no type left to uncount, and the base destructor
        // need not read m_countedByStyle (on another cache line of the
        // object) to learn so.
        void DropCountedType() { m_type = nullptr; }

    private:
        Type* m_type; // not owned: the type outlives its objects
        FXHandle m_own;
        FXHandle m_parent;
        Math::Matrix43f m_transform;
        Math::Vector3f m_velocity{0.0f, 0.0f, 0.0f};
        float m_scale = 1.0f;
        float m_length = 1.0f;
        float m_cullRadius = 0.1f;
        float m_minCullRadius = 0.1f;
        float m_collisionRadius = 0.1f;
        uint8_t m_visible = 1;
        uint8_t m_stop = 0;
        uint8_t m_kill = 0;
        uint8_t m_countedByStyle = 0;
    };

    // What a style's CreateObject calls to build its object in the storage
    // the manager hands it.
    template <class T, class... Args>
    static Object* Construct(void* storage, Args&&... args)
    {
        static_assert(sizeof(T) <= kObjectStorage, "effect objects must fit their slot");
        static_assert(alignof(T) <= alignof(std::max_align_t), "effect objects are max-aligned at most");
        return ::new (storage) T(std::forward<Args>(args)...);
    }

    // ---- types --------------------------------------------------------------

    // One sub-effect of a type: the information of the property that names
    // it and the sub-effect type (null for an empty slot).
    struct SubEffect {
        FXPropertyInfo info;
        Type* type = nullptr;
    };
    using SubEffectList = std::vector<SubEffect>;

    // The shared, loaded description of one named effect; the effect styles
    // derive from it. Top-level types are held by the type table through
    // shared references; a sub-effect type is owned by its parent's property
    // slot. Types come from the memory pool "FXTypes".
    class Type {
    public:
        enum Style : int {
            Style_Spray = 0,
            Style_Ring = 1,
            Style_Beam = 2,
            Style_Trail = 3,
            Style_Combo = 4,
            Style_Light = 5,
            Style_Weather = 6,
            Style_Count = 7,
        };
        static constexpr size_t kMaxName = 512;      // name buffer, terminator included
        static constexpr size_t kMaxFullName = 1024; // full-name buffer, terminator included

        Type();
        virtual ~Type();
        Type(const Type&) = delete;
        Type& operator=(const Type&) = delete;

        // Stores the name lower-cased; a name longer than its buffer is cut
        // to kMaxName - 1 characters. Types are found by it without regard to
        // case.
        virtual bool SetName(const char* name);
        virtual int GetStyle() const = 0;
        // False keeps the type's objects out of the render list.
        virtual bool IsDrawn() const { return true; }
        // One object's life in seconds (the largest float when looping).
        virtual float GetLifetime() const = 0;
        // Constructs the style's object in storage (kObjectStorage bytes),
        // through FXManager::Construct.
        virtual Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int creationArgument) = 0;
        virtual void Precache(const char* context) = 0;
        virtual void ReleaseResources() = 0;
        virtual void BeginRender() = 0;
        // The four values are those the caller gave FXManager::Render.
        virtual void EndRender(const CameraDesc& camera, Texture* sceneObject, float a, float b) = 0;
        virtual void SubmitStatistics() {}
        // Appends one entry per sub-effect property.
        virtual void ListSubEffects(SubEffectList& list) = 0;
        // Appends the sub-effect types of those entries that have one, in
        // the same order, without their property information: the frame's
        // statistics walk the sub-effects and must not copy property texts.
        // The standard styles answer from their slots; the default lists
        // the entries.
        virtual void AppendSubEffectTypes(std::vector<Type*>& out);
        // Counts objects of this type and of its sub-effect types, the
        // parent's first. Inline: a style whose type class is final calls
        // it from its own AddInstance at every start.
        virtual int AddInstance()
        {
            if (m_parent) AddParentInstance();
            return ++m_instanceCount;
        }
        // Inline as AddInstance is: a style whose type class is final
        // calls it from its object's destructor at every end.
        virtual int RemoveInstance()
        {
            if (m_parent) RemoveParentInstance();
            return --m_instanceCount;
        }
        virtual int GetInstanceCount() const { return m_instanceCount; }
        // Appends the four common properties; each style appends its own
        // first and then calls this.
        virtual void BuildProperties();

        const char* GetName() const { return m_name.c_str(); }
        // The ancestors' names from the top-level type down and the own
        // name, joined with '>'; cut to kMaxFullName - 1 characters.
        std::string GetFullName() const;

        Type* GetParent() const { return m_parent; }
        void SetParent(Type* parent) { m_parent = parent; }
        // The manager the type was loaded by (sub-effects and objects reach
        // it here); null for a type made outside a manager.
        FXManager* GetManager() const { return m_manager; }
        void SetManager(FXManager* manager) { m_manager = manager; }

        int32_t GetSortOrder() const { return m_sortOrder; }
        float GetDetailFrom() const { return m_detailFrom; }
        float GetDetailTo() const { return m_detailTo; }
        bool IsHollowKinOnly() const { return m_hollowKin; }
        bool IsNoRotate() const { return m_noRotate; }
        // Whether the manager's detail level lies in the display range.
        bool IsDisplayed() const;
        // Whether the type loads its resources now: it is displayed, or its
        // manager precaches everything.
        bool WantsResources() const;
        bool IsDisplayedAt(float detailLevel) const { return m_detailFrom <= detailLevel && detailLevel <= m_detailTo; }

        // The property table (FXProp.h).
        FXProp* FindProperty(const char* name) const;
        bool GetProperty(const char* name, FXValue& out) const;
        bool SetProperty(const char* name, const FXValue& value);
        bool GetPropertyInfo(size_t index, FXPropertyInfo& out) const;
        bool GetProperties(FXPropertyList& out) const;
        size_t GetPropertyCount() const { return m_properties.size(); }

        // Every type constructed and not yet destroyed, the program over
        // (statistics word Stat_LiveTypes).
        static uint32_t LiveCount();

        static void* operator new(size_t bytes);
        static void operator delete(void* block);

    protected:
        void AddProperty(std::unique_ptr<FXProp> property) { m_properties.push_back(std::move(property)); }
        // For styles with one sub-effect (a particle type): precaches it
        // when this type is displayed or the manager precaches everything;
        // lists it as the entry of the sub-effect property of that name.
        void PrecacheSubEffect(Type* subEffect, const char* context);
        void ListSubEffect(const char* propertyName, Type* subEffect, SubEffectList& list);
        int32_t m_sortOrder = 0;

    private:
        // The parent's count, out of line: most objects' types are top-level,
        // and the count's own path stays short without the parent's.
        void AddParentInstance();
        void RemoveParentInstance();

        friend class FXManager; // the render sort's per-pass rank
        std::vector<std::unique_ptr<FXProp>> m_properties;
        float m_detailFrom = 0.0f;
        float m_detailTo = 1.0f;
        bool m_hollowKin = false;
        bool m_noRotate = false;
        Type* m_parent = nullptr;
        FXManager* m_manager = nullptr;
        std::string m_name;
        // The name with its terminator, zero-padded, as words, and the
        // masks of the bytes it fills: FXManager::IsNameOf compares a text
        // with it a word at a time. No words for a name that does not fit.
        static constexpr size_t kNameWords = 4;
        void SetNameWords();
        std::array<uint64_t, kNameWords> m_nameWords{};
        std::array<uint64_t, kNameWords> m_nameMasks{};
        size_t m_nameWordCount = 0;
        int m_instanceCount = 0;
        uint32_t m_renderPass = 0; // the render pass that last ranked the type
        uint32_t m_renderRank = 0; // its rank in that pass
    };

    // Makes a style's type, empty and unnamed; FXDefinitions::CreateType
    // names it and has it build its properties.
    using StyleFactory = std::unique_ptr<Type> (*)();

    // ---- dynamics -----------------------------------------------------------

    // A small motion model of one object; the registry keeps prototypes by
    // id and every object created with one gets its own Clone, which the
    // update loop steps before the object's own update. From the memory pool
    // "FXDynamics".
    class Dynamics {
    public:
        Dynamics() = default;
        virtual ~Dynamics() = default;
        Dynamics(const Dynamics&) = delete;
        Dynamics& operator=(const Dynamics&) = delete;

        virtual std::unique_ptr<Dynamics> Clone() const = 0;
        // The same copy built in storage (kDynamicsStorage bytes, max-aligned)
        // through FXManager::ConstructDynamics, so a particle's dynamics live
        // in its slot and take no heap block; null when the class does not
        // (the manager then keeps Clone's copy).
        virtual Dynamics* CloneInto(void* storage) const
        {
            (void)storage;
            return nullptr;
        }
        virtual void SetPosition(const Math::Vector3f& point) = 0;
        virtual void SetAnchor(const Math::Vector3f& point) { (void)point; }
        virtual void SetVelocity(const Math::Vector3f& velocity) = 0;
        virtual void SetDrag(float drag) = 0;
        virtual void SetLength(float length) { (void)length; }
        // Moves the object; true asks the manager to stop it, and kill =
        // true to kill it as well.
        virtual bool Step(Object& object, float seconds, bool& kill) = 0;

        static void* operator new(size_t bytes);
        static void operator delete(void* block);

    private:
        friend class FXManager;
        // Built by CloneInto in its slot's room (ended in place), else a
        // block of the pool: the mark the manager's holder ends it by.
        bool m_inSlot = false;
    };

    // Room for one object's dynamics in its slot; the standard dynamics
    // must fit (ConstructDynamics checks at compile time).
    static constexpr size_t kDynamicsStorage = 128;

    template <class T>
    static T* ConstructDynamics(void* storage)
    {
        static_assert(sizeof(T) <= kDynamicsStorage, "dynamics built in a slot must fit it");
        static_assert(alignof(T) <= alignof(std::max_align_t), "dynamics are max-aligned at most");
        return ::new (storage) T();
    }

    // ---- statistics -----------------------------------------------------------

    enum Statistic : size_t {
        Stat_Types = 0,
        Stat_TypesMax,
        Stat_LiveTypes,
        Stat_LiveTypesMax,
        Stat_Objects,
        Stat_ObjectsMax,
        Stat_Updated,
        Stat_UpdatedMax,
        Stat_Rendered,
        Stat_RenderedMax,
        Stat_Dead,
        Stat_DeadMax,
        Stat_Culled,
        Stat_Count
    };
    using Statistics = std::array<uint32_t, Stat_Count>;

    static constexpr size_t kMaxFolder = 260; // the folder buffer, terminator included
    static constexpr float kDefaultMaxTimeStep = 8.0f;
    static constexpr float kSplitStep = 0.2f;
    static constexpr uint32_t kRandomSeed = 4;
    static constexpr size_t kReservedObjects = 1024;
    // Slot indices fit FXHandle's index bits; creation fails beyond.
    static constexpr uint32_t kMaxSlots = FXHandle::kIndexMask + 1;
    static constexpr const char* kDefaultEffect = "badfx";
    static constexpr uint32_t kWarningCode = 0x415254; // "ART"

    // ---- life -----------------------------------------------------------------

    // Makes the global manager and registers the standard styles and
    // dynamics prototypes. False (trace line) when one exists already; that
    // one is kept.
    static bool Create(bool disabled, bool logUsage);
    // Destroys every effect, releases the effect types and deletes the
    // manager; nothing when there is none.
    static void Destroy();
    static FXManager* Instance();

    FXManager(bool disabled, bool logUsage);
    ~FXManager();
    FXManager(const FXManager&) = delete;
    FXManager& operator=(const FXManager&) = delete;

    // Destroys every object twice over, then releases the type table; the
    // manager and its settings stay.
    void Reset();
    // Destroys every live object (children before their parents).
    void DestroyAllObjects(int ignored = 0);

    // ---- creation -------------------------------------------------------------

    // A top-level object of the named type (found or loaded); the null
    // handle when there is no such type or it is not shown at the detail
    // level. Callers pass 0 or 2 as creation argument.
    FXHandle CreateFX(const char* typeName, const Dynamics* prototype = nullptr, int creationArgument = 0);
    // A child of a live parent, advanced by preAdvance seconds in its first
    // update; the null handle when the parent is not live.
    FXHandle CreateChild(Type* type, const Dynamics* prototype, FXHandle parent, float preAdvance);

    // ---- operations on a handle ---------------------------------------------

    bool IsLive(FXHandle handle) const { return SlotOf(handle) != nullptr; }
    bool IsDead(FXHandle handle) const { return !IsLive(handle); }
    // Inline: effects are placed as they start and moved with what carries
    // them every frame. A slot whose object is still being constructed (a
    // combination making its members) is live for making children but has
    // nothing to move yet.
    void SetTransform(FXHandle handle, const Math::Matrix43f& transform)
    {
        Slot* slot = SlotOf(handle);
        if (!slot || !slot->object) return;
        slot->object->SetTransform(transform);
        EntryOf(*slot).centre = transform.Row(3);
    }
    bool GetTransform(FXHandle handle, Math::Matrix43f& out) const;
    void SetVelocity(FXHandle handle, const Math::Vector3f& velocity);
    void SetScale(FXHandle handle, float scale);
    float GetScale(FXHandle handle) const;
    void SetLength(FXHandle handle, float length);
    float GetLength(FXHandle handle) const;
    void SetMinCullRadius(FXHandle handle, float radius);
    float GetCullRadius(FXHandle handle) const;
    float GetCollisionRadius(FXHandle handle) const;
    float GetGravwellStrength(FXHandle handle) const;
    // The end point times the object's length; false when there is none.
    bool GetEndPoint(FXHandle handle, Math::Vector3f& out) const;
    FXHandle GetParent(FXHandle handle) const;
    Object* GetObject(FXHandle handle) const;
    // Empties out, then appends the children in creation order.
    void GetChildren(FXHandle handle, std::vector<FXHandle>& out) const;
    void GetChildren(const Object& object, std::vector<FXHandle>& out) const;
    // Recursive: an object whose visibility already equals the value is
    // left alone, and so are its children.
    void SetVisible(FXHandle handle, bool visible);
    // Recursive; the object and each descendant get their next update
    // whatever their time budget.
    void Stop(FXHandle handle);
    void Kill(FXHandle handle);
    // Ends a live object and, children first, every descendant at once;
    // nothing for a stale handle. From an effect's update the objects end
    // at once and their table entries after the step's last update.
    void DestroyFX(FXHandle handle) { DestroyObject(handle); }
    // Shown when its type's range holds the detail level and its parent
    // (if any) is shown; an object whose parent is gone is not.
    bool IsShownAtDetail(FXHandle handle) const;

    // ---- types (FXManager_Types.cpp, FXDefinitions.cpp) ------------------------

    // The table's type of that name, else loaded and entered; null for an
    // empty name, a disabled manager, or when neither the type nor the
    // default effect can be had.
    //
    // Inline: effects are started by name every few frames, and callers that
    // keep their names (event parameters) pass the same text each time: the
    // text's address finds the type, its characters confirm it. Most callers
    // name their effects in lower case already, so the plain comparison
    // comes first; the rest is FindOrLoadTypeFurther.
    Type* FindOrLoadType(const char* name, const char* context = nullptr)
    {
        if (!name || !*name || m_disabled) return nullptr;
        TypeCacheEntry& known = m_typeCache[PlaceOf(name)];
        if (known.text == name && known.type && IsNameOf(name, *known.type)) return known.type;
        return FindOrLoadTypeFurther(name, context, known);
    }
    // Whether the text is the type's name. Compared here, not by a call of
    // the library: a start by name confirms the type it remembered with it.
    // A name that fits the type's name words is compared a word at a time
    // when those words of the text lie within the page of its first
    // character, else a character at a time, four to a round. The words
    // may reach past the end of a shorter text, never past that page (no
    // page is smaller than kPageBytes), and what lies there cannot change
    // the answer: a shorter text differs from the name at its terminator,
    // and the masks drop every byte past the name's. Hence the reads are
    // not instrumented.
    static constexpr uintptr_t kPageBytes = 4096;
    __attribute__((no_sanitize("address", "thread"))) static bool IsNameOf(const char* text, const Type& type)
    {
        const size_t words = type.m_nameWordCount;
        if (words != 0 && reinterpret_cast<uintptr_t>(text) % kPageBytes + words * 8 <= kPageBytes) {
            // Plain loads, here in this function (a call or a helper would
            // be instrumented): a word at any address, of any type's bytes.
            using Word [[gnu::may_alias, gnu::aligned(1)]] = uint64_t;
            const Word* const at = reinterpret_cast<const Word*>(text);
            // Spelled out: most names take one or two words.
            uint64_t differs = (at[0] ^ type.m_nameWords[0]) & type.m_nameMasks[0];
            if (words > 1) differs |= (at[1] ^ type.m_nameWords[1]) & type.m_nameMasks[1];
            if (words > 2) differs |= (at[2] ^ type.m_nameWords[2]) & type.m_nameMasks[2];
            if (words > 3) differs |= (at[3] ^ type.m_nameWords[3]) & type.m_nameMasks[3];
            return differs == 0;
        }
        // The text is read at i only once its first i characters have
        // matched the name's, none of which ends a text, so it reaches i.
        const char* const name = type.m_name.data();
        const size_t length = type.m_name.size();
        size_t i = 0;
        for (; i + 4 <= length; i += 4) {
            if (text[i] != name[i] || text[i + 1] != name[i + 1] || text[i + 2] != name[i + 2] ||
                text[i + 3] != name[i + 3])
                return false;
        }
        for (; i < length; ++i)
            if (text[i] != name[i]) return false;
        return text[length] == '\0';
    }
    // Loads the type under parent from the definition files, falling back
    // to the default effect (renamed, with a warning) when allowed.
    std::unique_ptr<Type> FindType(const char* name, Type* parent, const char* context, bool defaultAllowed);
    // The type built anew from the definition files; null when none has it.
    // A definition file that does not read (missing, not Lua, no entry) is
    // remembered and not read again until the type table is released
    // (Reset), nor is the missing default effect reported again: an effect
    // started every few frames would otherwise read a broken file and log
    // its failure each time.
    std::unique_ptr<Type> LoadType(const char* name, Type* parent);
    void PrecacheType(const char* name, const char* context);
    // ReleaseResources on every table type, then flushes the warehouse.
    void ReleaseTypeResources();
    // Enters the type under its name unless a type of that name is in the
    // table already; then the table is left as it is and the given type is
    // not taken over.
    void AddType(std::shared_ptr<Type> type);
    // Writes the type and its sub-effects to the definition file of its
    // name / of fileName. False for no type, for a name that is not a plain
    // file name (separators, "..", a drive), or when writing fails.
    bool SaveType(Type* type);
    bool SaveTypeAs(Type* type, const char* fileName);

    // The style classes by style number (Type::Style); the definition
    // reader creates types through them. Create registers the styles the
    // program has.
    void RegisterStyle(int style, StyleFactory factory);
    StyleFactory GetStyleFactory(int style) const;

    // ---- dynamics, frame (FXManager_Update.cpp, FXManager_Render.cpp) ----------

    void RegisterDynamics(std::shared_ptr<Dynamics> prototype, int32_t id);
    Dynamics* GetDynamics(int32_t id) const;

    // Advances every effect by seconds. A negative or non-finite time is
    // refused with a trace and nothing advances.
    void Update(float seconds);
    // Draws the visible effects for one view; camera, scene object, a and b
    // go unchanged to every type's EndRender. factionViewer: the viewer
    // belongs to the faction of "Hollow_Kin" effects.
    void Render(const Frustum& frustum, const CameraDesc& camera, Texture* sceneObject, float a, float b,
                bool factionViewer);
    // Has every type with objects (sub-effect types included) submit what
    // it counted for its stat channel since the last call; the world view
    // calls it once a frame after Render.
    void SubmitStatistics();

    // ---- settings -------------------------------------------------------------

    bool IsDisabled() const { return m_disabled; }
    bool IsLoggingUsage() const { return m_usage != nullptr; }
    FXUsageRecorder* GetUsageRecorder() const { return m_usage.get(); }

    // Effects whose types' display range excludes the level are not
    // created. Stored clamped to [0, 1] (NaN as 0); 1.0 at creation.
    void SetDetailLevel(float level);
    float GetDetailLevel() const { return m_detailLevel; }

    // While set, every type loads its resources whatever the detail level,
    // and effects not shown at the level are removed rather than skipped.
    void SetPrecacheAll(bool precacheAll) { m_precacheAll = precacheAll; }
    bool GetPrecacheAll() const { return m_precacheAll; }

    // The longest step one update gives an effect, in seconds. A value that
    // is not a positive number is ignored: the step stays as it was.
    void SetMaxTimeStep(float seconds)
    {
        if (seconds > 0.0f) m_maxTimeStep = seconds;
    }
    float GetMaxTimeStep() const { return m_maxTimeStep; }

    // The generator the effect styles draw from (seed 4 at creation).
    Random& GetRandom() { return m_random; }

    // The quad buffer every ring type of this manager draws through
    // (FXRing.h), made on first use.
    FXRingBuffer& GetRingBuffer();

    // Where effect definitions are read from ("DATA:ART/FX/" by default);
    // a longer folder than the buffer holds is cut.
    const char* GetFXFolder() const { return m_folder.c_str(); }
    void SetFXFolder(const char* folder);
    static const char* GetFXExtension() { return ".lua"; }

    // Refreshes the type words (0 to 3), then copies the block.
    void GetStatistics(Statistics& out);
    void ResetStatistics();
    // The usage file (FXUsageRecorder::Dump) when usage is logged.
    void DumpStatistics();

    // Live objects, in table order (tests and tools).
    size_t GetObjectCount() const { return m_entries.size(); }
    FXHandle GetObjectHandle(size_t tableIndex) const { return m_entries[tableIndex].handle; }

private:
    // Entry flags.
    enum : uint8_t {
        Flag_Finished = 1 << 0,
        Flag_UpdateNow = 1 << 1,
        Flag_Visible = 1 << 2,
        Flag_InView = 1 << 3,
        Flag_Drawn = 1 << 4,
        Flag_NotDrawn = 1 << 5,
        // Ended while the manager updated: the entry keeps its place, with
        // no object, until the step's passes are done.
        Flag_Gone = 1 << 6,
    };
    static constexpr uint16_t kMagicLive = 222;
    static constexpr uint16_t kMagicFree = 220;
    static_assert(kMagicLive == FXHandle::kTag, "a live slot's mark is its handles' tag word");
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    static constexpr size_t kCacheLine = 64;

    // One pooled slot, on cache lines of its own: its header fills the
    // first, so an object takes the fewest lines its size allows (a ring
    // three). The children are linked through the slots (first, last, and
    // each child's siblings), in creation order.
    struct alignas(kCacheLine) Slot {
        // The magic word (live or free) in the low half, the serial in the
        // high half: while live, the tag word of the slot's handles (their
        // tag is the live magic), so that a handle is checked against its
        // slot in one comparison.
        uint32_t mark = kMagicFree;
        uint16_t Serial() const { return static_cast<uint16_t>(mark >> 16); }
        uint32_t index = kNone; // the entry while live
        // The manager's count of objects made when this one was: a type
        // draws its oldest objects first. A count, not the clock: a clock
        // read is a good part of a start, and a time in float seconds
        // coarsens as the process ages until objects of one frame tie.
        uint64_t created = 0;
        uint32_t parent = kNone;
        uint32_t firstChild = kNone;
        uint32_t lastChild = kNone;
        uint32_t prevSibling = kNone;
        uint32_t nextSibling = kNone;
        Object* object = nullptr; // constructed in storage
        // The object's type, beside its pointer: the render sort reads it
        // for every drawn object and need not reach into the object.
        Type* type = nullptr;
        // Room for the dynamics of the slot's objects (kDynamicsStorage
        // bytes), made with the slot and kept with it; apart from the slot
        // so that slots stay small for the passes that walk them.
        void* dynamicsStorage = nullptr;
        alignas(kCacheLine) unsigned char storage[kObjectStorage];
    };
    // Ends an entry's dynamics: in place when built in the slot, else
    // through its pool. Empty, so that the holder is one pointer wide.
    struct DynamicsEnd {
        void operator()(Dynamics* dynamics) const
        {
            if (dynamics->m_inSlot)
                dynamics->~Dynamics();
            else
                delete dynamics;
        }
    };
    // The table of live objects, in the order the passes walk them. The
    // object's pointer is kept here as well as in its slot: the update pass
    // reaches each object through its entry and never reads the slot.
    struct Entry {
        FXHandle handle;
        Object* object = nullptr; // null while its constructor runs
        std::unique_ptr<Dynamics, DynamicsEnd> dynamics;
        float time = 0.0f;
        Math::Vector3f centre{0.0f, 0.0f, 0.0f};
        float radius = 0.0f;
        uint8_t flags = 0;
    };
    // An object due in this step's update pass: its entry's place (places
    // hold still while the manager updates) and the time it is given.
    struct UpdateRecord {
        uint32_t entry;
        float seconds;
    };
    struct RenderRecord {
        FXHandle handle;
        Type* type;
        float fade;
        uint32_t arrival = 0; // the sort's last tie-break: the order the cull found them in
        uint64_t sortKey = 0; // type rank, then creation count, as one unsigned number
    };

    Slot* SlotOf(FXHandle handle) const
    {
        if (handle.Stamp() != m_stamp || handle.Tag() != FXHandle::kTag) return nullptr;
        const uint32_t index = handle.Index();
        if (index >= m_slots.size()) return nullptr;
        Slot* slot = m_slots[index];
        if (slot->mark != handle.tagSerial) return nullptr;
        return slot;
    }
    Entry& EntryOf(const Slot& slot) { return m_entries[slot.index]; }
    Object* ObjectOf(FXHandle handle) const
    {
        const Slot* slot = SlotOf(handle);
        return slot ? slot->object : nullptr;
    }

    FXHandle CreateObject(Type* type, const Dynamics* prototype, FXHandle parent, int creationArgument,
                          float preAdvance);
    // The type and its sub-effects, names relative to root, to fileName.
    bool SaveTypeAs(Type* type, const char* fileName, const Type* root);
    void DestroyObject(FXHandle handle);
    uint32_t TakeSlot();
    uint32_t MakeSlot(); // a slot never used before; kNone when the handles run out
    bool IsShownAtDetail(const Slot& slot) const;
    template <class Request>
    void RequestInTree(FXHandle handle, Request request);
    Type* FindInTable(const char* lowerName);
    struct TypeCacheEntry;
    Type* FindOrLoadTypeFurther(const char* name, const char* context, TypeCacheEntry& known);
    void SortTable();
    void ReleaseTypes();

    void UpdateStep(float seconds);
    // Room for the records so far and this many more; the first record.
    UpdateRecord* UpdateRoom(size_t more);
    void SchedulingPass(float seconds, size_t count);
    void UpdatePass();
    void RemoveGoneEntries();
    void KillPass();
    void CullPass(const Frustum& frustum);
    void SortRenderList();
    void DrawPass(const CameraDesc& camera, Texture* sceneObject, float a, float b, bool factionViewer);

    bool m_disabled;
    uint32_t m_stamp; // this manager's mark in its handles
    float m_detailLevel = 1.0f;
    bool m_precacheAll = false;
    float m_maxTimeStep = kDefaultMaxTimeStep;
    Random m_random{kRandomSeed};
    std::string m_folder = "DATA:ART/FX/";
    Statistics m_stats{};

    // Sorted by name once m_typesNeedSort is clear.
    std::vector<std::shared_ptr<Type>> m_types;
    bool m_typesNeedSort = false;
    // The types FindOrLoadType found last: effects are started by name
    // every few frames, and a probe or two (the name then compared in full
    // with the type's) stand in for the table's binary search. The first
    // half is placed by the address of the name's text, the second by the
    // hash of its lower-cased form. Only table types are held; emptied
    // whenever the table drops types.
    struct TypeCacheEntry {
        const char* text = nullptr; // the caller's text, for its address only
        uint32_t hash = 0;
        Type* type = nullptr;
    };
    static constexpr size_t kTypeCacheSize = 256;
    static size_t PlaceOf(const char* text)
    {
        const auto address = reinterpret_cast<uintptr_t>(text);
        return static_cast<size_t>((address ^ (address >> 7)) % (kTypeCacheSize / 2));
    }
    std::array<TypeCacheEntry, kTypeCacheSize> m_typeCache{};
    std::array<StyleFactory, Type::Style_Count> m_styles{};
    std::map<int32_t, std::shared_ptr<Dynamics>> m_dynamics;

    // Slots are made kSlotsPerChunk at a time, side by side in one block of
    // the "FXObject" pool (from its first cache line), their dynamics' room likewise in one block of the
    // "FXDynamics" pool: the passes walk slots in table order, and slots
    // that lie together stay in the caches together. Returned at
    // destruction.
    static constexpr size_t kSlotsPerChunk = 64;
    std::vector<Slot*> m_slots;
    std::vector<void*> m_slotChunks;
    std::vector<void*> m_dynamicsChunks;
    // Released slots, the last released on top: the next start takes it.
    // Apart from the slots, so that a start learns its slot without waiting
    // for the line of the one it takes (and the next start for that).
    std::vector<uint32_t> m_freeSlots;
    uint32_t m_slotsInUse = 0;
    uint64_t m_objectsMade = 0; // the slots' creation counts
    // While set, an ended object's entry stays where it is (Flag_Gone) and
    // RemoveGoneEntries takes it out afterwards: the update records hold
    // places, not handles.
    bool m_updating = false;
    uint32_t m_goneEntries = 0;
    std::vector<Entry> m_entries;

    // The step's update records are the first m_updateCount.
    std::vector<UpdateRecord> m_updateList;
    size_t m_updateCount = 0;
    std::vector<FXHandle> m_killList;
    std::vector<RenderRecord> m_renderList;
    std::vector<RenderRecord> m_sortScratch[3];
    std::vector<Type*> m_statisticsPending; // SubmitStatistics' scratch, kept between frames
    std::vector<Type*> m_statisticsSubEffects;
    uint32_t m_renderPass = 0;

    std::unique_ptr<FXDefinitionStack> m_definitions;
    std::set<std::string> m_unreadableFiles; // lower-cased paths that failed to read
    bool m_missingDefaultReported = false;
    std::unique_ptr<FXUsageRecorder> m_usage;
    std::unique_ptr<FXRingBuffer> m_ringBuffer;
};

// Inline: every effect start runs it, inside its style's constructor.
inline FXManager::Object::Object(Type* type, FXHandle own, FXHandle parent, int creationArgument)
    : m_type(type), m_own(own), m_parent(parent)
{
    (void)creationArgument;
    if (m_type) m_type->AddInstance();
}

// The name of a sub-effect of its owner type: setting it loads the type
// under the owner (FXManager::FindType, default allowed) into the owner's
// slot, deleting the type the slot held; Get answers the slot's type's name
// ("" when empty). Refuses anything but a text, and refuses while the owner
// has no manager.
class FXPropSubFX final : public FXProp {
public:
    FXPropSubFX(const char* name, const char* help, FXManager::Type* owner, std::unique_ptr<FXManager::Type>* slot)
        : FXProp(name, help), m_owner(owner), m_slot(slot)
    {}
    FXValue& Get(FXValue& out) const override;
    bool Set(const FXValue& value) override;

private:
    FXManager::Type* m_owner;                 // owns us and the slot
    std::unique_ptr<FXManager::Type>* m_slot; // a field of the owner
};

// The fraction of a velocity that survives a step of seconds when retention
// is what survives 0.1 s or more: 1 - (1 - retention) * min(seconds / 0.1, 1),
// never below 0. The particle dynamics damp with it.
float FXDragFactor(float retention, float seconds);
