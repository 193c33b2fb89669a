#pragma once
// The interface through which the game and the engine ask for sounds. The
// program implements it (its sound manager) and registers one instance;
// callers reach it through Instance() and must cope with null (no sound
// manager yet, or sound start-up failed).
//
// Operations are declared in the order of the library's interface; the
// destructor sits between IsChannelDone and PlayVoice on purpose.
#include "Engine/Sound/SoundTypes.h"

namespace se {

class SoundManagerInterface {
public:
    // The registered instance, null when none. Not owned by the library.
    static SoundManagerInterface* Instance();
    // Registers (or with null, clears) the instance.
    static void SetInstance(SoundManagerInterface* instance);

    virtual void PreloadSound(const char* name, const char* context) = 0;
    virtual SoundPatchRef GetSoundPatch(const char* name) = 0;
    virtual ChannelHandle Play3D(const SoundPatchRef& patch, const Vector3f& position, ChannelCallback onEnd) = 0;
    virtual ChannelHandle Play2D(const SoundPatchRef& patch, ChannelCallback onEnd, float param) = 0;
    virtual void StopChannel(ChannelHandle channel, float fade) = 0;
    virtual void SetChannelVolume(ChannelHandle channel, float volume, float fade) = 0;
    virtual void SetChannelPosition(ChannelHandle channel, const Vector3f& position) = 0;
    virtual SoundEntityHandle AddEmitter(const SoundPatchRef& patch, const Vector3f& position) = 0;
    virtual bool SetEmitterPosition(SoundEntityHandle emitter, const Vector3f& position) = 0;
    virtual bool SetEmitterVelocity(SoundEntityHandle emitter, const Vector3f& velocity) = 0;
    virtual bool SetEmitterHeading(SoundEntityHandle emitter, const Vector3f& heading) = 0;
    virtual bool SetEmitterMute(SoundEntityHandle emitter, bool mute) = 0;
    virtual bool IsEmitterValid(SoundEntityHandle emitter) = 0;
    virtual void RemoveEmitter(SoundEntityHandle emitter) = 0;
    virtual void SetListener(const Vector3f& position, const Vector3f& forward, const Vector3f& up, float timeStep) = 0;
    virtual void PauseAll(float fade) = 0;
    virtual void ResumeAll(float fade) = 0;
    virtual float GetChannelTime(ChannelHandle channel) = 0;
    virtual bool IsChannelDone(ChannelHandle channel) = 0;
    virtual ~SoundManagerInterface() = default;
    virtual ChannelHandle PlayVoice(const SoundPatchRef& patch, ChannelCallback onEnd, float param) = 0;
};

} // namespace se
