/*
 * Lets code that needs a sound manager run in a test without starting a channel. Patch look-ups
 * and channel time and done queries go on to se::Interface, so their answers depend on that
 * library's state. Each pure virtual of the interface is covered, so the class can be created as
 * it stands; the volume and playlist operations keep the base's empty versions.
 */
#pragma once
// A sound manager for tests: every operation does nothing (plays nothing,
// answers "no emitter"), except the look-ups, which ask the sound library.
// Tests derive from it and override what they watch.
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundManagerInterface.h"

class QuietSoundManager : public se::SoundManagerInterface {
public:
    void PreloadSound(const char*, const char*) override {}
    se::SoundPatchRef GetSoundPatch(const char* name) override { return se::Interface::GetSoundPatch(name); }
    // The end callback is dropped and never runs, here and in Play2D and PlayVoice; a test of code
    // that waits for it must override these.
    se::ChannelHandle Play3D(const se::SoundPatchRef&, const se::Vector3f&, se::ChannelCallback) override
    {
        return se::ChannelHandle::Invalid;
    }
    se::ChannelHandle Play2D(const se::SoundPatchRef&, se::ChannelCallback, float) override
    {
        return se::ChannelHandle::Invalid;
    }
    se::ChannelHandle PlayVoice(const se::SoundPatchRef&, se::ChannelCallback, float) override
    {
        return se::ChannelHandle::Invalid;
    }
    void StopChannel(se::ChannelHandle, float) override {}
    void SetChannelVolume(se::ChannelHandle, float, float) override {}
    void SetChannelPosition(se::ChannelHandle, const se::Vector3f&) override {}
    se::SoundEntityHandle AddEmitter(const se::SoundPatchRef&, const se::Vector3f&) override
    {
        return se::SoundEntityHandle::Invalid;
    }
    bool SetEmitterPosition(se::SoundEntityHandle, const se::Vector3f&) override { return false; }
    bool SetEmitterVelocity(se::SoundEntityHandle, const se::Vector3f&) override { return false; }
    bool SetEmitterHeading(se::SoundEntityHandle, const se::Vector3f&) override { return false; }
    bool SetEmitterMute(se::SoundEntityHandle, bool) override { return false; }
    bool IsEmitterValid(se::SoundEntityHandle) override { return false; }
    void RemoveEmitter(se::SoundEntityHandle) override {}
    void SetListener(const se::Vector3f&, const se::Vector3f&, const se::Vector3f&, float) override {}
    void PauseAll(float) override {}
    void ResumeAll(float) override {}
    float GetChannelTime(se::ChannelHandle channel) override { return se::Interface::ChannelGetTimePosition(channel); }
    // The invalid handle returned by the play operations counts as done, so code that polls for
    // the end moves on at once.
    bool IsChannelDone(se::ChannelHandle channel) override { return se::Interface::ChannelIsDone(channel); }
};
