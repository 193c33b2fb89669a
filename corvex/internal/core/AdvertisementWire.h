#pragma once
// An advertisement as the host and update requests send it: 24 form
// parameters in a fixed order.
//
// | #  | parameter           | value                                     |
// | 1  | "advertisementid"   | match ID                                  |
// | 2  | "flags"             | always empty                              |
// | 3  | "description"       | name (UTF-8)                              |
// | 4  | "state"             | state                                     |
// | 5  | "ownerid"           | host profile ID                           |
// | 6  | "hostid"            | host profile ID again                     |
// | 7  | "visible"           | 1 or 0                                    |
// | 8  | "mapname"           | map name (UTF-8)                          |
// | 9  | "options"           | options, unchanged                        |
// | 10 | "passworded"        | 1 or 0                                    |
// | 11 | "password"          | the match password (UTF-8), empty if none |
// | 12 | "maxplayers"        | the number of slots                       |
// | 13 | "currentPlayers"    | always 1                                  |
// | 14 | "slotinfo"          | the slot text (AdvertisementSlots.h)      |
// | 15 | "automatchPoll_id"  | automatch poll ID                         |
// | 16 | "matchtype"         | match type                                |
// | 17 | "modname"           | the build's mod name                      |
// | 18 | "modversion"        | its mod version                           |
// | 19 | "moddllfile"        | its rules library's file name             |
// | 20 | "moddllchecksum"    | signed decimal of the library checksum    |
// | 21 | "datachecksum"      | signed decimal of the data checksum       |
// | 22 | "appbinarychecksum" | signed decimal of the executable checksum |
// | 23 | "cheatsenabled"     | 1 or 0                                    |
// | 24 | "arbitrated"        | 1 or 0                                    |
//
// The checksums go out as signed 32-bit decimals: all 32 bits set is "-1".
// The match's other fields (platform lobby, address, custom data, kind,
// session type, listed, stations, change number, removed players) are not
// sent.
#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/UrlBuilder.h"

namespace Corvex {

// `visible`: whether the match may be listed (the party decides).
void WriteAdvertisementParams(const MatchInfo& match, bool visible, const VersionAndDataChecksums& version,
                              HttpURLBuilder& request);

// The seven version parameters of the find requests, in their mixed-case
// names: "modName", "modVersion", "modDLLFile", "modDLLChecksum",
// "dataChecksum", "appBinaryChecksum", "cheatsEnabled".
void WriteFindVersionParams(const VersionAndDataChecksums& version, HttpURLBuilder& request);

} // namespace Corvex
