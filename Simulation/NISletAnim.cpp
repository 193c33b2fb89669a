#include "Simulation/NISletAnim.h"

#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32_t NislID(const char* text)
{
    return Chunky::MakeID(text);
}

constexpr uint32_t kTableVersion = 2000;
constexpr uint32_t kAnimVersion = 2004;
constexpr uint32_t kBaseVersion = 2000;
// A stored name longer than this is refused rather than read.
constexpr size_t kStoredNameCapacity = 1025;

// The last id handed out; never reset, so ids stay unique for the process.
uint32_t g_lastAnimId = 0;
std::unique_ptr<NISletAnimManager> g_animManager;

uint32_t ReadNislInt(Chunky& chunky, const char* message)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    Chunky::CheckFitsInChunk(in, 1, 4, message);
    return in.ReadUInt32();
}

} // namespace

NISletAnim::NISletAnim(int32_t type) : m_id(++g_lastAnimId), m_type(type) {}

void NISletAnim::SetName(const char* name)
{
    if (!name) name = "";
    if (std::strcmp(name, m_name) == 0) return;
    std::strncpy(m_name, name, kNameCapacity - 1);
    m_name[kNameCapacity - 1] = '\0';
}

bool NISletAnim::Read(Chunky& chunky)
{
    chunky.ReadFolderChunk(NislID("BASE"), kBaseVersion);
    chunky.ReadDataChunk(NislID("DATA"), kBaseVersion);
    char name[kStoredNameCapacity];
    try {
        chunky.GetAdapter().ReadString(name, sizeof name);
    } catch (const ByteStream::Exception& e) {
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

void NISletAnimManager::Create()
{
    g_animManager = std::make_unique<NISletAnimManager>();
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
    return NislID("\0NAM");
}

void NISletAnimManager::Add(std::unique_ptr<NISletAnim> animation)
{
    if (animation) m_all.push_back(std::move(animation));
}

NISletAnim* NISletAnimManager::FindByName(const char* name) const
{
    for (const auto& animation : m_all)
        if (std::strcmp(animation->GetName(), name ? name : "") == 0) return animation.get();
    return nullptr;
}

void NISletAnimManager::Save(Chunky& chunky) const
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
        if (animation->GetType() == NISletAnim::Type_Path)
            out.Write(static_cast<const PathAnim&>(*animation).GetKind());
        chunky.PopChunk();
        animation->Write(chunky);
        chunky.PopChunk();
    }
    chunky.PopChunk();
    chunky.PopChunk();
}

void NISletAnimManager::Load(Chunky& chunky)
{
    chunky.ReadFolderChunk(TableID(), kTableVersion);
    chunky.ReadDataChunk(NislID("DATA"), kTableVersion);
    // Not trusted for anything but the loop: each entry must be there.
    const uint32_t count = ReadNislInt(chunky, "Invalid animation count");
    chunky.PopChunk();
    chunky.ReadFolderChunk(NislID("ANMS"), kTableVersion);
    std::vector<std::unique_ptr<NISletAnim>> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        chunky.ReadFolderChunk(NislID("ANIM"), kAnimVersion);
        chunky.ReadDataChunk(NislID("TYPE"), kAnimVersion);
        const auto type = static_cast<int32_t>(ReadNislInt(chunky, "Invalid animation type"));
        const auto kind =
            type == NISletAnim::Type_Path ? static_cast<int32_t>(ReadNislInt(chunky, "Invalid animation kind")) : 0;
        chunky.PopChunk();
        // Only path animations are loaded; other types and kinds are passed
        // over with their folder.
        if (kind >= PathAnim::Kind_Move && kind <= PathAnim::Kind_Object) {
            auto animation = std::make_unique<PathAnim>(kind);
            animation->Read(chunky);
            loaded.push_back(std::move(animation));
        }
        chunky.PopChunk();
    }
    chunky.PopChunk();
    chunky.PopChunk();
    for (auto& animation : loaded) m_all.push_back(std::move(animation));
}

void NISletAnimManager::SaveCurrent(Chunky& chunky)
{
    if (const NISletAnimManager* manager = Instance())
        manager->Save(chunky);
    else
        NISletAnimManager().Save(chunky);
}

void NISletAnimManager::LoadCurrent(Chunky& chunky)
{
    if (NISletAnimManager* manager = Instance())
        manager->Load(chunky);
    else
        NISletAnimManager().Load(chunky);
}
