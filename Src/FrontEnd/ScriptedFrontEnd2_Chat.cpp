// The scripted front end's chat functions (see ScriptedFrontEnd2.h):
// channels, channel lines, whispers and the offline mailbox of the online
// client, each blocking like the other online functions and leaving a
// line "SFE -- Online: ..." for each outcome. What other players wrote is
// traced bounded and without control characters.
#include "Src/FrontEnd/ScriptedFrontEnd2.h"
#include "Src/FrontEnd/ScriptedFrontEnd2Online.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"

namespace {

// Turns the online client's event-driven chat into calls that return an answer. A join or a send
// first makes sure a shared event collector exists, then issues its request, then pumps until an
// outcome event of the matching code can be taken from the collector's queue. The waiting calls
// take received lines and whispers from that same queue, so text that arrived during an earlier
// call still reaches them. The channel list and the mailbox are polled instead. An outcome counts
// as success with result 0; another result, or no event in time, is a failure.
constexpr uint32_t kChatPassMs = ScriptedOnline::kPassMs;
// The bound applies when an event is stored as well as when a trace is written, so queued text is
// already cut and is not the full message.
constexpr size_t kChatTracedText = 80;

// Null while no network manager exists. Callers test this before they touch the interface or the
// collector.
Corvex::ChatInterface* ScriptChat()
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    return manager != nullptr ? &manager->GetChatInterface() : nullptr;
}

// A null script argument becomes an empty string here, so callers pass names and texts on
// unchecked. The converted string stays in a local because the wide string is built from its
// pointer.
Corvex::WideString ChatScriptWide(const char* text)
{
    const std::u16string wide = Localizer::String2LocString(text != nullptr ? text : "").text;
    return Corvex::WideString(wide.c_str());
}

std::string ChatTraceable(const Corvex::WideString& text)
{
    return ScriptedOnline::TraceableText(text, kChatTracedText);
}

// What the chat listeners heard since the script's first chat call, in
// order; each wait takes the first of its kind.
class ScriptChatEvents final : public Corvex::ChatListener {
public:
    // One event flattened to the fields the script functions use. A field its kind of event does
    // not carry keeps the default, so a result of -99 in a trace means that no outcome was heard,
    // as opposed to a code that came with an event.
    struct Heard {
        int32_t code = -1;
        int32_t result = -99;
        int32_t chatroomID = -1;
        int32_t members = 0;
        std::string sender;
        std::string text;
    };
    // Copies what is needed out of the event, since the queue outlives this call. Received lines
    // and whispers carry no result and leave it at -99, so their waits look at the text and not at
    // the result.
    void OnEvent(const Corvex::Event& event) override
    {
        Heard heard;
        heard.code = event.GetCode();
        if (const auto* join = dynamic_cast<const Corvex::ChatJoinChannelEvent*>(&event)) {
            heard.result = join->info.result;
            heard.chatroomID = join->info.chatroomID;
            heard.members = static_cast<int32_t>(join->info.members.Count());
        } else if (const auto* line = dynamic_cast<const Corvex::ChatReceiveChatEvent*>(&event)) {
            heard.chatroomID = line->message.chatroomID;
            heard.sender = ChatTraceable(line->message.sender.alias);
            heard.text = ChatTraceable(line->message.text);
        } else if (const auto* whisper = dynamic_cast<const Corvex::ChatReceiveWhisperNotifyEvent*>(&event)) {
            heard.sender = ChatTraceable(whisper->message.sender.alias);
            heard.text = ChatTraceable(whisper->message.text);
        } else if (const auto* text = dynamic_cast<const Corvex::ChatSendTextEvent*>(&event)) {
            heard.result = text->info.result;
            heard.chatroomID = text->info.chatroomID;
        } else if (const auto* sent = dynamic_cast<const Corvex::ChatSendWhisperEvent*>(&event)) {
            heard.result = sent->info.result;
        } else if (const auto* mail = dynamic_cast<const Corvex::ChatSendOfflineMessageEvent*>(&event)) {
            heard.result = mail->info.result;
        } else if (const auto* gone = dynamic_cast<const Corvex::ChatDeleteOfflineMessageEvent*>(&event)) {
            heard.result = gone->info.result;
        } else {
            // Kinds that no function here waits for are dropped, which keeps them from piling up
            // in the queue.
            return;
        }
        m_heard.push_back(heard);
    }
    // Waits up to `passes` for the first event of the code; false (nothing
    // taken) when none came.
    bool Take(int32_t code, int64_t passes, Heard& out)
    {
        // Runs as the pump's condition. It looks for the code alone, oldest entry first, and
        // leaves entries of other codes in place: with a whisper queued ahead of a channel line, a
        // wait for the line takes the line and the whisper stays for its own wait.
        auto find = [&] {
            for (auto it = m_heard.begin(); it != m_heard.end(); ++it) {
                if (it->code != code) continue;
                out = *it;
                // The entry is copied out before this, and the lambda returns right after it,
                // because erasing from a deque invalidates the loop's iterator.
                m_heard.erase(it);
                return true;
            }
            return false;
        };
        return ScriptedOnline::PumpOnlineUntil(passes, find);
    }

private:
    std::deque<Heard> m_heard;
};

// One collector for the manager that exists.
ScriptChatEvents& ScriptChatHeard()
{
    // Created on first use and kept between script calls, so events heard while one function pumps
    // are there for the next one.
    static std::unique_ptr<ScriptChatEvents> events;
    static Corvex::NetworkManager* owner = nullptr;
    // A different manager instance gets a new collector. Events still queued from the earlier
    // manager go with the old one and cannot answer a wait on the new one.
    if (!events || owner != Corvex::NetworkManager::Instance()) {
        events = std::make_unique<ScriptChatEvents>();
        owner = Corvex::NetworkManager::Instance();
    }
    return *events;
}

// Converts seconds to pump passes: at 100 ms a pass, 5 seconds give 5 * 1000 / 100 = 50. Negative
// seconds count as 0, and widening to 64 bits before the multiplication keeps large waits from
// overflowing an int.
int64_t ChatPasses(int seconds)
{
    return static_cast<int64_t>(seconds < 0 ? 0 : seconds) * 1000 / kChatPassMs;
}

} // namespace

bool ScriptedFrontEnd2::OnlineJoinChannel(int channel)
{
    Corvex::ChatInterface* chat = ScriptChat();
    if (chat == nullptr || !OnlineIsLoggedIn()) {
        dbTracef("SFE -- Online: not logged in: no channel to join");
        return false;
    }
    // Fetched before the request goes out: on the script's first chat call this creates the
    // collector, and an outcome raised before it exists would be missed.
    ScriptChatEvents& events = ScriptChatHeard();
    // The list is fetched at the first look; the channel must be on it.
    Corvex::WideString name;
    // Asks for the channels on every pass but ignores the array. What ends the wait is the name
    // lookup, which also fills the name for the last trace.
    const bool listed = ScriptedOnline::PumpOnlineUntil(kOnlineWaitPasses, [&] {
        NetworkArray<Corvex::ChatChannel> channels;
        chat->GetChannels(channels);
        return chat->GetChannelName(channel, name);
    });
    if (!listed) {
        dbTracef("SFE -- Online: channel %d is not on the list", channel);
        return false;
    }
    // A join refused on the spot returns -1, so the function leaves here and does not spend the
    // whole wait on an outcome.
    if (chat->JoinChannel(channel, 0) == -1) {
        dbTracef("SFE -- Online: the join of channel %d was refused", channel);
        return false;
    }
    ScriptChatEvents::Heard joined;
    // Both a timeout and a refusal by result end here. The traced number tells them apart: -99
    // when no event came, otherwise the event's own result.
    if (!events.Take(Corvex::EventCodes::ChatJoinChannelEvent, kOnlineWaitPasses, joined) || joined.result != 0) {
        dbTracef("SFE -- Online: the join of channel %d failed (%d)", channel, joined.result);
        return false;
    }
    dbTracef("SFE -- Online: joined channel %d '%s' with %d members", channel, ChatTraceable(name).c_str(),
             joined.members);
    return true;
}

bool ScriptedFrontEnd2::OnlineSay(int channel, const char* text)
{
    Corvex::ChatInterface* chat = ScriptChat();
    if (chat == nullptr || !OnlineIsLoggedIn()) {
        dbTracef("SFE -- Online: not logged in: nothing said");
        return false;
    }
    ScriptChatEvents& events = ScriptChatHeard();
    // The call's own return is not looked at; success is judged by the send event taken below.
    chat->SendText(channel, ChatScriptWide(text));
    ScriptChatEvents::Heard said;
    if (!events.Take(Corvex::EventCodes::ChatSendTextEvent, kOnlineWaitPasses, said) || said.result != 0) {
        dbTracef("SFE -- Online: the line in channel %d was refused (%d)", channel, said.result);
        return false;
    }
    dbTracef("SFE -- Online: said in channel %d: '%s'", channel, ChatTraceable(ChatScriptWide(text)).c_str());
    return true;
}

bool ScriptedFrontEnd2::OnlineWaitForChannelLine(int seconds)
{
    ScriptChatEvents::Heard line;
    // Needs a manager but no login check. The null test comes first, so no collector is made
    // without a manager. A line already queued satisfies the wait, and lines from any channel
    // count.
    if (ScriptChat() == nullptr ||
        !ScriptChatHeard().Take(Corvex::EventCodes::ChatReceiveChatEvent, ChatPasses(seconds), line)) {
        dbTracef("SFE -- Online: no channel line within %d s", seconds);
        return false;
    }
    dbTracef("SFE -- Online: channel %d: '%s' says '%s'", line.chatroomID, line.sender.c_str(), line.text.c_str());
    return true;
}

bool ScriptedFrontEnd2::OnlineWhisper(const char* name, const char* text)
{
    Corvex::ChatInterface* chat = ScriptChat();
    if (chat == nullptr || !OnlineIsLoggedIn()) {
        dbTracef("SFE -- Online: not logged in: no whisper sent");
        return false;
    }
    ScriptChatEvents& events = ScriptChatHeard();
    // The recipient is given by name, and the outcome event is not matched against that name, just
    // by its code.
    chat->SendWhisperByName(ChatScriptWide(name), ChatScriptWide(text));
    ScriptChatEvents::Heard sent;
    if (!events.Take(Corvex::EventCodes::ChatSendWhisperEvent, kOnlineWaitPasses, sent) || sent.result != 0) {
        dbTracef("SFE -- Online: the whisper to '%s' was refused (%d)", ChatTraceable(ChatScriptWide(name)).c_str(),
                 sent.result);
        return false;
    }
    dbTracef("SFE -- Online: whispered to '%s'", ChatTraceable(ChatScriptWide(name)).c_str());
    return true;
}

bool ScriptedFrontEnd2::OnlineWaitForWhisper(int seconds)
{
    ScriptChatEvents::Heard whisper;
    // Whispers have a code of their own, so this wait never uses up a channel line, nor the other
    // way round.
    if (ScriptChat() == nullptr ||
        !ScriptChatHeard().Take(Corvex::EventCodes::ChatReceiveWhisperNotifyEvent, ChatPasses(seconds), whisper)) {
        dbTracef("SFE -- Online: no whisper within %d s", seconds);
        return false;
    }
    dbTracef("SFE -- Online: '%s' whispers '%s'", whisper.sender.c_str(), whisper.text.c_str());
    return true;
}

bool ScriptedFrontEnd2::OnlineSendOfflineMessage(const char* name, const char* subject, const char* body)
{
    Corvex::ChatInterface* chat = ScriptChat();
    if (chat == nullptr || !OnlineIsLoggedIn()) {
        dbTracef("SFE -- Online: not logged in: no offline message sent");
        return false;
    }
    ScriptChatEvents& events = ScriptChatHeard();
    chat->SendOfflineMessageByName(ChatScriptWide(name), ChatScriptWide(subject), ChatScriptWide(body));
    ScriptChatEvents::Heard sent;
    if (!events.Take(Corvex::EventCodes::ChatSendOfflineMessageEvent, kOnlineWaitPasses, sent) || sent.result != 0) {
        dbTracef("SFE -- Online: the offline message to '%s' was refused (%d)",
                 ChatTraceable(ChatScriptWide(name)).c_str(), sent.result);
        return false;
    }
    dbTracef("SFE -- Online: left an offline message for '%s'", ChatTraceable(ChatScriptWide(name)).c_str());
    return true;
}

// Returns the number of messages read and deleted, 0 for an empty mailbox, and -1 when not logged
// in, when the mailbox did not come or when a delete failed. After a -1 some messages may already
// be gone: if the second of three deletes fails, the first has been traced and deleted.
int ScriptedFrontEnd2::OnlineReadOfflineMessages(int seconds)
{
    Corvex::ChatInterface* chat = ScriptChat();
    if (chat == nullptr || !OnlineIsLoggedIn()) {
        dbTracef("SFE -- Online: not logged in: no offline messages");
        return -1;
    }
    ScriptChatEvents& events = ScriptChatHeard();
    NetworkArray<Corvex::OfflineMessage> mail;
    // False from the getter means the mailbox is not there yet, which differs from a mailbox that
    // came and is empty.
    if (!ScriptedOnline::PumpOnlineUntil(ChatPasses(seconds), [&] { return chat->GetOfflineMessages(mail); })) {
        dbTracef("SFE -- Online: the mailbox did not come within %d s", seconds);
        return -1;
    }
    dbTracef("SFE -- Online: offline messages: %u", static_cast<unsigned>(mail.Count()));
    // Works through the local array, which the deletes do not shrink, so the count returned at the
    // end is the number read.
    for (const Corvex::OfflineMessage& message : mail) {
        dbTracef("SFE -- Online: offline message from '%s': '%s' '%s'", ChatTraceable(message.sender.alias).c_str(),
                 ChatTraceable(message.subject).c_str(), ChatTraceable(message.body).c_str());
        ScriptChatEvents::Heard gone;
        // Each message is traced before its delete, so its text is in the log even if the delete
        // fails. Waiting for the outcome inside the loop keeps one delete under way at a time.
        if (chat->DeleteOfflineMessage(message.offlineMessageID) == -1 ||
            !events.Take(Corvex::EventCodes::ChatDeleteOfflineMessageEvent, kOnlineWaitPasses, gone) ||
            gone.result != 0) {
            dbTracef("SFE -- Online: the delete of an offline message failed (%d)", gone.result);
            return -1;
        }
        dbTracef("SFE -- Online: deleted the offline message");
    }
    return static_cast<int>(mail.Count());
}
