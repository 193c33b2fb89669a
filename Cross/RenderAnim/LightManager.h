#pragma once
// The dynamic light manager: every dynamic light of the scene and every light
// receiver (a drawn object, described by a bounding sphere, that is lit by at
// most a fixed number of lights). One global manager, created by the
// application's start-up step "Light Manager" and deleted at shutdown.
//
// Once a frame, Update ages the lights, ends the ones whose lifetime is up,
// tests the rest against the camera's view volume and picks for every active
// receiver the lights that reach it, best first. When a receiver is drawn,
// ApplyReceiverLights loads its lights into the device's light slots.
//
// Lights and receivers are named by ids from two running counters that start
// at 0 and never hand out an id twice; kInvalidId means none. Operations on an
// id that names nothing are ignored (getters give a default value).
//
// The light order ranks every live light: highest priority first, equal
// priorities by id (lower first, ids compared as signed numbers). It is kept
// sorted as lights are added or re-prioritised, not every frame. Lookups hash
// the id itself (bucket = id modulo a prime bucket count); "table order" below
// is bucket order, then the order within a bucket (older first).
//
// Ageing: Update adds the elapsed time to a light's age before its expiry test
// and, when the light lives on, once more after it, so a live light ages at
// twice the frame time. Effect and scene lifetimes are authored against that
// pace (a light with lifetime 1.0 shows for about half a second), so it stays.
//
// Every container and record allocates from the memory pool
// "LightManagerMem". Main thread only.
#include "Cross/Vantix/Common/vxRecords.h"
#include "math/Vector3f.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

class Frustum;

// Blocks of the pool "LightManagerMem" (created on first use, released at
// program exit). Never null: failure throws std::bad_alloc.
void* LightManagerAlloc(std::size_t bytes);
void LightManagerFree(void* block) noexcept;

template <class T>
struct LightManagerAllocator {
    using value_type = T;

    LightManagerAllocator() noexcept = default;
    template <class U>
    LightManagerAllocator(const LightManagerAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(LightManagerAlloc(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t) noexcept { LightManagerFree(block); }

    template <class U>
    bool operator==(const LightManagerAllocator<U>&) const noexcept
    {
        return true;
    }
};

class LightManager {
public:
    static constexpr uint32_t kInvalidId = 0xFFFFFFFFu;
    // The device's light slots (0 to 7): no receiver can take more lights.
    static constexpr int32_t kDeviceLightSlots = 8;

    template <class T>
    using PoolVector = std::vector<T, LightManagerAllocator<T>>;
    using PoolString = std::basic_string<char, std::char_traits<char>, LightManagerAllocator<char>>;

    struct LightRecord {
        vx::LightDesc desc;
        PoolString name;
        float priority = 1.0f;
        float luminance = 0.0f; // 0.299 R + 0.587 G + 0.114 B of the diffuse colour
        float age = 0.0f;       // seconds
        float lifetime = 0.0f;  // 0 unlimited; -1 ends the light at the next update
        bool keyLight = false;  // the light shadows are cast from
        bool tagged = false;
        bool enabled = true; // a disabled light reaches no receiver
        bool visible = false;
    };

    struct LightReceiverRecord {
        Math::Vector3f position; // centre of the receiver's sphere
        float radius = 0.0f;
        PoolString name;
        uint32_t lightCount = 0;
        PoolVector<uint32_t> lights; // maximum-per-receiver entries; the first lightCount in light order
        bool active = false;
    };

    // The results of the last update ("lm_lcount", "lm_rcount", "lm_lvis",
    // "lm_rvis", "lm_avg" on the stat graph).
    struct Counters {
        int32_t lightCount = 0;          // lights alive after the update
        int32_t receiverCount = 0;       // receivers when the update began
        int32_t visibleLightCount = 0;   // lights that passed the view test
        int32_t activeReceiverCount = 0; // active receivers
        float averageLights = 0.0f;      // active receivers' light counts / receiverCount; 0 without receivers
    };

    // Builds the global manager with that many lights per receiver (clamped
    // to 0..kDeviceLightSlots) and makes it the instance; replaces a manager
    // that exists.
    static void Create(int32_t maxLightsPerReceiver);
    // Deletes the global manager; Instance is null afterwards.
    static void Destroy();
    static LightManager* Instance();

    // Use Create for the global manager; a local one serves tests and tools.
    explicit LightManager(int32_t maxLightsPerReceiver);
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // --- Lights ------------------------------------------------------------
    // Priority 1.0, age and lifetime 0, enabled, not key, not tagged, not
    // visible; it goes after every light of equal priority.
    uint32_t AddLight(const vx::LightDesc& desc, const char* name);
    // Sets the lifetime to -1: the light keeps working until the next update
    // deletes it. False when the id names no light or one already removed.
    bool RemoveLight(uint32_t id);
    // First light in table order whose name matches, ignoring case.
    uint32_t FindLight(const char* name) const;

    // Replaces the whole desc; the name, priority, flags, age and lifetime stay.
    void SetLightDesc(uint32_t id, const vx::LightDesc& desc);
    vx::LightDesc GetLightDesc(uint32_t id) const;
    void SetLightPosition(uint32_t id, const Math::Vector3f& position);
    Math::Vector3f GetLightPosition(uint32_t id) const;
    void SetLightDirection(uint32_t id, const Math::Vector3f& direction);
    Math::Vector3f GetLightDirection(uint32_t id) const;
    void SetLightRange(uint32_t id, float range);
    float GetLightRange(uint32_t id) const;
    // Attenuation 0 and 2 become 0, attenuation 1 the value, at least 0.05.
    void SetLightAttenuation(uint32_t id, float attenuation);
    float GetLightAttenuation(uint32_t id) const;
    // The diffuse colour (4 floats, RGBA).
    void SetLightColour(uint32_t id, const float* rgba);
    void GetLightColour(uint32_t id, float* rgba) const;
    float GetLightLuminance(uint32_t id) const;
    void SetLightSpecular(uint32_t id, const float* rgba);
    void GetLightSpecular(uint32_t id, float* rgba) const;
    // Re-sorts the light order when the value changes. A NaN has no rank and
    // is ignored.
    void SetLightPriority(uint32_t id, float priority);
    float GetLightPriority(uint32_t id) const;
    void SetLightLifetime(uint32_t id, float seconds);
    float GetLightLifetime(uint32_t id) const;
    void SetLightAge(uint32_t id, float seconds);
    float GetLightAge(uint32_t id) const;
    void SetKeyLight(uint32_t id, bool keyLight);
    bool IsKeyLight(uint32_t id) const;
    // The receiver's first current light with the key flag, else the first
    // key light in table order (in view or not, enabled or not), else
    // kInvalidId; kInvalidId for the invalid receiver.
    uint32_t GetKeyLight(uint32_t receiver) const;
    // A disabled light is still aged, counted and view-tested.
    void SetLightEnabled(uint32_t id, bool enabled);
    bool IsLightEnabled(uint32_t id) const;
    bool IsLightVisible(uint32_t id) const;
    // On appends the id to the tagged lights unless it is there; off removes it.
    void TagLight(uint32_t id, bool tag);
    bool IsLightTagged(uint32_t id) const;
    std::span<const uint32_t> GetTaggedLights() const { return m_taggedLights; }

    // --- Receivers ---------------------------------------------------------
    // Inactive, with no lights.
    uint32_t AddReceiver(const Math::Vector3f& position, float radius, const char* name);
    // Removes the receiver at once. False when the id names none.
    bool RemoveReceiver(uint32_t id);
    uint32_t FindReceiver(const char* name) const;
    void SetReceiverPosition(uint32_t id, const Math::Vector3f& position);
    Math::Vector3f GetReceiverPosition(uint32_t id) const;
    void SetReceiverRadius(uint32_t id, float radius);
    float GetReceiverRadius(uint32_t id) const;
    // Only active receivers get lights.
    void SetReceiverActive(uint32_t id, bool active);
    // The receiver's lights chosen by the last update, best first.
    std::span<const uint32_t> GetReceiverLights(uint32_t id) const;

    // Resizes every receiver's light list; lists longer than the new maximum
    // are cut, the next update rebuilds them. Clamped to 0..kDeviceLightSlots:
    // the device has no slot for a ninth light.
    void SetMaxLightsPerReceiver(int32_t count);
    int32_t GetMaxLightsPerReceiver() const { return static_cast<int32_t>(m_maxLightsPerReceiver); }

    // --- Frame -------------------------------------------------------------
    // Ages, expires and view-tests the lights, then fills every active
    // receiver's list from the visible lights in light order: a light is taken
    // when it is enabled and directional, or when (range + radius)^2 is
    // strictly greater than the squared distance of the centres. Lights that
    // ended are deleted at the end, after every list was rebuilt without them.
    LightManager& Update(float elapsed, const Frustum& viewVolume);
    const Counters& GetCounters() const { return m_counters; }

    // Loads the receiver's lights into device slots 0, 1, ... (transformed by
    // the current model-view matrix, so the caller makes the world-to-view
    // transform current first) and sets the light mask to exactly those
    // slots: a receiver without lights switches every device light off.
    void ApplyReceiverLights(uint32_t receiver) const;

    // Lights and receivers in the tables (ended lights stay until the update
    // that deletes them).
    size_t GetLightCount() const { return m_lights.Size(); }
    size_t GetReceiverCount() const { return m_receivers.Size(); }

private:
    // A hash table keyed by the id itself, with a prime bucket count and
    // chains that keep insertion order. Records never move once stored.
    template <class Record>
    class IdTable {
    public:
        explicit IdTable(size_t buckets);
        ~IdTable();
        IdTable(const IdTable&) = delete;
        IdTable& operator=(const IdTable&) = delete;

        Record* Find(uint32_t id) const;
        Record& Insert(uint32_t id, Record&& record);
        bool Erase(uint32_t id);
        // Room for `count` records without a longer average chain than one.
        void Reserve(size_t count);
        size_t Size() const { return m_size; }
        template <class Visit>
        void ForEach(Visit&& visit) const; // visit(id, record&) in table order

    private:
        struct Node {
            uint32_t id;
            Record record;
            Node* next;
        };
        void Rehash(size_t buckets);

        PoolVector<Node*> m_buckets;
        size_t m_size = 0;
    };

    struct OrderEntry {
        float priority;
        uint32_t id;
    };
    static bool ComesBefore(const OrderEntry& a, const OrderEntry& b);

    // One visible light as the receiver search needs it, in light order.
    struct ReachEntry {
        Math::Vector3f position;
        float range;
        uint32_t id;
        bool directional;
        bool enabled;
    };

    LightRecord* FindLightRecord(uint32_t id) const { return m_lights.Find(id); }
    LightReceiverRecord* FindReceiverRecord(uint32_t id) const { return m_receivers.Find(id); }
    void SelectLights(LightReceiverRecord& receiver) const;

    Counters m_counters;
    PoolVector<uint32_t> m_taggedLights;
    uint32_t m_maxLightsPerReceiver = 0;
    IdTable<LightRecord> m_lights;
    PoolVector<OrderEntry> m_lightOrder;
    int32_t m_nextLightId = 0;
    IdTable<LightReceiverRecord> m_receivers;
    uint32_t m_nextReceiverId = 0;

    // Rebuilt by every update.
    PoolVector<uint32_t> m_expiredLights;
    PoolVector<size_t> m_expiredOrderSlots; // their places in the light order
    PoolVector<uint32_t> m_visibleLights;
    PoolVector<ReachEntry> m_reach; // the visible lights, beside their ids
    PoolVector<uint32_t> m_activeReceivers;
    PoolVector<LightReceiverRecord*> m_activeRecords;
};

// The frame's view volume for the lights' visibility test (five planes):
// the simulation visuals publish it once a frame, before any pass of that
// frame tests a light. Every plane (0, 1, 0, 0) until the first frame.
void SetLightCullFrustum(const Frustum& frustum);
const Frustum& GetLightCullFrustum();
