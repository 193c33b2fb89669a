#include "corvex/internal/core/AdvertisementWire.h"

#include <cstdio>

#include "corvex/internal/core/AdvertisementSlots.h"

namespace Corvex {
namespace {

int32_t SignedChecksum(uint32_t value)
{
    return static_cast<int32_t>(value);
}

} // namespace

void WriteAdvertisementParams(const MatchInfo& match, bool visible, const VersionAndDataChecksums& version,
                              HttpURLBuilder& request)
{
    const MatchAdvertisementInfo& ad = match.advertisement;
    request.SetParamInt64("advertisementid", ad.matchId);
    request.SetParam("flags", "");
    request.SetParamWString("description", ad.name);
    request.SetParamInt("state", ad.state);
    request.SetParamInt64("ownerid", ad.hostProfileId);
    request.SetParamInt64("hostid", ad.hostProfileId);
    request.SetParamInt("visible", visible ? 1 : 0);
    request.SetParamWString("mapname", ad.mapName);
    request.SetParam("options", ad.options);
    request.SetParamInt("passworded", ad.passworded ? 1 : 0);
    request.SetParamWString("password", match.password);
    char maxPlayers[16];
    std::snprintf(maxPlayers, sizeof maxPlayers, "%d", static_cast<int32_t>(ad.slots.Count()));
    request.SetParam("maxplayers", maxPlayers);
    request.SetParamInt("currentPlayers", 1);
    NarrowString slotText;
    SlotManager::GetStringFromSlots(ad.slots, slotText);
    request.SetParam("slotinfo", slotText);
    request.SetParamInt64("automatchPoll_id", match.automatchPollId);
    request.SetParamInt("matchtype", match.matchType);
    // A copy taken now: the game may set its record again before the call
    // goes out.
    const VersionAndDataChecksums own = version;
    request.SetParam("modname", own.modName);
    request.SetParam("modversion", own.modVersion);
    request.SetParam("moddllfile", own.modDLLFile);
    request.SetParamInt("moddllchecksum", SignedChecksum(own.modDLLChecksum));
    request.SetParamInt("datachecksum", SignedChecksum(own.dataChecksum));
    request.SetParamInt("appbinarychecksum", SignedChecksum(own.appBinaryChecksum));
    request.SetParamInt("cheatsenabled", own.cheatsEnabled ? 1 : 0);
    request.SetParamInt("arbitrated", match.arbitrated ? 1 : 0);
}

void WriteFindVersionParams(const VersionAndDataChecksums& version, HttpURLBuilder& request)
{
    request.SetParam("modName", version.modName);
    request.SetParam("modVersion", version.modVersion);
    request.SetParam("modDLLFile", version.modDLLFile);
    request.SetParamInt("modDLLChecksum", SignedChecksum(version.modDLLChecksum));
    request.SetParamInt("dataChecksum", SignedChecksum(version.dataChecksum));
    request.SetParamInt("appBinaryChecksum", SignedChecksum(version.appBinaryChecksum));
    request.SetParamInt("cheatsEnabled", version.cheatsEnabled ? 1 : 0);
}

} // namespace Corvex
