#pragma once
// Results of the online client reach the game as events: a category (which
// service) and a code (what happened), followed by the event's result record
// (a Corvex::ResultInfo). Listeners (Listener.h) receive them on the main
// thread, from NetworkManager::DispatchEvents or from a service operation.
#include <cstdint>
#include <string>

namespace Corvex {

// Event categories: the index of the dispatcher list that receives an event.
enum EventCategory : int32_t {
    EC_Account = 0,
    EC_Chat = 1,
    EC_News = 2,
    EC_Relationship = 3,
    EC_Advertisement = 4,
    EC_Party = 5,
    EC_Message = 6,
    EC_Achievement = 7,
    EC_Leaderboard = 8,
    EC_Automatch = 9,
    EC_AccountManagement = 10,
    EC_Invitation = 11,
    EC_Extension = 16,
    EC_Item = 18,
    EC_Clan = 19,
    EC_Telemetry = 20,
    EC_Count = 21,
    EC_All = 22, // a binding made for every category
};

class Event {
public:
    Event(int32_t category, int32_t code) : m_category(category), m_code(code) {}
    virtual ~Event() = default;
    int32_t GetCategory() const { return m_category; }
    int32_t GetCode() const { return m_code; }

private:
    int32_t m_category;
    int32_t m_code;
};

// The base of every result record: two values that stay -1 until set.
class ResultInfo {
public:
    virtual ~ResultInfo() = default;
    virtual void Reset()
    {
        resultCode = -1;
        jobId = -1;
    }
    // Copies the two values only (the call layer hands its outcome over).
    virtual void CopyFrom(const ResultInfo& other)
    {
        resultCode = other.resultCode;
        jobId = other.jobId;
    }

    // -1: no error recorded by the call layer. Negative values of the call
    // layer: -2 cancelled, -3 timed out, -4 unavailable, -5 not authorised,
    // -8 unreadable reply.
    int32_t resultCode = -1;
    int32_t jobId = -1;
};

// Result codes the call layer writes into ResultInfo::resultCode.
inline constexpr int32_t kResultCancelled = -2;
inline constexpr int32_t kResultTimedOut = -3;
inline constexpr int32_t kResultUnavailable = -4;
inline constexpr int32_t kResultNotAuthorised = -5;
inline constexpr int32_t kResultBadReply = -8;

// Family classes: each fixes its category and keeps the code a second time
// as the typed code that listeners switch on.
#define CORVEX_EVENT_FAMILY(Family, Category)                                     \
    class Family : public Event {                                                 \
    public:                                                                       \
        explicit Family(int32_t code) : Event(Category, code), typedCode(code) {} \
        int32_t typedCode;                                                        \
    };
CORVEX_EVENT_FAMILY(AccountEvent, EC_Account)
CORVEX_EVENT_FAMILY(ChatEvent, EC_Chat)
CORVEX_EVENT_FAMILY(NewsEvent, EC_News)
CORVEX_EVENT_FAMILY(RelationshipEvent, EC_Relationship)
CORVEX_EVENT_FAMILY(AdvertisementEvent, EC_Advertisement)
CORVEX_EVENT_FAMILY(AutomatchEvent, EC_Automatch)
CORVEX_EVENT_FAMILY(ExtensionEvent, EC_Extension)
#undef CORVEX_EVENT_FAMILY

// Party events name the match they concern (the match listener's filter).
class PartyEvent : public Event {
public:
    explicit PartyEvent(int32_t code) : Event(EC_Party, code), typedCode(code) {}
    virtual int64_t GetMatchId() const = 0;
    int32_t typedCode;
};

// Invitation events carry a filter value (0 unless the event reports an
// invitation); the invitation listener's filter compares it.
class InvitationEvent : public Event {
public:
    explicit InvitationEvent(int32_t code) : Event(EC_Invitation, code), typedCode(code) {}
    virtual int32_t GetFilterValue() const { return filterValue; }
    int32_t typedCode;
    int32_t filterValue = 0;
};

// Account event codes used by the game.
inline constexpr int32_t kAccountLoginEventCode = 2;
inline constexpr int32_t kAccountLogoutEventCode = 5;

// The end of a login (category 0, code 2). result 0 means signed in.
class AccountLoginEvent final : public AccountEvent {
public:
    AccountLoginEvent() : AccountEvent(kAccountLoginEventCode) {}
    struct Info : ResultInfo {
        void Reset() override
        {
            ResultInfo::Reset();
            flags = 0;
            result = -1;
            sessionId.clear();
        }
        int32_t flags = 0;
        int32_t result = -1;
        std::string sessionId;
    } info;
};

// The end of a logout (category 0, code 5).
class AccountLogoutEvent final : public AccountEvent {
public:
    AccountLogoutEvent() : AccountEvent(kAccountLogoutEventCode) {}
    struct Info : ResultInfo {
        int32_t result = -1;
    } info;
};

// Posted once per DispatchEvents (category 16, code 2).
class ExtensionHeartbeatEvent final : public ExtensionEvent {
public:
    ExtensionHeartbeatEvent() : ExtensionEvent(2) {}
};

} // namespace Corvex
