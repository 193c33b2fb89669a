// The sound manager's data files: playlists and channel settings.
//
// Playlist file (e.g. "Data:SoundPlaylistMusic.lua"):
//     playlist = {
//         tracks = { "theme_a", "theme_b" },  -- sound names, or names under
//                                             -- the player's root folder
//         silence_min = 2,                    -- seconds between tracks
//         silence_max = 8,
//         order = true,                       -- false: shuffled each pass
//     }
// Channel settings ("Data:SoundConfig.lua"):
//     channel_settings = { mute_volume = 0.1, mute_fade = 0.5, stop_fade = 0.5 }
// Every value is required.
#include "Src/App/SoundManager.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/App/SoundManagerPlaylist.h"

#include <string>

namespace {

// A key that is absent and one that holds another type raise the same exception. Both loaders
// below catch it and return false, so no number is ever defaulted.
float RequireNumber(const LuaConfig& config, const char* key)
{
    float value = 0.0f;
    if (config.GetType(key) != LuaConfig::TypeNumber || !LCGetFloat(config, key, value)) {
        throw LuaRead::Exception(std::string("missing variable '") + key + "'");
    }
    return value;
}

} // namespace

bool SoundManager::LoadPlaylist(PlaylistChannel channel, const char* file)
{
    PlaylistPlayer* player = Player(channel);
    if (!player) return false;
    // The old playlist is stopped and emptied before the file is read, so a file that fails to
    // load leaves the channel without tracks, not on its previous list.
    player->Clear();
    const char* name = file ? file : "";

    LuaConfig config("playlist");
    if (!LuaConfigSave::LoadLua(config, name)) {
        dbTracef("SOUND -- failed to load playlist '%s'", name);
        return false;
    }
    try {
        LuaRead::ReadTable(config, "playlist", true);
        LuaRead::ReadTable(config, "tracks", true);
        // Tracks join the player in the order of this walk, which is the order played when "order"
        // is true. One entry that is not a string rejects the whole file.
        for (auto it = config.IterateBegin(); it != config.IterateEnd(); ++it) {
            std::string track;
            if (it.GetType() != LuaConfig::TypeString || !LCGetString(config, it.GetName(), track)) {
                throw LuaRead::Exception(std::string("missing variable '") + it.GetName() + "'");
            }
            player->AddTrack(track.c_str()); // unknown sounds are passed over
        }
        // Closes "tracks", so that the keys below are looked up in "playlist" again.
        config.PopTable();
        const float silenceMin = RequireNumber(config, "silence_min");
        const float silenceMax = RequireNumber(config, "silence_max");
        player->SetSilence(silenceMin, silenceMax); // a bad range keeps the previous one
        bool inOrder = false;
        LuaRead::ReadBool(config, "order", inOrder, true);
        player->SetFlag(PlaylistPlayer::Flag_InOrder, inOrder);
        // With looping on, OnNextTrack begins a new pass after the last track instead of going
        // idle. Loading starts nothing; that takes a call to Start.
        player->SetFlag(PlaylistPlayer::Flag_Loop, true);
        config.PopTable();
    } catch (const LuaRead::Exception& e) {
        dbTracef("SOUND -- failed to load playlist '%s': %s", name, e.what());
        // Drops the tracks added before the error. A silence range already set stays, as Clear
        // does not touch it.
        player->Clear();
        return false;
    }
    return true;
}

bool SoundManager::LoadChannelSettings(const char* file)
{
    const char* name = file ? file : "";
    LuaConfig config("channel settings");
    if (!LuaConfigSave::LoadLua(config, name)) {
        dbTracef("SOUND -- failed to load channel settings '%s'", name);
        return false;
    }
    try {
        LuaRead::ReadTable(config, "channel_settings", true);
        const float muteVolume = RequireNumber(config, "mute_volume");
        const float muteFade = RequireNumber(config, "mute_fade");
        const float stopFade = RequireNumber(config, "stop_fade");
        // All three values are checked before either player is touched, so a bad file changes
        // neither channel. The conditions are negated so that NaN, which fails every comparison,
        // is refused too.
        if (!(muteVolume >= 0.0f && muteVolume <= 1.0f)) throw LuaRead::Exception("mute_volume out of bounds");
        if (!(muteFade >= 0.0f)) throw LuaRead::Exception("mute_fade out of bounds");
        if (!(stopFade >= 0.0f)) throw LuaRead::Exception("stop_fade out of bounds");
        config.PopTable();
        // SetChannelSettings tests the same bounds, so it cannot refuse these values and its
        // result is not needed.
        for (PlaylistPlayer* player : {Player(PC_Music), Player(PC_Ambient)}) {
            player->SetChannelSettings(muteVolume, muteFade, stopFade);
        }
    } catch (const LuaRead::Exception& e) {
        dbTracef("SOUND -- failed to load channel settings '%s': %s", name, e.what());
        return false;
    }
    return true;
}
