/*
 * Keeps the table of cinematic animations, updates the running ones and stores them as chunks. The
 * manager owns the animations in m_all, while m_active holds plain pointers to those running, so
 * an entry has to leave the running list before it is deleted. An animation joins or leaves that
 * list through the process-wide manager, and without one AddToActive and RemoveFromActive do
 * nothing. Write and Read have to keep the same chunk order, with the play state last in each
 * animation's folder.
 */
#include "Simulation/NISletAnim.h"

#include "Simulation/NISletFade.h"
#include "Simulation/NISletPathAnim.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr uint32_t NislID(const char* text)
{
    return Chunky::MakeID(text);
}

// Writing and reading share these constants, so changing one changes both what is stored and what
// is asked for on loading.
constexpr uint32_t kTableVersion = 2000;
constexpr uint32_t kAnimVersion = 2004;
constexpr uint32_t kBaseVersion = 2000;
constexpr uint32_t kPlayStateVersion = 2000;
// A stored name longer than this is refused rather than read.
constexpr size_t kStoredNameCapacity = 1025;

// The last id handed out; never reset, so ids stay unique for the process.
uint32_t g_lastAnimId = 0;
// Set while the player skips a cinematic.
bool g_nislSkipping = false;
std::unique_ptr<NISletAnimManager> g_animManager;

uint32_t ReadNislInt(Chunky& chunky, const char* message)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    Chunky::CheckFitsInChunk(in, 1, 4, message);
    return in.ReadUInt32();
}

} // namespace

// The increment comes first, so the first animation of the process gets id 1.
NISletAnim::NISletAnim(int32_t type) : m_id(++g_lastAnimId), m_type(type) {}

NISletAnim::~NISletAnim() = default;

// With a credit of 2, two calls only bring it down to 1 and 0; the third one pauses.
void NISletAnim::Pause()
{
    if (m_pauseCredit > 0)
        --m_pauseCredit;
    else
        m_paused = true;
}

// A paused animation just continues and `countIt` is ignored. Pause sets the flag only once the
// credit is used up, so these two methods alone never leave an animation both paused and holding a
// credit.
void NISletAnim::Resume(bool countIt)
{
    if (m_paused)
        m_paused = false;
    else if (countIt)
        ++m_pauseCredit;
}

// Writes 6 bytes: two flags and a 32-bit credit. FadeAnim::ReadRun reads the same 6 bytes itself
// before the fade's own values, so a change of layout here has to be made there and in
// ReadPlayState.
void NISletAnim::WritePlayState(Chunky& chunky) const
{
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<uint8_t>(m_playing ? 1 : 0));
    out.Write(static_cast<uint8_t>(m_paused ? 1 : 0));
    out.Write(m_pauseCredit);
}

void NISletAnim::ReadPlayState(Chunky& chunky)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    Chunky::CheckFitsInChunk(in, 1, 6, "Invalid animation play state");
    m_playing = in.ReadUInt8() != 0;
    m_paused = in.ReadUInt8() != 0;
    // A negative stored credit becomes 0.
    m_pauseCredit = std::max(in.ReadInt32(), 0);
}

void NISletAnim::AddToActive()
{
    if (NISletAnimManager* manager = NISletAnimManager::Instance()) manager->AddActive(this);
}

void NISletAnim::RemoveFromActive()
{
    if (NISletAnimManager* manager = NISletAnimManager::Instance()) manager->RemoveActive(this);
}

void NISletAnim::SetSkipping(bool skipping)
{
    g_nislSkipping = skipping;
}

bool NISletAnim::IsSkipping()
{
    return g_nislSkipping;
}

void NISletAnim::SetName(const char* name)
{
    if (!name) name = "";
    // Also covers an animation being given its own GetName() pointer, where the copy below would
    // have the same source and destination.
    if (std::strcmp(name, m_name) == 0) return;
    // A longer name is cut to the room there is.
    const size_t length = strnlen(name, kNameCapacity - 1);
    std::memcpy(m_name, name, length);
    m_name[length] = '\0';
}

// Reads the BASE folder that Write puts first. The name is read whole and then cut by SetName, so
// a stored name of 100 characters loads as its first 63.
bool NISletAnim::Read(Chunky& chunky)
{
    chunky.ReadFolderChunk(NislID("BASE"), kBaseVersion);
    chunky.ReadDataChunk(NislID("DATA"), kBaseVersion);
    char name[kStoredNameCapacity];
    try {
        chunky.GetAdapter().ReadString(name, sizeof name);
    } catch (const ByteStream::Exception& e) {
        // Turns the stream's exception into the bad-data error that a table read reports for a
        // broken folder.
        Chunky::ThrowBadData(std::string("Invalid animation name: ") + e.what());
    }
    chunky.PopChunk();
    chunky.PopChunk();
    SetName(name);
    return true;
}

bool NISletAnim::Write(Chunky& chunky) const
{
    chunky.WriteFolderChunk(NislID("BASE"), kBaseVersion);
    chunky.WriteDataChunk(NislID("DATA"), kBaseVersion);
    chunky.GetAdapter().WriteString(m_name);
    chunky.PopChunk();
    chunky.PopChunk();
    return true;
}

NISletAnimManager::~NISletAnimManager()
{
    // Animations leave the running list as they go; none is walked now.
    m_active.clear();
    m_all.clear();
    m_detached.clear();
}

void NISletAnimManager::Create()
{
    // The old manager goes before the new one exists. The pointer is already null while its
    // animations are destroyed, so a destructor calling RemoveFromActive, as the fade's does,
    // finds no manager instead of reaching into the new one.
    g_animManager.reset();
    g_animManager = std::make_unique<NISletAnimManager>();
    NISletAnim::SetSkipping(false);
}

void NISletAnimManager::Destroy()
{
    g_animManager.reset();
}

NISletAnimManager* NISletAnimManager::Instance()
{
    return g_animManager.get();
}

uint32_t NISletAnimManager::TableID()
{
    // The first character goes into the top byte, which gives 0x004E414D.
    return NislID("\0NAM");
}

void NISletAnimManager::Add(std::unique_ptr<NISletAnim> animation)
{
    if (animation) m_all.push_back(std::move(animation));
}

// An animation that is not in the table only leaves the running list and is not deleted.
void NISletAnimManager::Remove(NISletAnim* animation)
{
    RemoveActive(animation);
    auto it = std::find_if(m_all.begin(), m_all.end(), [&](const auto& entry) { return entry.get() == animation; });
    if (it == m_all.end()) return;
    // Taken out before the erase, so that outside an update its destructor runs at the end of this
    // call, when the table is already in order.
    std::unique_ptr<NISletAnim> owned = std::move(*it);
    m_all.erase(it);
    if (m_updating) {
        // The walk may still hold it: deleted when the walk is over.
        dbTracef("NISL -- CRITICAL WARNING - Cannot delete anim while updating");
        m_detached.push_back(std::move(owned));
    }
}

NISletAnim* NISletAnimManager::FindById(uint32_t id) const
{
    for (const auto& animation : m_all)
        if (animation->GetID() == id) return animation.get();
    return nullptr;
}

void NISletAnimManager::AddActive(NISletAnim* animation)
{
    // The check keeps each animation in the list once, so it is updated once per frame however
    // often it is added.
    if (animation && !IsActive(animation)) m_active.push_back(animation);
}

void NISletAnimManager::RemoveActive(NISletAnim* animation)
{
    m_active.remove(animation);
}

bool NISletAnimManager::IsActive(const NISletAnim* animation) const
{
    return std::find(m_active.begin(), m_active.end(), animation) != m_active.end();
}

void NISletAnimManager::Update(float dt)
{
    m_updating = true;
    if (!m_active.empty()) {
        // A copy is walked because an update can change the list: a fade that ends takes itself
        // out of m_active through Stop.
        const std::vector<NISletAnim*> walk(m_active.begin(), m_active.end());
        for (NISletAnim* animation : walk) {
            // One removed from the table by an earlier one is not touched.
            const bool removed = std::any_of(m_detached.begin(), m_detached.end(),
                                             [&](const auto& entry) { return entry.get() == animation; });
            if (!removed) animation->Update(dt);
        }
    }
    m_updating = false;
    // Only now are the removed ones deleted. A fade's callback may remove the fade itself while
    // its Stop is still running, and Stop uses the object after the callback returns.
    m_detached.clear();
}

NISletAnim* NISletAnimManager::FindByName(const char* name) const
{
    // A null name searches for the empty one, so it finds the first unnamed animation.
    for (const auto& animation : m_all)
        if (std::strcmp(animation->GetName(), name ? name : "") == 0) return animation.get();
    return nullptr;
}

void NISletAnimManager::Write(Chunky& chunky, bool playState) const
{
    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteFolderChunk(TableID(), kTableVersion);
    chunky.WriteDataChunk(NislID("DATA"), kTableVersion);
    out.Write(static_cast<uint32_t>(m_all.size()));
    chunky.PopChunk();
    chunky.WriteFolderChunk(NislID("ANMS"), kTableVersion);
    for (const auto& animation : m_all) {
        chunky.WriteFolderChunk(NislID("ANIM"), kAnimVersion);
        chunky.WriteDataChunk(NislID("TYPE"), kAnimVersion);
        out.Write(animation->GetType());
        // The type code alone decides the cast, so whatever reports Type_Path has to be a
        // PathAnim.
        if (animation->GetType() == NISletAnim::Type_Path)
            out.Write(static_cast<const PathAnim&>(*animation).GetKind());
        chunky.PopChunk();
        animation->Write(chunky);
        if (playState) {
            chunky.WriteDataChunk(NislID("PLAY"), kPlayStateVersion);
            animation->WritePlayState(chunky);
            chunky.PopChunk();
        }
        chunky.PopChunk();
    }
    chunky.PopChunk();
    chunky.PopChunk();
}

void NISletAnimManager::Read(Chunky& chunky)
{
    chunky.ReadFolderChunk(TableID(), kTableVersion);
    chunky.ReadDataChunk(NislID("DATA"), kTableVersion);
    // Not trusted for anything but the loop: each entry must be there.
    const uint32_t count = ReadNislInt(chunky, "Invalid animation count");
    chunky.PopChunk();
    chunky.ReadFolderChunk(NislID("ANMS"), kTableVersion);
    // Entries collect here until the whole folder has been read; an exception on the way destroys
    // them and leaves the table as it was.
    std::vector<std::unique_ptr<NISletAnim>> loaded;
    // The run of a saved fade, given to the table's own fade at the end.
    std::optional<FadeAnim::SavedRun> savedFade;
    for (uint32_t i = 0; i < count; ++i) {
        chunky.ReadFolderChunk(NislID("ANIM"), kAnimVersion);
        chunky.ReadDataChunk(NislID("TYPE"), kAnimVersion);
        const auto type = static_cast<int32_t>(ReadNislInt(chunky, "Invalid animation type"));
        const auto kind =
            type == NISletAnim::Type_Path ? static_cast<int32_t>(ReadNislInt(chunky, "Invalid animation kind")) : 0;
        chunky.PopChunk();
        // Only path animations are loaded; other types and kinds are passed
        // over with their folder.
        std::unique_ptr<NISletAnim> animation;
        if (type == NISletAnim::Type_Path) {
            if (kind == PathAnim::Kind_Move)
                animation = std::make_unique<MoveAnim>();
            else if (kind == PathAnim::Kind_Camera)
                animation = std::make_unique<CameraAnim>();
            else if (kind == PathAnim::Kind_Object)
                animation = std::make_unique<ObjAnim>();
        }
        // No fade is built and its BASE folder is not read, only its saved run. If the table holds
        // several fades, the last run read is the one kept.
        if (type == NISletAnim::Type_Fade && chunky.ScanNextChunk(Chunky::Type_Data, NislID("PLAY"))) {
            chunky.ReadDataChunk(NislID("PLAY"), kPlayStateVersion);
            savedFade = FadeAnim::ReadRun(chunky);
            chunky.PopChunk();
        }
        if (animation) {
            animation->Read(chunky);
            // The chunk is optional, since only saved games write it; without it the animation
            // stays stopped.
            if (chunky.ScanNextChunk(Chunky::Type_Data, NislID("PLAY"))) {
                chunky.ReadDataChunk(NislID("PLAY"), kPlayStateVersion);
                animation->ReadPlayState(chunky);
                chunky.PopChunk();
            }
            loaded.push_back(std::move(animation));
        }
        chunky.PopChunk();
    }
    chunky.PopChunk();
    chunky.PopChunk();
    for (auto& animation : loaded) {
        // Playing animations join in table order, behind those already running, whatever order
        // they had when saved. The pointer stays valid because the move below passes on ownership
        // without moving the object.
        if (animation->IsPlaying()) AddActive(animation.get());
        m_all.push_back(std::move(animation));
    }
    FadeAnim* fade = FadeAnim::Instance();
    // The fade takes the run only if this very table owns it; otherwise this manager's running
    // list would point at an animation it does not own.
    if (savedFade && fade && FindById(fade->GetID()) == fade) fade->TakeRunOf(*savedFade, *this);
}

void NISletAnimManager::SaveCurrent(Chunky& chunky, bool playState)
{
    if (const NISletAnimManager* manager = Instance())
        manager->Write(chunky, playState);
    else
        NISletAnimManager().Write(chunky, playState);
}

void NISletAnimManager::LoadCurrent(Chunky& chunky)
{
    if (NISletAnimManager* manager = Instance())
        manager->Read(chunky);
    else
        NISletAnimManager().Read(chunky);
}
