/*
 * Keeps lights and receivers in hash tables by id and decides which lights shine on which
 * receiver. Lights also stand in a list sorted by priority. Update walks that list, ages and culls
 * the lights, copies the visible ones into a compact reach list, and SelectLights fills each
 * active receiver from it. ApplyReceiverLights later hands the chosen lights to the device, so
 * Update must run before a change in the scene alters the choice. Removing a light only marks it;
 * the next Update deletes it. The light cull frustum at the end is separate state that Update does
 * not read.
 */
#include "Cross/RenderAnim/LightManager.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Win/AsciiText.h"
#include "math/Frustum.h"
#include "math/MathPrim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A starting size, raised to the next prime by IdTable: 2048 becomes 2053.
constexpr size_t kTableBuckets = 2048;
constexpr size_t kOrderReserve = 2048;
constexpr size_t kPerFrameReserve = 1024;
constexpr size_t kShortListReserve = 32;

MemoryPool* LightPool()
{
    static MemoryPool* const s_pool = MemoryPoolObj("LightManagerMem", 1, 32768, false);
    return s_pool;
}

// The pool is looked up before the holder exists, so the pool registry is
// torn down after the holder at exit and a manager left alive still frees
// its blocks into a live pool.
std::unique_ptr<LightManager>& GlobalManager()
{
    static MemoryPool* const s_pool = LightPool();
    static std::unique_ptr<LightManager> s_manager;
    (void)s_pool;
    return s_manager;
}

// Trial division up to the square root is enough, since a larger divisor would have a smaller
// partner.
bool IsPrime(size_t n)
{
    if (n < 2) return false;
    for (size_t d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

// Gives 2 for 0 and 1, so a table has at least two buckets and the id % size step never divides by
// zero.
size_t NextPrime(size_t n)
{
    while (!IsPrime(n)) ++n;
    return n;
}

// A negative count becomes 0, which leaves every receiver unlit; a count above the device's slots
// becomes the slot count.
uint32_t ClampLightsPerReceiver(int32_t count)
{
    return static_cast<uint32_t>(std::clamp<int32_t>(count, 0, LightManager::kDeviceLightSlots));
}

// The weights add up to 1, so white gives 1.0 and pure green 0.587. Alpha is ignored.
float Luminance(const float* rgba)
{
    return 0.299f * rgba[0] + 0.587f * rgba[1] + 0.114f * rgba[2];
}

bool NameMatches(const LightManager::PoolString& name, const char* wanted)
{
    return Win::EqualsNoCase(std::string_view(name.data(), name.size()), wanted ? wanted : "");
}

} // namespace

void* LightManagerAlloc(std::size_t bytes)
{
    return MemPoolAlloc(LightPool(), bytes);
}

// Must release into the same pool LightManagerAlloc takes from, so both go through LightPool.
void LightManagerFree(void* block) noexcept
{
    MemPoolFree(LightPool(), block);
}

// --- IdTable ---------------------------------------------------------------

template <class Record>
LightManager::IdTable<Record>::IdTable(size_t buckets) : m_buckets(NextPrime(buckets), nullptr)
{}

template <class Record>
LightManager::IdTable<Record>::~IdTable()
{
    LightManagerAllocator<Node> alloc;
    for (Node*& head : m_buckets) {
        while (Node* node = head) {
            // The bucket moves on before the node is destroyed, because next lives inside the
            // node.
            head = node->next;
            std::destroy_at(node);
            alloc.deallocate(node, 1);
        }
    }
}

// The pointer stays valid until that id is erased or the table is destroyed: growing the table
// relinks nodes but does not move records.
template <class Record>
Record* LightManager::IdTable<Record>::Find(uint32_t id) const
{
    for (Node* node = m_buckets[id % m_buckets.size()]; node; node = node->next)
        if (node->id == id) return &node->record;
    return nullptr;
}

// Appends at the end of the bucket's chain and does not look for the id first. Ids must be new; a
// duplicate would stay hidden behind the older record in Find.
template <class Record>
Record& LightManager::IdTable<Record>::Insert(uint32_t id, Record&& record)
{
    // Has to come before the bucket is chosen: a rehash replaces m_buckets, and a link taken
    // earlier would point into the old array.
    Reserve(m_size + 1);
    LightManagerAllocator<Node> alloc;
    Node* node = alloc.allocate(1);
    std::construct_at(node, Node{id, std::move(record), nullptr});
    Node** link = &m_buckets[id % m_buckets.size()];
    while (*link) link = &(*link)->next;
    *link = node;
    ++m_size;
    return node->record;
}

template <class Record>
bool LightManager::IdTable<Record>::Erase(uint32_t id)
{
    // Walking the links rather than the nodes lets the first node of a bucket be unhooked the same
    // way as a later one.
    for (Node** link = &m_buckets[id % m_buckets.size()]; *link; link = &(*link)->next) {
        Node* node = *link;
        if (node->id != id) continue;
        *link = node->next;
        std::destroy_at(node);
        LightManagerAllocator<Node>().deallocate(node, 1);
        --m_size;
        return true;
    }
    return false;
}

template <class Record>
void LightManager::IdTable<Record>::Reserve(size_t count)
{
    // Grows when there would be more records than buckets, at least doubling each time. With 2053
    // buckets, record 2054 leads to NextPrime(4106) = 4111.
    if (count > m_buckets.size()) Rehash(NextPrime(std::max(count, m_buckets.size() * 2)));
}

// Relinks the existing nodes into a new bucket array without allocating or copying records.
template <class Record>
void LightManager::IdTable<Record>::Rehash(size_t buckets)
{
    PoolVector<Node*> old(buckets, nullptr);
    old.swap(m_buckets);
    // One pointer per bucket to the place where its next node goes, so each append is direct and
    // nodes that meet in a bucket keep the order in which they were visited.
    PoolVector<Node**> tails(m_buckets.size(), nullptr);
    for (size_t b = 0; b < m_buckets.size(); ++b) tails[b] = &m_buckets[b];
    for (Node* head : old) {
        while (Node* node = head) {
            head = node->next;
            // Cleared because the old link could still lead to nodes that now belong to another
            // bucket.
            node->next = nullptr;
            Node**& tail = tails[node->id % m_buckets.size()];
            *tail = node;
            tail = &node->next;
        }
    }
}

// Goes bucket by bucket, so the order is not by id once ids exceed the bucket count. The visitor
// may change records, but must not insert or erase: the next link is read after the visit. There
// is no early exit.
template <class Record>
template <class Visit>
void LightManager::IdTable<Record>::ForEach(Visit&& visit) const
{
    for (Node* head : m_buckets)
        for (Node* node = head; node; node = node->next) visit(node->id, node->record);
}

// --- The manager -------------------------------------------------------------

void LightManager::Create(int32_t maxLightsPerReceiver)
{
    // The new manager is built before the old one is destroyed. Pointers from an earlier Instance
    // call and ids of the old manager are then void.
    GlobalManager() = std::make_unique<LightManager>(maxLightsPerReceiver);
}

void LightManager::Destroy()
{
    GlobalManager().reset();
}

// Null before Create and after Destroy.
LightManager* LightManager::Instance()
{
    return GlobalManager().get();
}

LightManager::LightManager(int32_t maxLightsPerReceiver)
    : m_maxLightsPerReceiver(ClampLightsPerReceiver(maxLightsPerReceiver)), m_lights(kTableBuckets),
      m_receivers(kTableBuckets)
{
    // These are starting capacities, not limits. Update clears its lists without giving up their
    // memory, so later frames seldom allocate.
    m_lightOrder.reserve(kOrderReserve);
    m_visibleLights.reserve(kPerFrameReserve);
    m_reach.reserve(kPerFrameReserve);
    m_activeReceivers.reserve(kPerFrameReserve);
    m_activeRecords.reserve(kPerFrameReserve);
    m_taggedLights.reserve(kShortListReserve);
    m_expiredLights.reserve(kShortListReserve);
    m_expiredOrderSlots.reserve(kShortListReserve);
}

LightManager::~LightManager() = default;

// Higher priority first, then the lower id. As ids are unique no two entries tie, so the unstable
// std::sort still gives one definite order.
bool LightManager::ComesBefore(const OrderEntry& a, const OrderEntry& b)
{
    if (a.priority != b.priority) return a.priority > b.priority;
    return static_cast<int32_t>(a.id) < static_cast<int32_t>(b.id);
}

uint32_t LightManager::AddLight(const vx::LightDesc& desc, const char* name)
{
    const uint32_t id = static_cast<uint32_t>(m_nextLightId++);
    LightRecord record;
    record.desc = desc;
    record.name = name ? name : "";
    record.luminance = Luminance(desc.diffuse);
    m_lights.Insert(id, std::move(record));
    // The priority is held twice, here and in the record, and both copies must start equal. With
    // lower_bound a new light lands behind older ones of priority 1 and ahead of lower priorities.
    const OrderEntry entry{1.0f, id};
    m_lightOrder.insert(std::lower_bound(m_lightOrder.begin(), m_lightOrder.end(), entry, &ComesBefore), entry);
    return id;
}

// Only marks the light: a lifetime of -1 is not 0 and lies below any normal age, so the next
// Update ends it. Until then the id still works, and setting another lifetime replaces the mark. A
// second call returns false.
bool LightManager::RemoveLight(uint32_t id)
{
    LightRecord* light = FindLightRecord(id);
    if (!light || light->lifetime == -1.0f) return false;
    light->lifetime = -1.0f;
    return true;
}

uint32_t LightManager::FindLight(const char* name) const
{
    uint32_t found = kInvalidId;
    m_lights.ForEach([&](uint32_t id, const LightRecord& light) {
        // Several lights may share a name; the first in table order wins, not the one of highest
        // priority.
        if (found == kInvalidId && NameMatches(light.name, name)) found = id;
    });
    return found;
}

void LightManager::SetLightDesc(uint32_t id, const vx::LightDesc& desc)
{
    if (LightRecord* light = FindLightRecord(id)) {
        light->desc = desc;
        // Luminance is a cached value derived from diffuse, so whatever changes diffuse has to
        // refresh it.
        light->luminance = Luminance(desc.diffuse);
    }
}

vx::LightDesc LightManager::GetLightDesc(uint32_t id) const
{
    const LightRecord* light = FindLightRecord(id);
    return light ? light->desc : vx::LightDesc{};
}

// Selection works on the position copied by the last Update. A light moved afterwards keeps its
// receivers until the next one, although ApplyReceiverLights already passes the new position.
void LightManager::SetLightPosition(uint32_t id, const Math::Vector3f& position)
{
    if (LightRecord* light = FindLightRecord(id)) {
        light->desc.position[0] = position.x;
        light->desc.position[1] = position.y;
        light->desc.position[2] = position.z;
    }
}

Math::Vector3f LightManager::GetLightPosition(uint32_t id) const
{
    const LightRecord* light = FindLightRecord(id);
    if (!light) return {};
    return {light->desc.position[0], light->desc.position[1], light->desc.position[2]};
}

void LightManager::SetLightDirection(uint32_t id, const Math::Vector3f& direction)
{
    if (LightRecord* light = FindLightRecord(id)) {
        light->desc.direction[0] = direction.x;
        light->desc.direction[1] = direction.y;
        light->desc.direction[2] = direction.z;
    }
}

Math::Vector3f LightManager::GetLightDirection(uint32_t id) const
{
    const LightRecord* light = FindLightRecord(id);
    if (!light) return {};
    return {light->desc.direction[0], light->desc.direction[1], light->desc.direction[2]};
}

void LightManager::SetLightRange(uint32_t id, float range)
{
    if (LightRecord* light = FindLightRecord(id)) light->desc.range = range;
}

float LightManager::GetLightRange(uint32_t id) const
{
    const LightRecord* light = FindLightRecord(id);
    return light ? light->desc.range : 0.0f;
}

void LightManager::SetLightAttenuation(uint32_t id, float attenuation)
{
    if (LightRecord* light = FindLightRecord(id)) {
        light->desc.attenuation0 = 0.0f;
        // With the constant and squared terms at 0, this factor alone shapes the falloff; the
        // floor keeps it above zero, so 0.01 is stored as 0.05.
        light->desc.attenuation1 = attenuation < 0.05f ? 0.05f : attenuation;
        light->desc.attenuation2 = 0.0f;
    }
}

float LightManager::GetLightAttenuation(uint32_t id) const
{
    const LightRecord* light = FindLightRecord(id);
    return light ? light->desc.attenuation1 : 0.0f;
}

// The array must hold as many floats as the diffuse field. A null array or an unknown id changes
// nothing.
void LightManager::SetLightColour(uint32_t id, const float* rgba)
{
    LightRecord* light = FindLightRecord(id);
    if (!light || !rgba) return;
    std::memcpy(light->desc.diffuse, rgba, sizeof(light->desc.diffuse));
    light->luminance = Luminance(light->desc.diffuse);
}

// For an unknown id the caller's array is left untouched, so it should be initialised beforehand.
void LightManager::GetLightColour(uint32_t id, float* rgba) const
{
    const LightRecord* light = FindLightRecord(id);
    if (light && rgba) std::memcpy(rgba, light->desc.diffuse, sizeof(light->desc.diffuse));
}

float LightManager::GetLightLuminance(uint32_t id) const
{
    const LightRecord* light = FindLightRecord(id);
    return light ? light->luminance : 0.0f;
}

void LightManager::SetLightSpecular(uint32_t id, const float* rgba)
{
    LightRecord* light = FindLightRecord(id);
    if (light && rgba) std::memcpy(light->desc.specular, rgba, sizeof(light->desc.specular));
}

void LightManager::GetLightSpecular(uint32_t id, float* rgba) const
{
    const LightRecord* light = FindLightRecord(id);
    if (light && rgba) std::memcpy(rgba, light->desc.specular, sizeof(light->desc.specular));
}

void LightManager::SetLightPriority(uint32_t id, float priority)
{
    LightRecord* light = FindLightRecord(id);
    // A NaN would break the strict ordering the sort relies on.
    if (!light || std::isnan(priority) || light->priority == priority) return;
    light->priority = priority;
    // The sort reads the entry's copy, so it must be updated along with the record before sorting.
    for (OrderEntry& entry : m_lightOrder) {
        if (entry.id == id) {
            entry.priority = priority;
            break;
        }
    }
    std::sort(m_lightOrder.begin(), m_lightOrder.end(), &ComesBefore);
}

float LightManager::GetLightPriority(uint32_t id) const
{
    const LightRecord* light = FindLightRecord(id);
    return light ? light->priority : 0.0f;
}

// Zero means the light does not end by itself. Other values are compared with the age at each
// Update.
void LightManager::SetLightLifetime(uint32_t id, float seconds)
{
    if (LightRecord* light = FindLightRecord(id)) light->lifetime = seconds;
}

float LightManager::GetLightLifetime(uint32_t id) const
{
    const LightRecord* light = FindLightRecord(id);
    return light ? light->lifetime : 0.0f;
}

void LightManager::SetLightAge(uint32_t id, float seconds)
{
    if (LightRecord* light = FindLightRecord(id)) light->age = seconds;
}

float LightManager::GetLightAge(uint32_t id) const
{
    const LightRecord* light = FindLightRecord(id);
    return light ? light->age : 0.0f;
}

void LightManager::SetKeyLight(uint32_t id, bool keyLight)
{
    if (LightRecord* light = FindLightRecord(id)) light->keyLight = keyLight;
}

bool LightManager::IsKeyLight(uint32_t id) const
{
    const LightRecord* light = FindLightRecord(id);
    return light && light->keyLight;
}

// Looks first among the lights chosen for the receiver, which stand in priority order. If none is
// a key light, or the receiver is unknown, the first key light in table order is returned, even
// when it is disabled or out of view.
uint32_t LightManager::GetKeyLight(uint32_t receiver) const
{
    if (receiver == kInvalidId) return kInvalidId;
    if (const LightReceiverRecord* r = FindReceiverRecord(receiver)) {
        for (uint32_t i = 0; i < r->lightCount; ++i) {
            const LightRecord* light = FindLightRecord(r->lights[i]);
            if (light && light->keyLight) return r->lights[i];
        }
    }
    uint32_t found = kInvalidId;
    m_lights.ForEach([&](uint32_t id, const LightRecord& light) {
        if (found == kInvalidId && light.keyLight) found = id;
    });
    return found;
}

// Takes effect at the next Update, which copies the flag into the reach list. A disabled light
// keeps ageing and is still tested for visibility.
void LightManager::SetLightEnabled(uint32_t id, bool enabled)
{
    if (LightRecord* light = FindLightRecord(id)) light->enabled = enabled;
}

bool LightManager::IsLightEnabled(uint32_t id) const
{
    const LightRecord* light = FindLightRecord(id);
    return light && light->enabled;
}

// The result of the last Update's cull; moving the light does not change it.
bool LightManager::IsLightVisible(uint32_t id) const
{
    const LightRecord* light = FindLightRecord(id);
    return light && light->visible;
}

// The list and the record's flag must change together, since Update uses the flag to tell whether
// an ending light has to leave the list. Tagging twice adds no second entry.
void LightManager::TagLight(uint32_t id, bool tag)
{
    LightRecord* light = FindLightRecord(id);
    if (!light) return;
    const auto it = std::find(m_taggedLights.begin(), m_taggedLights.end(), id);
    if (tag && it == m_taggedLights.end()) {
        m_taggedLights.push_back(id);
        light->tagged = true;
    } else if (!tag && it != m_taggedLights.end()) {
        m_taggedLights.erase(it);
        light->tagged = false;
    }
}

bool LightManager::IsLightTagged(uint32_t id) const
{
    return std::find(m_taggedLights.begin(), m_taggedLights.end(), id) != m_taggedLights.end();
}

// --- Receivers ---------------------------------------------------------------

uint32_t LightManager::AddReceiver(const Math::Vector3f& position, float radius, const char* name)
{
    const uint32_t id = m_nextReceiverId++;
    LightReceiverRecord record;
    record.position = position;
    record.radius = radius;
    record.name = name ? name : "";
    // All slots exist from the start because SelectLights writes by index; lightCount tells how
    // many are in use.
    record.lights.assign(m_maxLightsPerReceiver, 0u);
    m_receivers.Reserve(m_receivers.Size() + 1);
    m_receivers.Insert(id, std::move(record));
    return id;
}

// Unlike a light, a receiver is deleted at once. m_activeRecords may hold its pointer until the
// next Update clears that list, so the list must not be used outside Update.
bool LightManager::RemoveReceiver(uint32_t id)
{
    return m_receivers.Erase(id);
}

uint32_t LightManager::FindReceiver(const char* name) const
{
    uint32_t found = kInvalidId;
    m_receivers.ForEach([&](uint32_t id, const LightReceiverRecord& receiver) {
        if (found == kInvalidId && NameMatches(receiver.name, name)) found = id;
    });
    return found;
}

void LightManager::SetReceiverPosition(uint32_t id, const Math::Vector3f& position)
{
    if (LightReceiverRecord* receiver = FindReceiverRecord(id)) receiver->position = position;
}

Math::Vector3f LightManager::GetReceiverPosition(uint32_t id) const
{
    const LightReceiverRecord* receiver = FindReceiverRecord(id);
    return receiver ? receiver->position : Math::Vector3f{};
}

void LightManager::SetReceiverRadius(uint32_t id, float radius)
{
    if (LightReceiverRecord* receiver = FindReceiverRecord(id)) receiver->radius = radius;
}

float LightManager::GetReceiverRadius(uint32_t id) const
{
    const LightReceiverRecord* receiver = FindReceiverRecord(id);
    return receiver ? receiver->radius : 0.0f;
}

// A receiver switched off keeps its chosen lights until the next Update empties them.
void LightManager::SetReceiverActive(uint32_t id, bool active)
{
    if (LightReceiverRecord* receiver = FindReceiverRecord(id)) receiver->active = active;
}

// A view into the record, strongest priority first. Update rewrites it, and removing the receiver
// or changing the light limit can leave it dangling, so it should not be kept.
std::span<const uint32_t> LightManager::GetReceiverLights(uint32_t id) const
{
    const LightReceiverRecord* receiver = FindReceiverRecord(id);
    if (!receiver) return {};
    return {receiver->lights.data(), receiver->lightCount};
}

void LightManager::SetMaxLightsPerReceiver(int32_t count)
{
    const uint32_t n = ClampLightsPerReceiver(count);
    if (n == m_maxLightsPerReceiver) return;
    // Every record must match the new limit before SelectLights runs again. Lowering it from 3 to
    // 2 drops a receiver's last, lowest-priority light; raising it adds slots that stay uncounted
    // until the next Update.
    m_receivers.ForEach([n](uint32_t, LightReceiverRecord& receiver) {
        receiver.lights.resize(n, 0u);
        receiver.lightCount = std::min(receiver.lightCount, n);
    });
    m_maxLightsPerReceiver = n;
}

// --- Frame -------------------------------------------------------------------

void LightManager::SelectLights(LightReceiverRecord& receiver) const
{
    receiver.lightCount = 0;
    const uint32_t max = m_maxLightsPerReceiver;
    const Math::Vector3f centre = receiver.position;
    const float radius = receiver.radius;
    // The reach list is in priority order, so the first lights that reach the receiver are taken.
    // Nearness does not rank them: a distant light of high priority can push out a close one.
    for (const ReachEntry& light : m_reach) {
        if (receiver.lightCount >= max) break;
        if (!light.enabled) continue;
        if (!light.directional) {
            // Both squares are rounded to float before the comparison, so a
            // receiver exactly at range + radius stays unlit.
            const float reach = light.range + radius;
            // With range 10 and radius 2, a distance of 11 passes (144 > 121) and a distance of 12
            // does not (144 > 144 is false).
            const float reachSquared = reach * reach;
            const float dx = centre.x - light.position.x;
            const float dy = centre.y - light.position.y;
            const float dz = centre.z - light.position.z;
            const float distanceSquared = dx * dx + dy * dy + dz * dz;
            if (!(reachSquared > distanceSquared)) continue;
        }
        receiver.lights[receiver.lightCount++] = light.id;
    }
}

LightManager& LightManager::Update(float elapsed, const Frustum& viewVolume)
{
    m_counters = Counters{};
    m_counters.receiverCount = static_cast<int32_t>(m_receivers.Size());
    m_expiredLights.clear();
    m_expiredOrderSlots.clear();
    m_visibleLights.clear();
    m_reach.clear();
    m_activeReceivers.clear();
    m_activeRecords.clear();

    // Walked by index because the slots of ended lights are needed for closing the gaps below.
    for (size_t slot = 0; slot < m_lightOrder.size(); ++slot) {
        const uint32_t id = m_lightOrder[slot].id;
        // Dereferenced without a test: AddLight creates record and entry together, and this method
        // is the one that removes both.
        LightRecord& light = *FindLightRecord(id);
        light.age += elapsed;
        // A live light ages twice per call. With lifetime 1 and steps of 0.25, the checks see ages
        // 0.25, 0.75 and 1.25, so the light ends in the third call.
        if (light.lifetime != 0.0f && light.lifetime <= light.age) {
            light.enabled = false;
            m_expiredLights.push_back(id);
            m_expiredOrderSlots.push_back(slot);
            continue;
        }
        ++m_counters.lightCount;
        light.age += elapsed; // the second step of a live light's ageing (see the header)

        const vx::LightDesc& d = light.desc;
        const bool directional = d.type == vx::LightDesc::Directional;
        const Math::Vector3f position{d.position[0], d.position[1], d.position[2]};
        // A directional light has no place to cull by, so it always counts as visible.
        light.visible = directional || viewVolume.IntersectsSphere5(MathPrim::Spheref{position, d.range});
        if (!light.visible) continue;
        m_visibleLights.push_back(id);
        // A copy of what SelectLights needs, which spares a table lookup for every pair of light
        // and receiver. Disabled lights go in too and are skipped there.
        m_reach.push_back({position, d.range, id, directional, light.enabled});
        ++m_counters.visibleLightCount;
    }

    m_receivers.ForEach([this](uint32_t id, LightReceiverRecord& receiver) {
        if (receiver.active) {
            m_activeReceivers.push_back(id);
            // The pointers hold for the rest of this call because nothing below adds or removes a
            // receiver.
            m_activeRecords.push_back(&receiver);
            ++m_counters.activeReceiverCount;
        } else {
            receiver.lightCount = 0;
        }
    });

    for (LightReceiverRecord* receiver : m_activeRecords) {
        SelectLights(*receiver);
        m_counters.averageLights += static_cast<float>(receiver->lightCount);
    }
    // The average is taken over all receivers, not just the active ones: with four receivers, two
    // of them active with 3 and 1 lights, it is 4 / 4 = 1.
    if (m_counters.receiverCount != 0)
        m_counters.averageLights /= static_cast<float>(m_counters.receiverCount);
    else
        m_counters.averageLights = 0.0f;

    // Every list has been rebuilt without the ended lights, so deleting them
    // now leaves no receiver naming a light that is gone.
    for (const uint32_t id : m_expiredLights) {
        // Must precede the erase, since TagLight does nothing once the record is gone.
        if (FindLightRecord(id)->tagged) TagLight(id, false);
        m_lights.Erase(id);
    }
    if (!m_expiredOrderSlots.empty()) {
        // Closes the gaps in one pass and keeps the sorted order. The slots were collected in
        // rising order, so one cursor is enough: for A B C D E with slots 1 and 3 ended, C moves
        // to 1, E to 2, and the list is cut to 3.
        size_t kept = m_expiredOrderSlots.front();
        size_t next = 0;
        for (size_t slot = kept; slot < m_lightOrder.size(); ++slot) {
            if (next < m_expiredOrderSlots.size() && m_expiredOrderSlots[next] == slot) {
                ++next;
                continue;
            }
            m_lightOrder[kept++] = m_lightOrder[slot];
        }
        m_lightOrder.resize(kept);
    }
    return *this;
}

// Position in the receiver's list becomes the device slot, so three lights fill slots 0 to 2 with
// mask 7. A receiver without lights sets mask 0, while an unknown id leaves the device as it was.
void LightManager::ApplyReceiverLights(uint32_t receiver) const
{
    const LightReceiverRecord* r = FindReceiverRecord(receiver);
    if (!r) return;
    uint32_t mask = 0;
    for (uint32_t i = 0; i < r->lightCount; ++i) {
        const LightRecord* light = FindLightRecord(r->lights[i]);
        if (!light) continue; // cannot happen: lists name live lights only
        vxSetLightTransformed(static_cast<int32_t>(i), &light->desc);
        // The limit is clamped to the device's slots, which also bounds this shift.
        mask |= 1u << i;
    }
    vxSetLightMask(mask);
}

namespace {

// Until SetLightCullFrustum is called, every plane has the normal (0, 1, 0) and distance 0. The
// static is made on first use, so it does not depend on the start-up order of other globals.
Frustum& LightCullFrustumSlot()
{
    static Frustum s_frustum = [] {
        Frustum initial;
        for (MathPrim::Planef& plane : initial.planes) plane = {{0.0f, 1.0f, 0.0f}, 0.0f};
        return initial;
    }();
    return s_frustum;
}

} // namespace

void SetLightCullFrustum(const Frustum& frustum)
{
    LightCullFrustumSlot() = frustum;
}

// Returns the stored object itself, so a reference that is kept shows later changes.
const Frustum& GetLightCullFrustum()
{
    return LightCullFrustumSlot();
}
