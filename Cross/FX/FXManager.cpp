#include "Cross/FX/FXManager.h"

#include "Cross/FX/FXBeam.h"
#include "Cross/FX/FXTrail.h"
#include "Cross/FX/FXLight.h"
#include "Cross/FX/FXWeather.h"
#include "Cross/FX/FXCombo.h"
#include "Cross/FX/FXDynamics.h"
#include "Cross/FX/FXSpray.h"
#include "Cross/FX/FXRing.h"
#include "Cross/FX/FXDefinitions.h"
#include "Cross/FX/FXModelEffectsImp.h"
#include "Cross/FX/FXUsageRecorder.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"

#include <algorithm>

namespace {

// The one manager; owned here so that Destroy can always find it.
std::unique_ptr<FXManager>& TheManager()
{
    static std::unique_ptr<FXManager> manager;
    return manager;
}

// Each manager marks its handles with a stamp of its own (1..4095, then
// round again), so a handle kept past the manager that made it is not
// mistaken for one of the next manager's. Main thread only, like managers.
uint32_t NextManagerStamp()
{
    static uint32_t last = 0;
    last = last % ((1u << (32 - FXHandle::kIndexBits)) - 1) + 1;
    return last;
}

// Pools live as long as the process: each is looked up once.
MemoryPool* ObjectPool()
{
    static MemoryPool* const pool = MemoryPoolObj("FXObject", 0, 0, false);
    return pool;
}

MemoryPool* DynamicsPool()
{
    static MemoryPool* const pool = MemoryPoolObj("FXDynamics", 1, 0, false);
    return pool;
}

float ClampRadius(float radius)
{
    return radius > 0.01f ? radius : 0.01f;
}

} // namespace

// ---- objects ----------------------------------------------------------------

void FXManager::Object::SetCullRadius(float radius)
{
    m_cullRadius = std::max(ClampRadius(radius), m_minCullRadius);
}

void FXManager::Object::SetMinCullRadius(float radius)
{
    m_minCullRadius = ClampRadius(radius);
}

void FXManager::Object::SetCollisionRadius(float radius)
{
    m_collisionRadius = ClampRadius(radius);
}

void* FXManager::Dynamics::operator new(size_t bytes)
{
    return DynamicsPool()->Alloc(bytes);
}

void FXManager::Dynamics::operator delete(void* block)
{
    DynamicsPool()->Free(block);
}

// ---- life -------------------------------------------------------------------

bool FXManager::Create(bool disabled, bool logUsage)
{
    std::unique_ptr<FXManager>& manager = TheManager();
    if (manager) {
        dbTracef("FX -- The FX manager exists already");
        return false;
    }
    manager = std::make_unique<FXManager>(disabled, logUsage);
    // The styles the program has; the particle styles and the standard
    // dynamics prototypes register here as they come.
    manager->RegisterStyle(Type::Style_Combo, &FXCombo::CreateType);
    manager->RegisterStyle(Type::Style_Beam, &FXBeam::CreateType);
    manager->RegisterStyle(Type::Style_Trail, &FXTrail::CreateType);
    manager->RegisterStyle(Type::Style_Light, &FXLight::CreateType);
    manager->RegisterStyle(Type::Style_Weather, &FXWeather::CreateType);
    manager->RegisterStyle(Type::Style_Spray, &FXSpray::CreateType);
    manager->RegisterStyle(Type::Style_Ring, &FXRing::CreateType);
    FXRegisterStandardDynamics(*manager);
    FXModelEffectsImp::Register();
    return true;
}

void FXManager::Destroy()
{
    FXModelEffectsImp::Unregister();
    TheManager().reset();
}

FXRingBuffer& FXManager::GetRingBuffer()
{
    if (!m_ringBuffer) m_ringBuffer = std::make_unique<FXRingBuffer>();
    return *m_ringBuffer;
}

FXManager* FXManager::Instance()
{
    return TheManager().get();
}

FXManager::FXManager(bool disabled, bool logUsage)
    : m_disabled(disabled), m_stamp(NextManagerStamp()), m_definitions(std::make_unique<FXDefinitionStack>())
{
    m_entries.reserve(kReservedObjects);
    if (logUsage) m_usage = std::make_unique<FXUsageRecorder>();
}

FXManager::~FXManager()
{
    DestroyAllObjects();
    DestroyAllObjects();
    ReleaseTypeResources();
    DestroyAllObjects();
    DestroyAllObjects();
    ReleaseTypes();
    for (Slot* slot : m_slots) slot->~Slot();
    m_slots.clear();
    for (void* chunk : m_slotChunks) ObjectPool()->Free(chunk);
    for (void* chunk : m_dynamicsChunks) DynamicsPool()->Free(chunk);
}

void FXManager::Reset()
{
    DestroyAllObjects();
    DestroyAllObjects();
    ReleaseTypes();
}

void FXManager::DestroyAllObjects(int)
{
    if (m_updating) {
        // From an effect's update: the entries stay in place, gone, until
        // the step's last update, so the walk is by place.
        for (size_t at = m_entries.size(); at-- > 0;)
            if (!(m_entries[at].flags & Flag_Gone)) DestroyObject(m_entries[at].handle);
        return;
    }
    while (!m_entries.empty()) DestroyObject(m_entries.back().handle);
}

// ---- slots ------------------------------------------------------------------

uint32_t FXManager::MakeSlot()
{
    if (m_slots.size() >= kMaxSlots) return kNone;
    const size_t at = m_slots.size() % kSlotsPerChunk;
    if (at == 0) {
        // A line's worth more than the slots take, for the first one's line.
        m_slotChunks.push_back(ObjectPool()->Alloc(kSlotsPerChunk * sizeof(Slot) + kCacheLine - 1));
        m_dynamicsChunks.push_back(DynamicsPool()->Alloc(kSlotsPerChunk * kDynamicsStorage));
        // Room for every slot to be released: an end never makes a block.
        m_freeSlots.reserve(m_slots.size() + kSlotsPerChunk);
    }
    const auto block = reinterpret_cast<uintptr_t>(m_slotChunks.back());
    const uintptr_t first = (block + kCacheLine - 1) & ~uintptr_t{kCacheLine - 1};
    Slot* made = ::new (reinterpret_cast<unsigned char*>(first) + at * sizeof(Slot)) Slot();
    made->dynamicsStorage = static_cast<unsigned char*>(m_dynamicsChunks.back()) + at * kDynamicsStorage;
    m_slots.push_back(made);
    return static_cast<uint32_t>(m_slots.size() - 1);
}

inline uint32_t FXManager::TakeSlot()
{
    // Once warm every start takes a released slot: that path stays small
    // enough to sit in the creation's own code.
    uint32_t index;
    if (!m_freeSlots.empty()) {
        index = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        index = MakeSlot();
        if (index == kNone) return kNone;
    }
    ++m_slotsInUse;
    // The next serial (modulo 65536), live; written last, so that the
    // caller has the mark at hand for the handle.
    Slot& slot = *m_slots[index];
    slot.mark = ((slot.mark & 0xFFFF0000u) + 0x10000u) | kMagicLive;
    return index;
}

// ---- creation and destruction -------------------------------------------------

// Inline in both its callers: a start by name, the common one, then has
// no call between the look-up and the style's constructor, and no test of
// a parent or a pre-advance it cannot have.
[[gnu::always_inline]] inline FXHandle FXManager::CreateObject(Type* type, const Dynamics* prototype, FXHandle parent,
                                                               int creationArgument, float preAdvance)
{
    if (!type || !type->IsDisplayedAt(m_detailLevel)) return kNullFXHandle;
    // Asked first, while little else is held across the call.
    const uint8_t drawn = type->IsDrawn() ? Flag_Drawn : Flag_NotDrawn;
    const uint32_t index = TakeSlot();
    if (index == kNone) return kNullFXHandle;
    Slot& slot = *m_slots[index];
    const FXHandle handle = FXHandle::Make(m_stamp, index, slot.Serial());

    // Built in place at the table's end: no entry moved and then ended.
    Entry& entry = m_entries.emplace_back();
    entry.handle = handle;
    if (prototype) {
        if (Dynamics* inSlot = prototype->CloneInto(slot.dynamicsStorage)) {
            inSlot->m_inSlot = true;
            entry.dynamics.reset(inSlot);
        } else {
            entry.dynamics.reset(prototype->Clone().release());
        }
    }
    entry.time = preAdvance > 0.0f ? preAdvance : 0.0f;
    entry.flags = Flag_UpdateNow | Flag_Visible | Flag_InView | drawn;

    slot.index = static_cast<uint32_t>(m_entries.size() - 1);
    slot.created = m_objectsMade++;
    slot.parent = kNone;
    slot.firstChild = slot.lastChild = slot.prevSibling = slot.nextSibling = kNone;
    slot.type = type;
    Object* const object = type->CreateObject(slot.storage, handle, parent, creationArgument);
    // The slot stays put while the constructor makes children; the table
    // may have grown, so the entry is found again by its place.
    slot.object = object;
    m_entries[slot.index].object = object;

    // The constructor may have created children of its own (a combination's
    // members), so the slot is read again through its index. (A null parent
    // is no slot's: the test is spelled out so that a start by name drops
    // it.)
    if (Slot* parentSlot = parent.IsNull() ? nullptr : SlotOf(parent)) {
        Slot& self = *m_slots[index];
        self.parent = parent.Index();
        self.prevSibling = parentSlot->lastChild;
        if (parentSlot->lastChild != kNone) {
            m_slots[parentSlot->lastChild]->nextSibling = index;
        } else {
            parentSlot->firstChild = index;
        }
        parentSlot->lastChild = index;
    }
    if (m_usage && m_slots[index]->object) m_usage->RecordCreation(*m_slots[index]->object);

    m_stats[Stat_Objects] = static_cast<uint32_t>(m_entries.size());
    m_stats[Stat_ObjectsMax] = std::max(m_stats[Stat_ObjectsMax], m_stats[Stat_Objects]);
    return handle;
}

FXHandle FXManager::CreateFX(const char* typeName, const Dynamics* prototype, int creationArgument)
{
    return CreateObject(FindOrLoadType(typeName), prototype, kNullFXHandle, creationArgument, 0.0f);
}

FXHandle FXManager::CreateChild(Type* type, const Dynamics* prototype, FXHandle parent, float preAdvance)
{
    if (!IsLive(parent)) return kNullFXHandle;
    return CreateObject(type, prototype, parent, 0, preAdvance);
}

void FXManager::DestroyObject(FXHandle handle)
{
    Slot* slot = SlotOf(handle);
    if (!slot) return;
    const uint32_t index = handle.Index();
    while (slot->firstChild != kNone) {
        const Slot& child = *m_slots[slot->firstChild];
        DestroyObject(FXHandle::Make(m_stamp, slot->firstChild, child.Serial()));
    }
    // Out of the parent's list of children.
    if (slot->parent != kNone) {
        Slot& parent = *m_slots[slot->parent];
        if (slot->prevSibling != kNone) {
            m_slots[slot->prevSibling]->nextSibling = slot->nextSibling;
        } else {
            parent.firstChild = slot->nextSibling;
        }
        if (slot->nextSibling != kNone) {
            m_slots[slot->nextSibling]->prevSibling = slot->prevSibling;
        } else {
            parent.lastChild = slot->prevSibling;
        }
        slot->parent = slot->prevSibling = slot->nextSibling = kNone;
    }

    const uint32_t at = slot->index;
    m_entries[at].dynamics.reset();
    if (slot->object) slot->object->~Object();
    if (m_updating) {
        // Ended by an update: the entry keeps its place for the rest of
        // the step (the update records hold places), without its object.
        Entry& gone = m_entries[at];
        gone.object = nullptr;
        gone.flags = Flag_Finished | Flag_Gone;
        ++m_goneEntries;
    }
    // The slot goes to the head of the released list.
    slot->mark = (slot->mark & 0xFFFF0000u) | kMagicFree;
    slot->object = nullptr;
    slot->index = kNone;
    m_freeSlots.push_back(index); // within the room MakeSlot reserved
    --m_slotsInUse;
    if (m_updating) return;

    if (at + 1 != m_entries.size()) {
        m_entries[at] = std::move(m_entries.back());
        m_slots[m_entries[at].handle.Index()]->index = at;
    }
    m_entries.pop_back();
    m_stats[Stat_Objects] = static_cast<uint32_t>(m_entries.size());
}

// ---- operations on a handle -----------------------------------------------------

bool FXManager::GetTransform(FXHandle handle, Math::Matrix43f& out) const
{
    const Object* object = ObjectOf(handle);
    if (!object) return false;
    out = object->GetTransform();
    return true;
}

void FXManager::SetVelocity(FXHandle handle, const Math::Vector3f& velocity)
{
    if (Object* object = ObjectOf(handle)) object->SetVelocity(velocity);
}

void FXManager::SetScale(FXHandle handle, float scale)
{
    if (Object* object = ObjectOf(handle)) object->SetScale(scale);
}

float FXManager::GetScale(FXHandle handle) const
{
    const Object* object = ObjectOf(handle);
    return object ? object->GetScale() : 0.0f;
}

void FXManager::SetLength(FXHandle handle, float length)
{
    if (Object* object = ObjectOf(handle)) object->SetLength(length);
}

float FXManager::GetLength(FXHandle handle) const
{
    const Object* object = ObjectOf(handle);
    return object ? object->GetLength() : 0.0f;
}

void FXManager::SetMinCullRadius(FXHandle handle, float radius)
{
    if (Object* object = ObjectOf(handle)) object->SetMinCullRadius(radius);
}

float FXManager::GetCullRadius(FXHandle handle) const
{
    const Object* object = ObjectOf(handle);
    return object ? object->GetCullRadius() : 0.0f;
}

float FXManager::GetCollisionRadius(FXHandle handle) const
{
    const Object* object = ObjectOf(handle);
    return object ? object->GetCollisionRadius() : 0.0f;
}

float FXManager::GetGravwellStrength(FXHandle handle) const
{
    const Object* object = ObjectOf(handle);
    return object ? object->GetGravwellStrength() : 0.0f;
}

bool FXManager::GetEndPoint(FXHandle handle, Math::Vector3f& out) const
{
    const Object* object = ObjectOf(handle);
    if (!object || !object->GetEndPoint(out)) return false;
    out = out * object->GetLength();
    return true;
}

FXHandle FXManager::GetParent(FXHandle handle) const
{
    const Object* object = ObjectOf(handle);
    return object ? object->GetParentHandle() : kNullFXHandle;
}

FXManager::Object* FXManager::GetObject(FXHandle handle) const
{
    return ObjectOf(handle);
}

void FXManager::GetChildren(FXHandle handle, std::vector<FXHandle>& out) const
{
    out.clear();
    const Slot* slot = SlotOf(handle);
    if (!slot) return;
    for (uint32_t child = slot->firstChild; child != kNone; child = m_slots[child]->nextSibling) {
        out.push_back(m_slots[child]->object->GetHandle());
    }
}

void FXManager::GetChildren(const Object& object, std::vector<FXHandle>& out) const
{
    GetChildren(object.GetHandle(), out);
}

void FXManager::SetVisible(FXHandle handle, bool visible)
{
    Slot* slot = SlotOf(handle);
    if (!slot || !slot->object) return;
    uint8_t& flags = EntryOf(*slot).flags;
    if (((flags & Flag_Visible) != 0) == visible) return;
    slot->object->SetVisible(visible);
    flags = visible ? uint8_t(flags | Flag_Visible) : uint8_t(flags & ~Flag_Visible);
    for (uint32_t child = slot->firstChild; child != kNone; child = m_slots[child]->nextSibling) {
        SetVisible(m_slots[child]->object->GetHandle(), visible);
    }
}

// Stop and Kill: the request on the object and each descendant, each
// then due for an update whatever its time budget.
template <class Request>
void FXManager::RequestInTree(FXHandle handle, Request request)
{
    Slot* slot = SlotOf(handle);
    if (!slot || !slot->object) return;
    request(*slot->object);
    EntryOf(*slot).flags |= Flag_UpdateNow;
    for (uint32_t child = slot->firstChild; child != kNone; child = m_slots[child]->nextSibling) {
        RequestInTree(m_slots[child]->object->GetHandle(), request);
    }
}

void FXManager::Stop(FXHandle handle)
{
    RequestInTree(handle, [](Object& object) { object.Stop(); });
}

void FXManager::Kill(FXHandle handle)
{
    RequestInTree(handle, [](Object& object) { object.Kill(); });
}

bool FXManager::IsShownAtDetail(FXHandle handle) const
{
    const Slot* slot = SlotOf(handle);
    return slot && IsShownAtDetail(*slot);
}

bool FXManager::IsShownAtDetail(const Slot& slot) const
{
    if (!slot.object) return false;
    const Object& object = *slot.object;
    if (!object.GetType()->IsDisplayedAt(m_detailLevel)) return false;
    const FXHandle parent = object.GetParentHandle();
    if (parent.IsNull()) return true;
    const Slot* parentSlot = SlotOf(parent);
    return parentSlot && IsShownAtDetail(*parentSlot);
}

// ---- settings and statistics ------------------------------------------------------

void FXManager::SetDetailLevel(float level)
{
    // NaN is no level at all: it falls to the lowest.
    if (!(level >= 0.0f)) level = 0.0f;
    m_detailLevel = std::min(level, 1.0f);
}

void FXManager::SetFXFolder(const char* folder)
{
    m_folder = folder ? folder : "";
    if (m_folder.size() >= kMaxFolder) m_folder.resize(kMaxFolder - 1);
}

void FXManager::GetStatistics(Statistics& out)
{
    m_stats[Stat_Types] = static_cast<uint32_t>(m_types.size());
    m_stats[Stat_TypesMax] = std::max(m_stats[Stat_TypesMax], m_stats[Stat_Types]);
    m_stats[Stat_LiveTypes] = Type::LiveCount();
    m_stats[Stat_LiveTypesMax] = std::max(m_stats[Stat_LiveTypesMax], m_stats[Stat_LiveTypes]);
    out = m_stats;
}

void FXManager::ResetStatistics()
{
    m_stats.fill(0);
}

void FXManager::DumpStatistics()
{
    if (m_usage) m_usage->Dump();
}
