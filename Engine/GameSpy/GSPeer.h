#pragma once
// The GameSpy lobby library's peer: the one object through which the lobby
// keeps its player name and automatch options. Local only: nothing goes on
// the network; the peer stores what it is told.
//
// One peer exists from before the program's main work to its exit; the
// program builds it in its start-up order and Instance() finds it.
// Main thread only.
#include <cstdint>
#include <string>

// Automatch options, read and written in place by the lobby.
struct GSAutoMatchOptions {
    int32_t players = 2; // at least 2
    int32_t race = 0;    // race index; the race count means "random"
    bool ranked = false;
    std::u16string forceName;

    // Back to the defaults above.
    void Reset();
    void Copy(const GSAutoMatchOptions& other);
    // Ranked games take these options from the ranking rules: ranked set,
    // two players.
    void RankedOptions();
};

class GSPeer {
public:
    GSPeer();
    ~GSPeer();
    GSPeer(const GSPeer&) = delete;
    GSPeer& operator=(const GSPeer&) = delete;

    // The live peer, or null before it is built and after it is destroyed.
    static GSPeer* Instance();

    // Prepares the library's systems for the peer; idempotent. True once
    // they are up.
    static bool InitialiseSystems();
    static bool SystemsInitialised();

    GSAutoMatchOptions& AutoMatchGetOptions() { return m_autoMatch; }
    void PlayerSetName(const std::u16string& name) { m_playerName = name; }
    const std::u16string& PlayerGetName() const { return m_playerName; }

private:
    GSAutoMatchOptions m_autoMatch;
    std::u16string m_playerName;
};
