/*
 * Carries chat lines from the local user, from peers and from the game itself to registered
 * observers, and passes them to a recorder. Typed and received lines become a Message in
 * AddMessage, system lines in ShowSystemMessage; both end in ShowMessage, which judges visibility
 * once and tells the observers. Visibility rests on the world and rules given to SetWorld, so the
 * same line can be shown or hidden as players die. The adapter at the end is one such observer and
 * turns each message into a recorded command.
 */
#include "Src/GameObj/GameObjChat.h"

#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameSetup/GameInfoOnline.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Up to this many observers a message is delivered without allocating.
constexpr size_t kObserverSnapshotInPlace = 128;

// The first `limit` UTF-16 units, without leaving half a surrogate pair at
// the end.
std::u16string_view CutText(std::u16string_view text, size_t limit)
{
    if (text.size() <= limit) return text;
    size_t length = limit;
    // A high surrogate as the last kept unit would lose its partner, so it goes too: with limit 5
    // and a pair at units 4 and 5, four units remain. The length test covers a limit of 0.
    if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
    return text.substr(0, length);
}

// Strips only the space character, not tabs or line breaks; text made of spaces alone gives an
// empty view.
std::u16string_view TrimBlanks(std::u16string_view text)
{
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) return {};
    const size_t last = text.find_last_not_of(u' ');
    return text.substr(first, last - first + 1);
}

} // namespace

// ------------------------------------------------------------ GameObjChat

GameObjChat::GameObjChat(const char16_t* name, int32_t simPlayerId, int32_t value)
    : m_name(name ? name : u""), m_simPlayerId(simPlayerId), m_value(value)
{}

GameObjChat::~GameObjChat() = default;

// Both pointers are kept, not owned, and may be null. They are read again for later messages, so
// they must be replaced before their objects go away.
void GameObjChat::SetWorld(const World* world, GameRulesInterface* rules)
{
    m_world = world;
    m_rules = rules;
}

// The observer is not owned and must be removed before it is destroyed. Adding it twice gets it
// told twice, while one removal drops both entries.
void GameObjChat::AddObserver(Observer* observer)
{
    m_observers.push_back(observer);
}

void GameObjChat::RemoveObserver(Observer* observer)
{
    std::erase(m_observers, observer);
}

// An unknown id counts as not living, and so does every id while no world is set; the visibility
// test then treats the local user as out of play and shows everything.
bool GameObjChat::IsLivingPlayer(int32_t simPlayerId) const
{
    const Player* player = m_world ? m_world->GetPlayerFromID(simPlayerId) : nullptr;
    return player != nullptr && !player->IsPlayerDead();
}

bool GameObjChat::IsVisibleToLocalUser(const Message& message) const
{
    const int32_t local = m_simPlayerId;
    const int32_t sender = message.senderId;
    // Observers and the dead read what the dead and observers write.
    const bool localOutOfPlay = !IsLivingPlayer(local);
    // A dead sender's line is judged here whatever its audience, so a living user does not see it
    // even when it was meant for everyone.
    if (message.kind == Kind_System || message.kind == Kind_NoPlayer || !IsLivingPlayer(sender)) {
        return message.kind == Kind_System || localOutOfPlay;
    }
    if (message.kind != Kind_Player) return false;
    switch (message.audience) {
    case Audience_Everyone:
    case Audience_System: return true;
    case Audience_Allies:
        if (localOutOfPlay) return true;
        // Without rules there are no alliances to ask about, so only the user's own line passes.
        return m_rules != nullptr ? m_rules->AreAllies(local, sender) : local == sender;
    default: return false;
    }
}

void GameObjChat::ShowMessage(const Message& message)
{
    const bool visible = IsVisibleToLocalUser(message);
    // Observers may come and go while they are told: tell those present now
    // that are still present at their turn.
    std::array<Observer*, kObserverSnapshotInPlace> inPlace;
    std::vector<Observer*> onHeap;
    const size_t count = m_observers.size();
    Observer** snapshot = inPlace.data();
    if (count <= inPlace.size()) {
        std::copy(m_observers.begin(), m_observers.end(), inPlace.begin());
    } else {
        onHeap = m_observers;
        snapshot = onHeap.data();
    }
    for (size_t i = 0; i < count; ++i) {
        Observer* observer = snapshot[i];
        // An observer removed by an earlier one in this round may already be deleted, so its
        // pointer is looked up before use. One added during the round first hears the next
        // message.
        if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) continue;
        observer->OnChatMessage(message, visible);
    }
}

void GameObjChat::ShowSystemMessage(std::u16string_view text)
{
    Message message;
    message.senderId = 0;
    message.kind = Kind_System;
    message.audience = Audience_System;
    message.text = CutText(text, kMaxShownLength);
    ShowMessage(message);
}

void GameObjChat::AddMessage(std::u16string_view name, int32_t senderId, bool allies, std::u16string_view text)
{
    Message message;
    message.senderName = name;
    message.text = CutText(text, kMaxShownLength);
    if (senderId != 0) {
        message.senderId = senderId;
        message.kind = Kind_Player;
        message.audience = allies ? Audience_Allies : Audience_Everyone;
    } else {
        // Id 0 means no player: the allies flag is dropped, and only users out of play see the
        // line.
        message.senderId = 0;
        message.kind = Kind_NoPlayer;
        message.audience = Audience_Everyone;
    }
    ShowMessage(message);
}

bool GameObjChat::AddReceivedMessage(int32_t senderId, uint64_t profileId, bool allies, std::u16string_view text)
{
    const Player* player = m_world && senderId != 0 ? m_world->GetPlayerFromID(senderId) : nullptr;
    if (player != nullptr) {
        AddMessage(player->GetName(), senderId, allies, text);
        return true;
    }
    NetworkSessionState* session = GetNetworkSessionState();
    std::u16string profileName;
    // Without a player or a profile name there is nobody to attribute the line to, so nothing is
    // shown and the caller gets false.
    if (session == nullptr || !session->GetProfileName(profileId, profileName)) return false;
    AddMessage(profileName, 0, allies, text);
    return true;
}

bool GameObjChat::Send(std::u16string_view name, int32_t senderId, bool allies, std::u16string_view text)
{
    // The chat entry holds at most kSendBufferLength - 1 characters; a longer
    // line from elsewhere (a script) is cut to what the buffer holds.
    const std::u16string line(TrimBlanks(CutText(TrimBlanks(text), kSendBufferLength - 1)));
    if (line.empty()) return false;

    NetworkSessionState* session = GetNetworkSessionState();
    if (session != nullptr && session->IsInMatch()) {
        const GameMsgChat message(static_cast<uint32_t>(senderId), allies, line);
        // Header, sender, flag and count take 10 bytes; the rest is slack.
        std::vector<uint8_t> buffer(line.size() * 2 + 66);
        if (GameNetMessage::StreamMessageOut(message, buffer)) {
            session->SendGameData(0, buffer.data(), buffer.size());
        }
    }
    // The local display does not depend on the network: the line appears here without a match, and
    // also when it could not be encoded.
    AddMessage(name, senderId, allies, line);
    return true;
}

bool GameObjChat::SendChat(bool allies, std::u16string_view text)
{
    return Send(m_name, m_simPlayerId, allies, text);
}

// ----------------------------------------------- GameRecorder2ChatAdapter

GameRecorder2ChatAdapter::GameRecorder2ChatAdapter(GameObjChat& chat, RecordFunction record)
    : m_chat(chat), m_record(std::move(record))
{
    m_chat.AddObserver(this);
}

// The function holds the game by reference, so the game must outlive this adapter.
GameRecorder2ChatAdapter::GameRecorder2ChatAdapter(GameObjChat& chat, GameObj& game)
    : GameRecorder2ChatAdapter(chat, [&game](const RecordedCmd& command) { game.RecordCommand(command); })
{}

// The chat must still exist here, so the adapter has to be destroyed before it.
GameRecorder2ChatAdapter::~GameRecorder2ChatAdapter()
{
    m_chat.RemoveObserver(this);
}

void GameRecorder2ChatAdapter::OnChatMessage(const GameObjChat::Message& message, bool visible)
{
    (void)visible; // a replay decides again for whoever watches
    // Lines hidden from the local user are recorded as well. An empty function records nothing.
    if (m_record) m_record(RecordedChatCmd(message));
}
