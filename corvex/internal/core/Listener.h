#pragma once
// Listeners of online-client events. The game derives from one of the typed
// listener classes and implements OnEvent; constructing the object registers
// it with the network manager's dispatcher, destroying it unregisters it.
// The manager must exist (NetworkManager::Create) before a listener is built
// and still exist when it is destroyed.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/NetworkArray.h"

namespace Corvex {

class EventDispatcher;

class Listener {
public:
    virtual ~Listener() = 0;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // The same as Corvex::PostEvent, for the services' own code.
    static void PostEvent(const Event& event);

protected:
    Listener() = default;
    // Binds `callback` (called with `this`) for one category, or for all.
    void BindCategory(int32_t category, void (*callback)(void*, const Event&));
    void BindAll(void (*callback)(void*, const Event&));
    // Binds for the message category (6) on a dispatcher given explicitly
    // (the party service's, which the manager hands it); that dispatcher
    // must outlive the listener.
    void BindMessages(EventDispatcher& dispatcher, void (*callback)(void*, const Event&));

private:
    EventDispatcher* m_dispatcher = nullptr; // the manager's unless explicit
    bool m_explicitDispatcher = false;
};

// Posts an event to the manager's dispatcher; returns when every handler
// ran. The caller keeps the event. Nothing happens without a manager.
void PostEvent(const Event& event);

// The typed listeners: each binds to its category and passes every event
// that its filter lets through to OnEvent.
#define CORVEX_TYPED_LISTENER(Name)                   \
    class Name : public Listener {                    \
    public:                                           \
        Name();                                       \
        virtual void OnEvent(const Event& event) = 0; \
    };
CORVEX_TYPED_LISTENER(AccountListener)
CORVEX_TYPED_LISTENER(ChatListener)
CORVEX_TYPED_LISTENER(NewsListener)
CORVEX_TYPED_LISTENER(RelationshipListener)
CORVEX_TYPED_LISTENER(AdvertisementListener)
CORVEX_TYPED_LISTENER(PartyListener)
CORVEX_TYPED_LISTENER(LeaderboardListener)
CORVEX_TYPED_LISTENER(AutomatchListener)
CORVEX_TYPED_LISTENER(ItemListener)
// Every category.
CORVEX_TYPED_LISTENER(EventListener)
#undef CORVEX_TYPED_LISTENER

// Party events of the current match only (the match interface's session
// id; -1 when no match is current).
class MatchListener : public Listener {
public:
    MatchListener();
    virtual void OnEvent(const Event& event) = 0;
};

// Peer messages (category 6) on the listener's channels only; built with
// no channels it hears nothing.
class MessageListener : public Listener {
public:
    explicit MessageListener(uint8_t channel);
    explicit MessageListener(std::initializer_list<uint8_t> channels);
    MessageListener(const uint8_t* channels, uint32_t count);
    // On the given dispatcher, on the match-message channel (253).
    explicit MessageListener(EventDispatcher& dispatcher);
    ~MessageListener() override;
    virtual void OnEvent(const Event& event) = 0;
    const NetworkArray<uint8_t>& GetChannels() const { return m_channels; }

    static constexpr uint8_t kMatchMessageChannel = 253;

private:
    NetworkArray<uint8_t> m_channels;
};

// Invitation events; with an empty value list every one, otherwise those
// whose filter value is in the list.
class InvitationListener : public Listener {
public:
    InvitationListener();
    explicit InvitationListener(int32_t value);
    explicit InvitationListener(std::vector<int32_t> values);
    virtual void OnEvent(const Event& event) = 0;
    const std::vector<int32_t>& GetValues() const { return m_values; }

private:
    std::vector<int32_t> m_values;
};

} // namespace Corvex
