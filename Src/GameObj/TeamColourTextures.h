#pragma once
// The per-player textures of a model's team-colourable materials, made as
// the game loads so that the drawing only picks a shader variant by the
// owner's colour slot (TeamColourUIDefaults::FindByKey).
//
// A material takes part when its shader's flag is set (the models' way of
// marking it team-colourable), it has no variants yet, its diffuse channel
// has a texture and that texture has a default pattern beside it
// (TeamColour::PatternExists). It then gets kTeamColourSlots variants, and
// each player with a slot below that count gets its slot filled: a forced
// texture set's file when the defaults name one and it loads, else the
// texture painted with the player's customization (and badge and banner),
// else the exported texture itself. The first made texture also replaces
// the exported diffuse texture, which is flushed from the warehouse.
//
// Warnings (tag "PREC") name the model, the texture and the slot. Needs an
// open device and the warehouse. Main thread only.
#include <cstdint>
#include <vector>

class Player;
class RenderModel;
class TeamColourUIDefaults;

inline constexpr int32_t kTeamColourSlots = 8;

// fullRes: the painted textures keep the detail setting's size instead of
// one halving more.
void ApplyTeamColourTextures(const RenderModel& model, const std::vector<const Player*>& players,
                             const TeamColourUIDefaults& defaults, bool fullRes);
