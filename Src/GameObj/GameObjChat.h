#pragma once
// The chat of a running game: typed lines of the local user, lines received
// from the peers, notices of the game itself and lines replayed from a
// recording all become chat messages (GameObjChat::Message) that the chat
// hands to its observers, each with whether the local user may read it.
//
// Who reads what: a notice of the game reaches everybody. A living player's
// line to everyone reaches everybody; one to its allies reaches the players
// the game rules call its allies, and the dead and observers. A line of
// someone without a living player (a dead player, an observer, a sender
// with no player at all) reaches only the dead and observers. The local
// user is the chat's simulation player id; a user whose id names no world
// player is an observer.
//
// Observers (not owned; the chat widget of the game screen and the recorder
// adapter below) are told in registration order and may register or
// unregister, themselves or others, while they are told: each message goes
// to the observers registered when it was shown that are still registered
// at their turn.
//
// The game object owns one chat per game (made and deleted by the start-up
// list's "UI" step) and is its recorded-chat target, so replayed lines pass
// the same visibility rules for whoever watches. The world and the game
// rules are not owned and may be null (then nobody counts as a player).
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Src/GameObj/RecordedCommand.h"

class GameObj;
class GameRulesInterface;
class World;

class GameObjChat final : public RecordedChatTarget {
public:
    // The record shown to the observers is the one recordings keep.
    using Message = GameObjChatMessage;

    enum Kind : int32_t { Kind_Player = 0, Kind_NoPlayer = 1, Kind_System = 2 };
    enum Audience : int32_t { Audience_Everyone = 0, Audience_Allies = 1, Audience_System = 2 };

    // A shown message's text keeps at most this many characters.
    static constexpr size_t kMaxShownLength = 95;
    // Send trims a line into a buffer of this many characters, terminator
    // included: a longer line is cut to kSendBufferLength - 1 characters.
    static constexpr size_t kSendBufferLength = 512;

    class Observer {
    public:
        virtual ~Observer() = default;
        // `visible`: whether the local user may read the message.
        virtual void OnChatMessage(const Message& message, bool visible) = 0;
    };

    // The local user's name (null counts as empty), simulation player id,
    // and a value kept for the game (0 in every game).
    GameObjChat(const char16_t* name, int32_t simPlayerId, int32_t value);
    ~GameObjChat() override;
    GameObjChat(const GameObjChat&) = delete;
    GameObjChat& operator=(const GameObjChat&) = delete;

    // The game's world (its players, dead ones included) and the rules that
    // tell allies apart; neither is owned, both must outlive their use here
    // or be replaced first. Without rules a player is only its own ally.
    void SetWorld(const World* world, GameRulesInterface* rules);

    // Appends (the same observer may be added twice and is then told twice).
    void AddObserver(Observer* observer);
    // Removes every entry of the observer.
    void RemoveObserver(Observer* observer);
    size_t GetObserverCount() const { return m_observers.size(); }

    // Computes whether the local user may read the message and tells the
    // observers (see the header comment). Also the recorded-chat target's
    // call for replayed lines.
    void ShowMessage(const Message& message) override;
    // A notice of the game to every observer (text cut to kMaxShownLength).
    void ShowSystemMessage(std::u16string_view text);
    // Builds and shows a line (text cut to kMaxShownLength): with a sender
    // id, a player's line to its allies or to everyone; with id 0, a line of
    // a sender without a player, to everyone.
    void AddMessage(std::u16string_view name, int32_t senderId, bool allies, std::u16string_view text);
    // A line received from a peer. `senderId` is the simulation player of
    // the sending peer's slot, as the game resolved it from the session (0
    // when the peer holds no player slot); it is never taken from the id
    // written in the message, so a peer cannot speak as another player or
    // past the allies-only rule. A world player of that id gives the name;
    // otherwise the online account's name of `profileId` shows the line
    // with id 0. False, nothing shown, when neither gives a name.
    bool AddReceivedMessage(int32_t senderId, uint64_t profileId, bool allies, std::u16string_view text);
    // Sends a line to every peer of the current match (when in one) and
    // shows it here. The line is trimmed of leading and trailing blanks
    // first; a line with nothing left is neither sent nor shown. The peers
    // get the whole trimmed line, this chat shows its first kMaxShownLength
    // characters. False when nothing was sent or shown.
    bool Send(std::u16string_view name, int32_t senderId, bool allies, std::u16string_view text);
    // Send with the chat's own name and id.
    bool SendChat(bool allies, std::u16string_view text);

    // Whether the local user may read the message.
    bool IsVisibleToLocalUser(const Message& message) const;

    const std::u16string& GetName() const { return m_name; }
    int32_t GetSimPlayerId() const { return m_simPlayerId; }
    int32_t GetValue() const { return m_value; }

private:
    // Alive: a world player of that id that is not dead.
    bool IsLivingPlayer(int32_t simPlayerId) const;

    std::u16string m_name;
    int32_t m_simPlayerId;
    int32_t m_value;
    const World* m_world = nullptr;        // not owned
    GameRulesInterface* m_rules = nullptr; // not owned
    std::vector<Observer*> m_observers;    // not owned, in registration order
};

// Keeps every chat message in the game's recording, whether or not the
// local user could read it: a replay decides visibility again for whoever
// watches. Registers with the chat while it exists (the chat must outlive
// it: the game deletes the adapter before the chat).
class GameRecorder2ChatAdapter final : public GameObjChat::Observer {
public:
    // Hands each message to `record` as a RecordedChatCmd.
    using RecordFunction = std::function<void(const RecordedCmd& command)>;
    GameRecorder2ChatAdapter(GameObjChat& chat, RecordFunction record);
    // Records through the game object (GameObj::RecordCommand), which keeps
    // the command only while a recording is being made.
    GameRecorder2ChatAdapter(GameObjChat& chat, GameObj& game);
    ~GameRecorder2ChatAdapter() override;
    GameRecorder2ChatAdapter(const GameRecorder2ChatAdapter&) = delete;
    GameRecorder2ChatAdapter& operator=(const GameRecorder2ChatAdapter&) = delete;

    void OnChatMessage(const GameObjChat::Message& message, bool visible) override;

private:
    GameObjChat& m_chat; // not owned
    RecordFunction m_record;
};
