#pragma once
// The world state folder SMEG of scenarios (basic form) and saved games
// (full form): blueprint name tables, entities, squads, players, the
// world's and controllers' running state and the mission-scripting state.
//
// SMEG v2002: EBPT, ENTL(ENTY*), [EEFL(EETC*)], SBPT, SQDL(SQDD*), [SQXL],
// PLLS(PLYR*), [EPLS(EPIC*)], [WRLD], [ECLS(ECRT*)], [SCLS(SCRT*)], ZARV,
// [NXID] (bracketed: full form only). Objects are created through the
// current factories (SimFactories.h), which must be attached to `world`.
// NXID keeps the factories' next ids (entity, squad; 32-bit each); a saved
// game without it (older files) goes on past the highest id loaded.
// ZARV v3: EGRP, SGRP, MRKS, ZONS, the cinematics' table, then in the full
// form ZVAR and the running mission script's state ZSCR (Zarv::Save); v2
// has no ZSCR, v1 no ZONS.
//
// Reading checks every index, id and count against what exists: a bad one
// throws Chunky::Exception of type 7, which the file loaders catch.
class Chunky;
class World;

void WriteWorldState(Chunky& chunky, World& world, bool full);
void ReadWorldState(Chunky& chunky, World& world, bool full);

// Half extents of the playable area along x and z when no terrain is known.
inline constexpr float kDefaultWorldHalfExtent = 2048.0f;
inline constexpr float kWorldHeightLimit = 1024.0f;
