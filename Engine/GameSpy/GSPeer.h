#pragma once
// The GameSpy lobby library's peer: the one object through which the lobby
// keeps its player name and automatch options, and asks for sessions, room
// names, chat and team calls. The peer stores its name and options itself;
// everything else goes to the services the program registers
// (GSPeer::Services, backed by the online client); without them a query
// finds nothing and a request does nothing.
//
// One peer exists from before the program's main work to its exit; the
// program builds it in its start-up order and Instance() finds it.
// Main thread only.
#include <cstdint>
#include <string>

class GSLobbySessionDesc;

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
    // What the program behind the library provides. Defaults: nothing
    // known, nothing done.
    class Services {
    public:
        virtual ~Services() = default;
        virtual bool SessionGetDesc(uint64_t sessionId, GSLobbySessionDesc& out)
        {
            (void)sessionId, (void)out;
            return false;
        }
        virtual void SessionUpdate(uint64_t sessionId) { (void)sessionId; }
        virtual void RefreshRoomNames() {}
        virtual void ChatMessage(int32_t chatType, const std::u16string& recipient, const std::u16string& text)
        {
            (void)chatType, (void)recipient, (void)text;
        }
        virtual bool TeamLoadTeam(const std::u16string& team) { return (void)team, false; }
        virtual void TeamDeleteTeam(const std::u16string& team) { (void)team; }
        virtual void TeamInviteOrCancel(const std::u16string& player, const std::u16string& team, bool invite)
        {
            (void)player, (void)team, (void)invite;
        }
        virtual void TeamStartAM(bool start, bool secondFlag) { (void)start, (void)secondFlag; }
        virtual void TeamReplyInvite(bool accept) { (void)accept; }
    };
    // Not owned; withdrawn (null) before they go.
    static void RegisterServices(Services* services);
    static Services* GetServices();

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

    bool TeamLoadTeam(const std::u16string& team);
    void TeamDeleteTeam(const std::u16string& team);
    void TeamInviteOrCancel(const std::u16string& player, const std::u16string& team, bool invite);
    void TeamStartAM(bool start, bool secondFlag);

    // Calls that need no peer. SessionGetDesc answers true and fills `out`
    // for a known session.
    static bool SessionGetDesc(uint64_t sessionId, GSLobbySessionDesc& out);
    static void SessionUpdate(uint64_t sessionId);
    static void RefreshRoomNames();
    // Chat type 1 is one recipient.
    static void ChatMessage(int32_t chatType, const std::u16string& recipient, const std::u16string& text);
    static void TeamReplyInvite(bool accept);

private:
    GSAutoMatchOptions m_autoMatch;
    std::u16string m_playerName;
};
