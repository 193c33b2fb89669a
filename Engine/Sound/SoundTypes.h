#pragma once
// Value types of the sound library: channel and entity handles, the
// library's vector, and the counted sound patch.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace se {

struct Vector3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A playing (or finished) channel. Handles are never reused while the
// library is set up, so a stale handle simply refers to no channel.
class ChannelHandle {
public:
    static const ChannelHandle Invalid;

    constexpr ChannelHandle() = default;
    constexpr explicit ChannelHandle(uint32_t id) : m_id(id) {}
    constexpr uint32_t GetId() const { return m_id; }
    constexpr bool IsValid() const { return m_id != 0; }
    friend constexpr bool operator==(ChannelHandle a, ChannelHandle b) { return a.m_id == b.m_id; }

private:
    uint32_t m_id = 0;
};
inline constexpr ChannelHandle ChannelHandle::Invalid{};

// An entity of a SoundEntityList.
class SoundEntityHandle {
public:
    static const SoundEntityHandle Invalid;

    constexpr SoundEntityHandle() = default;
    constexpr explicit SoundEntityHandle(uint32_t id) : m_id(id) {}
    constexpr uint32_t GetId() const { return m_id; }
    constexpr bool IsValid() const { return m_id != 0; }
    friend constexpr bool operator==(SoundEntityHandle a, SoundEntityHandle b) { return a.m_id == b.m_id; }

private:
    uint32_t m_id = 0;
};
inline constexpr SoundEntityHandle SoundEntityHandle::Invalid{};

// Called on the main thread, inside Interface::Update, when a channel ends
// (played out or stopped).
using ChannelCallback = std::function<void(ChannelHandle)>;

// A sound the library can play: its name, length and flags. Counted: the
// library keeps one reference while it knows the patch, every SoundPatchRef
// another; the last Release deletes it.
class SoundPatch {
public:
    SoundPatch(std::string name, float length, bool is3D, bool loopForever)
        : m_name(std::move(name)), m_length(length), m_is3D(is3D), m_loop(loopForever)
    {}
    SoundPatch(const SoundPatch&) = delete;
    SoundPatch& operator=(const SoundPatch&) = delete;

    const std::string& GetName() const { return m_name; }
    float GetLength() const { return m_length; } // seconds
    bool Get3D() const { return m_is3D; }
    bool IsLoopingForever() const { return m_loop; }

    void AddRef() { ++m_refs; }
    void Release()
    {
        if (--m_refs == 0) delete this;
    }
    int32_t GetRefCount() const { return m_refs; }

private:
    ~SoundPatch() = default;

    std::string m_name;
    float m_length;
    bool m_is3D;
    bool m_loop;
    int32_t m_refs = 1; // the creator's reference
};

// A counted reference to a patch (empty by default).
class SoundPatchRef {
public:
    SoundPatchRef() = default;
    // Takes a reference of its own.
    explicit SoundPatchRef(SoundPatch* patch) : m_patch(patch)
    {
        if (m_patch) m_patch->AddRef();
    }
    SoundPatchRef(const SoundPatchRef& other) : SoundPatchRef(other.m_patch) {}
    SoundPatchRef(SoundPatchRef&& other) noexcept : m_patch(std::exchange(other.m_patch, nullptr)) {}
    SoundPatchRef& operator=(SoundPatchRef other) noexcept
    {
        std::swap(m_patch, other.m_patch);
        return *this;
    }
    ~SoundPatchRef()
    {
        if (m_patch) m_patch->Release();
    }

    SoundPatch* Get() const { return m_patch; }
    SoundPatch* operator->() const { return m_patch; }
    explicit operator bool() const { return m_patch != nullptr; }
    void Reset() { SoundPatchRef().Swap(*this); }
    void Swap(SoundPatchRef& other) noexcept { std::swap(m_patch, other.m_patch); }

private:
    SoundPatch* m_patch = nullptr;
};

} // namespace se
