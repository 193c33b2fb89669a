/*
 * Plays sound patches by name through the sound manager and hands out channel ids as plain
 * integers. The three play methods differ only in the kind they pass to PlayPatch, which does the
 * checks, fetches the patch and starts the channel. The returned handle later goes to IsFinished,
 * which rebuilds the channel handle from it.
 */
#include "Simulation/ModSound.h"

#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundManagerInterface.h"

namespace {

// Second leads to the manager's PlayVoice, although ModSound::Play2D asks for it; the manager's
// Play2D is reached through Basic, from ModSound::Play.
enum class ModSoundPlay { Basic, Second, Positional };

int32_t ToHandle(se::ChannelHandle channel)
{
    return channel.IsValid() ? static_cast<int32_t>(channel.GetId()) : SoundInterface::InvalidHandle;
}

int32_t PlayPatch(const char* patch, bool force, ModSoundPlay kind, const se::Vector3f& position = {})
{
    if (!patch) return SoundInterface::InvalidHandle;
    // `force` only overrides the library's answer; a null name or a missing manager still ends the
    // call.
    if (!se::Interface::SoundPatchExists(patch) && !force) return SoundInterface::InvalidHandle;
    se::SoundManagerInterface* manager = se::SoundManagerInterface::Instance();
    if (!manager) return SoundInterface::InvalidHandle;
    // The patch reference is released when this returns; a playing channel
    // keeps its own.
    const se::SoundPatchRef resource = manager->GetSoundPatch(patch);
    switch (kind) {
    case ModSoundPlay::Basic: return ToHandle(manager->Play2D(resource, {}, 0.0f));
    case ModSoundPlay::Second: return ToHandle(manager->PlayVoice(resource, {}, 0.0f));
    case ModSoundPlay::Positional: return ToHandle(manager->Play3D(resource, position, {}));
    }
    return SoundInterface::InvalidHandle;
}

} // namespace

int32_t ModSound::Play(const char* patch, bool force)
{
    return PlayPatch(patch, force, ModSoundPlay::Basic);
}

int32_t ModSound::Play2D(const char* patch, bool force)
{
    return PlayPatch(patch, force, ModSoundPlay::Second);
}

int32_t ModSound::Play3DAt(const char* patch, const float (&position)[3], bool force)
{
    return PlayPatch(patch, force, ModSoundPlay::Positional, se::Vector3f{position[0], position[1], position[2]});
}

bool ModSound::IsFinished(int32_t handle)
{
    se::SoundManagerInterface* manager = se::SoundManagerInterface::Instance();
    // A play that started nothing counts as finished, so a caller waiting on its handle does not
    // wait forever.
    if (handle == InvalidHandle || !manager) return true;
    return manager->IsChannelDone(se::ChannelHandle(static_cast<uint32_t>(handle)));
}

bool ModSound::SoundExists(const char* patch)
{
    return patch && se::Interface::SoundPatchExists(patch);
}
