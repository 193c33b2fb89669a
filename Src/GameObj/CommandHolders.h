#pragma once
// Which machine of a network game holds which player: a machine's commands
// act only for the players it holds. The game description gives the table
// (a human's player and the computers a machine runs belong to that
// machine's peer; observers hold none) and the game object changes it on
// the frame a drop is processed (a dropped human's player is held by
// nobody, a dropped machine's computers by the host that takes them over),
// which every machine does on the same frame. The controller judges every
// command of a frame against it before the frame runs, with the sender the
// frame's bundle gives each command, so every machine refuses the same
// commands.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>

class Player;
class World;
class WorldCommand;

class CommandHolders {
public:
    // The peer key of "no machine".
    static constexpr uint32_t kNobody = 0;

    // `peer` (a peer key, PeerKey) holds the player of that id from now on;
    // kNobody releases it.
    void SetHolder(int32_t playerId, uint32_t peer);
    // The player's holder, or kNobody.
    uint32_t GetHolder(int32_t playerId) const;
    size_t GetCount() const { return m_holders.size(); }
    void Clear() { m_holders.clear(); }

    // Null when `command`, sent by `peer`, acts only for players that peer
    // holds; else why not. What a command acts for: the player it names,
    // every player among its receivers, the owner of every receiver entity
    // and squad (and of a squad's members); for GiveResources its player
    // target, whose stock it changes; for Destroy, which acts on its
    // targets as on its receivers, the owners of its target entities and
    // squads. Other targets (what an attack or a move aims at) may be
    // anyone's. A receiver nobody owns is held by no machine. The world
    // must be the one the command was decoded against (it only reads).
    const char* Judge(const WorldCommand& command, uint32_t peer, const World& world) const;

private:
    bool Holds(uint32_t peer, const Player* player) const;

    std::map<int32_t, uint32_t> m_holders; // player id to peer key
};
