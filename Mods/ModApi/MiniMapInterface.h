#pragma once
// What the game-rules module sees of the in-game minimap: it binds the map
// to a widget of its HUD, posts the blips and circles of what the player
// may see every time it refreshes them, places pings and steers the fog of
// war. The operations keep this order (the rules library is built against
// it: add nothing in between).
//
// Positions are world metres (x and z of the ground); a circle's radius is
// in normalised screen units and does not follow the map's zoom. Colours
// are 0xAARRGGBB, handed by pointer. Blips, circles and clearing go on to
// any minimap chained behind this one; pings and input stay with it.
//
// The program's implementation is MiniMap; the game screen owns it, so the
// interface has no public destructor. The rules receive it from
// UIInterface::GetMinimap. Main thread only.
#include <cstdint>

class Entity;
class Player;

class MiniMapInterface {
public:
    // Relation kinds of GetRelationColour.
    static constexpr int32_t kRelationSelf = 0;
    static constexpr int32_t kRelationAlly = 1;
    static constexpr int32_t kRelationEnemy = 2;
    static constexpr int32_t kRelationWorld = 3;

    // Binds the widget of that name on that screen (made when missing) and
    // fits the map into its rectangle.
    virtual void Bind(const char* screenName, const char* widgetName) = 0;
    virtual void Unbind() = 0;
    virtual void ClearBlips() = 0;
    // Coloured by the player's relation to the local player (no player: the
    // world's colour).
    virtual void AddPlayerBlip(float x, float z, const Player* player) = 0;
    virtual void AddColourBlip(float x, float z, const uint32_t* colour) = 0;
    virtual void AddCircle(float x, float z, float radius, const uint32_t* colour) = 0;
    // Pings last `duration` seconds (-1: until removed) and pulse with the
    // picture of the image file; a picture that does not load leaves a
    // ping that is never drawn. Each returns the ping's id.
    virtual int32_t AddEntityPing(const Entity* entity, float duration, const char* imageFile) = 0;
    virtual int32_t AddPositionPing(float x, float z, float duration, const char* imageFile) = 0;
    // Only for an entity of the local player; otherwise no ping is made and
    // the result (0) is no ping's id.
    virtual int32_t AddLocalEntityPing(const Entity* entity, float duration, const char* imageFile) = 0;
    virtual void RemovePing(int32_t id) = 0;
    virtual void ClearPings() = 0;
    // A blip for every fog-of-war ghost the map shows.
    virtual void AddGhostBlips() = 0;
    // While on, clicks on the map go to the world view's entity pick.
    virtual void SetTargetingMode(bool on) = 0;
    virtual void SetRevealAll(bool reveal) = 0;
    // Makes the terrain rebuild its fog-of-war texture; the reveal-all flag
    // stays as it is.
    virtual void RefreshFogOfWar() = 0;
    virtual bool IsRevealAll() = 0;
    // The bright interface colour of the relation kind (any other value:
    // the world's).
    virtual uint32_t GetRelationColour(int32_t kind) = 0;

protected:
    ~MiniMapInterface() = default;
};
