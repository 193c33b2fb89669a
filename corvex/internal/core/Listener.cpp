/*
 * Connects listeners to an event dispatcher and filters what reaches them. A constructor registers
 * a plain function with the listener as its target; PostEvent hands events to the manager's
 * dispatcher, and the registered function casts the target back, applies its filter and calls
 * OnEvent. m_dispatcher remembers where the listener was registered so that the destructor can
 * undo it. Apart from listeners given a dispatcher, the manager must exist before the listener is
 * built, because binding is not tried again later.
 */
#include "corvex/internal/core/Listener.h"

#include <algorithm>

#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"

namespace Corvex {

Listener::~Listener()
{
    // Only while the manager that holds the binding still exists: a
    // listener that outlives it must not touch a destroyed dispatcher.
    // A dispatcher handed in explicitly is kept alive by its giver.
    NetworkManager* manager = NetworkManager::Instance();
    // A null m_dispatcher means that nothing was ever bound. For a manager's dispatcher the stored
    // pointer is merely compared until it is known to be the current one, so a stale pointer is
    // not followed.
    if (m_dispatcher != nullptr &&
        (m_explicitDispatcher || (manager != nullptr && &manager->GetEventDispatcher() == m_dispatcher))) {
        m_dispatcher->RemoveListener(this);
    }
}

// The explicit flag makes the destructor skip the manager check, so the dispatcher must outlive
// this listener.
void Listener::BindMessages(EventDispatcher& dispatcher, void (*callback)(void*, const Event&))
{
    m_dispatcher = &dispatcher;
    m_explicitDispatcher = true;
    // The first this is the key that RemoveListener(this) uses later; the second is handed to the
    // callback as its target.
    m_dispatcher->AddListener(EC_Message, this, callback, this);
}

// Leaves m_explicitDispatcher alone, so the destructor compares against the current manager before
// it unregisters.
void Listener::BindCategory(int32_t category, void (*callback)(void*, const Event&))
{
    NetworkManager* manager = NetworkManager::Instance();
    if (manager == nullptr) {
        return; // no manager: the listener hears nothing
    }
    m_dispatcher = &manager->GetEventDispatcher();
    m_dispatcher->AddListener(category, this, callback, this);
}

// Makes a single registration for all categories; as in BindCategory, without a manager nothing is
// bound.
void Listener::BindAll(void (*callback)(void*, const Event&))
{
    NetworkManager* manager = NetworkManager::Instance();
    if (manager == nullptr) {
        return;
    }
    m_dispatcher = &manager->GetEventDispatcher();
    m_dispatcher->AddListenerToAll(this, callback, this);
}

void Listener::PostEvent(const Event& event)
{
    // The qualification is needed: inside the class, a plain PostEvent would find this member and
    // recurse.
    Corvex::PostEvent(event);
}

// Without a manager the event is dropped and the caller is not told.
void PostEvent(const Event& event)
{
    if (NetworkManager* manager = NetworkManager::Instance()) {
        manager->GetEventDispatcher().Dispatch(event);
    }
}

// Generates a constructor that binds one category and passes its events on unfiltered. The lambda
// captures nothing, so it converts to a function pointer. The target was stored as a Listener*, so
// it must be cast back to that type first and then to Name; going straight from void* could give a
// wrong address if the base is not at the start of the object.
#define CORVEX_TYPED_LISTENER_BODY(Name, Category)                              \
    Name::Name()                                                                \
    {                                                                           \
        BindCategory(Category, [](void* target, const Event& event) {           \
            static_cast<Name*>(static_cast<Listener*>(target))->OnEvent(event); \
        });                                                                     \
    }
CORVEX_TYPED_LISTENER_BODY(AccountListener, EC_Account)
CORVEX_TYPED_LISTENER_BODY(ChatListener, EC_Chat)
CORVEX_TYPED_LISTENER_BODY(NewsListener, EC_News)
CORVEX_TYPED_LISTENER_BODY(RelationshipListener, EC_Relationship)
CORVEX_TYPED_LISTENER_BODY(AdvertisementListener, EC_Advertisement)
CORVEX_TYPED_LISTENER_BODY(PartyListener, EC_Party)
CORVEX_TYPED_LISTENER_BODY(LeaderboardListener, EC_Leaderboard)
CORVEX_TYPED_LISTENER_BODY(AutomatchListener, EC_Automatch)
CORVEX_TYPED_LISTENER_BODY(ItemListener, EC_Item)
#undef CORVEX_TYPED_LISTENER_BODY

EventListener::EventListener()
{
    BindAll([](void* target, const Event& event) {
        static_cast<EventListener*>(static_cast<Listener*>(target))->OnEvent(event);
    });
}

MatchListener::MatchListener()
{
    // Listens to party events but passes on those whose match ID equals the current session ID.
    // The ID is fetched anew for each event, so the listener follows a change of match: with
    // session 7, an event for match 9 is dropped until the session becomes 9.
    BindCategory(EC_Party, [](void* target, const Event& event) {
        auto* self = static_cast<MatchListener*>(static_cast<Listener*>(target));
        const auto* party = dynamic_cast<const PartyEvent*>(&event);
        NetworkManager* manager = NetworkManager::Instance();
        if (party == nullptr || manager == nullptr) {
            return;
        }
        if (party->GetMatchId() == manager->GetMatchInterface().GetSessionID()) {
            self->OnEvent(event);
        }
    });
}

namespace {
void MessageCallback(void* target, const Event& event)
{
    auto* self = static_cast<MessageListener*>(static_cast<Listener*>(target));
    const auto* message = dynamic_cast<const MessageEvent*>(&event);
    if (message == nullptr) {
        return;
    }
    const auto& channels = self->GetChannels();
    // An empty channel list matches nothing, the opposite of the empty list in InvitationCallback.
    if (std::find(channels.begin(), channels.end(), message->channel) != channels.end()) {
        self->OnEvent(event);
    }
}
} // namespace

// The address of the parameter is good enough here, as the constructor it delegates to copies the
// channel before returning.
MessageListener::MessageListener(uint8_t channel) : MessageListener(&channel, 1) {}

MessageListener::MessageListener(std::initializer_list<uint8_t> channels)
    : MessageListener(channels.begin(), static_cast<uint32_t>(channels.size()))
{}

// A null pointer leaves the channel list empty: the listener is still bound but passes nothing on.
// The list is filled before binding, so it is complete when the first event arrives.
MessageListener::MessageListener(const uint8_t* channels, uint32_t count)
{
    if (channels != nullptr) {
        m_channels.Assign(channels, channels + count);
    }
    BindCategory(EC_Message, MessageCallback);
}

// Listens on the given dispatcher instead of the manager's, and to the match channel alone.
MessageListener::MessageListener(EventDispatcher& dispatcher)
{
    m_channels.PushBack(kMatchMessageChannel);
    BindMessages(dispatcher, MessageCallback);
}

MessageListener::~MessageListener() = default;

namespace {
void InvitationCallback(void* target, const Event& event)
{
    auto* self = static_cast<InvitationListener*>(static_cast<Listener*>(target));
    const auto* invitation = dynamic_cast<const InvitationEvent*>(&event);
    if (invitation == nullptr) {
        return;
    }
    const auto& values = self->GetValues();
    // No values means no filter. With {2, 5} an invitation with value 5 passes and one with 3 does
    // not; with an empty list both pass.
    if (values.empty() || std::find(values.begin(), values.end(), invitation->GetFilterValue()) != values.end()) {
        self->OnEvent(event);
    }
}
} // namespace

InvitationListener::InvitationListener()
{
    BindCategory(EC_Invitation, InvitationCallback);
}

// The braces matter: they make a list holding the value, whereas parentheses on a vector would
// take 3 as a count and give three zeros.
InvitationListener::InvitationListener(int32_t value) : m_values{value}
{
    BindCategory(EC_Invitation, InvitationCallback);
}

// An empty vector behaves like the default constructor and lets all invitations through.
InvitationListener::InvitationListener(std::vector<int32_t> values) : m_values(std::move(values))
{
    BindCategory(EC_Invitation, InvitationCallback);
}

} // namespace Corvex
