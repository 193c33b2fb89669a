#pragma once
// How the simulation and the game rules play sounds: the program implements
// it over the sound library and hands one object per game to the rules.
//
// A sound handle is a 32-bit integer; -1 means no sound. A play call with a
// patch the sound library does not know plays nothing and returns -1 unless
// `force` asks to try anyway.
//
// The order of the operations is part of the interface.
#include <cstdint>

class SoundInterface {
public:
    static constexpr int32_t InvalidHandle = -1;

    virtual ~SoundInterface() = default;
    // Plays the patch without a position.
    virtual int32_t Play(const char* patch, bool force) = 0;
    // Plays the patch as a two-dimensional (interface) sound.
    virtual int32_t Play2D(const char* patch, bool force) = 0;
    // Plays the patch at a world position (x, y, z).
    virtual int32_t Play3DAt(const char* patch, const float (&position)[3], bool force) = 0;
    // True once the sound is no longer playing (and for -1).
    virtual bool IsFinished(int32_t handle) = 0;
    virtual bool SoundExists(const char* patch) = 0;
};
