#pragma once
// The game's SoundInterface: how the simulation and the game rules play
// sounds. One per running game, made by the game object with its network
// game and handed to the rules; it has no state of its own and plays
// through the sound library (se::Interface) and the program's sound manager
// (se::SoundManagerInterface::Instance).
//
// Play and Play2D play without a position (the manager's Play2D and
// PlayVoice), Play3DAt at a world position; each answers the channel as a
// handle, or -1 when nothing plays: the library does not know the patch
// and `force` is false, there is no sound manager, or the manager started
// no channel. Main thread only.
#include "Engine/Sim/SoundInterface.h"

class ModSound final : public SoundInterface {
public:
    ModSound() = default;
    ~ModSound() override = default;
    ModSound(const ModSound&) = delete;
    ModSound& operator=(const ModSound&) = delete;

    int32_t Play(const char* patch, bool force) override;
    int32_t Play2D(const char* patch, bool force) override;
    int32_t Play3DAt(const char* patch, const float (&position)[3], bool force) override;
    // True for -1, without a sound manager, and once the manager reports
    // the channel done.
    bool IsFinished(int32_t handle) override;
    // Whether the sound library knows the patch; false for a null name.
    bool SoundExists(const char* patch) override;
};
