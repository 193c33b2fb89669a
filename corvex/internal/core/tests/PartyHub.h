#pragma once
// An in-process party session of 2 to 4 stations for the party's tests:
// one WorldwidePartyService per station, each with its own dispatcher and
// a scripted link (FakePartySessionLink.h), and a hub that carries the
// channel-253 bodies the services send to the stations they address. The
// hub delivers when a test pumps it, and a test can drop or reorder what
// is in flight to see the change numbers and acknowledgements hold.
//
// The first station given is the host. Each station's peer ID is its
// station ID.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/MessageInterfaceSlot.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"

namespace PartyTest {

// The party events (category 5) one station's dispatcher delivered, by code.
class PartyEventLog final : public ::Corvex::Listener {
public:
    explicit PartyEventLog(::Corvex::EventDispatcher& dispatcher) : m_dispatcher(dispatcher)
    {
        dispatcher.AddListener(::Corvex::EC_Party, this, &PartyEventLog::Receive, this);
    }
    ~PartyEventLog() override { m_dispatcher.RemoveListener(this); }

    int32_t Count(int32_t code) const { return static_cast<int32_t>(std::count(codes.begin(), codes.end(), code)); }
    std::vector<int32_t> codes;
    // The change number of every PartyMatchInfoUpdatedEvent and the one of
    // its previous match info, in order.
    std::vector<std::pair<int32_t, int32_t>> updates;
    std::vector<std::pair<int64_t, int32_t>> acks; // station, change number
    std::vector<int32_t> swapResults;              // of every PartySwapSlotReplyEvent

private:
    static void Receive(void* target, const ::Corvex::Event& event)
    {
        auto& log = *static_cast<PartyEventLog*>(target);
        log.codes.push_back(event.GetCode());
        if (event.GetCode() == ::Corvex::EventCodes::PartyMatchInfoUpdatedEvent) {
            const auto& updated = static_cast<const ::Corvex::PartyMatchInfoUpdatedEvent&>(event);
            log.updates.emplace_back(updated.info.matchInfo.changeNumber, updated.info.previousMatchInfo.changeNumber);
        } else if (event.GetCode() == ::Corvex::EventCodes::PartyMatchInfoAckEvent) {
            const auto& ack = static_cast<const ::Corvex::PartyMatchInfoAckEvent&>(event);
            log.acks.emplace_back(ack.info.stationID, ack.info.changeNumber);
        } else if (event.GetCode() == ::Corvex::EventCodes::PartySwapSlotReplyEvent) {
            log.swapResults.push_back(static_cast<const ::Corvex::PartySwapSlotReplyEvent&>(event).info.result);
        }
    }
    ::Corvex::EventDispatcher& m_dispatcher;
};

class PartyHub {
public:
    struct Station {
        uint8_t peerId = 0;
        ::Corvex::EventDispatcher dispatcher;
        ::Corvex::MessageInterfaceSlot messages; // no channels: the party sends through its link
        std::map<int64_t, FakePartySessionScript> scripts;
        std::unique_ptr<::Corvex::WorldwidePartyService> party;
        std::unique_ptr<PartyEventLog> events;
        FakePartySessionScript& Script(int64_t sessionId) { return scripts[sessionId]; }
    };
    // One body on its way: who sent it, to whom, and what.
    struct InFlight {
        uint8_t from = 0;
        uint8_t to = 0;
        std::vector<uint8_t> body;
        int32_t kind() const { return body.empty() ? -1 : body[0]; }
    };

    // A session `sessionId` on every station of `peers` (the first hosts),
    // each listing every station with one player of profile ID 100 + peer.
    PartyHub(int64_t sessionId, const std::vector<uint8_t>& peers) : m_sessionId(sessionId)
    {
        ::Corvex::MatchInfo match;
        match.advertisement.matchId = sessionId;
        match.advertisement.state = ::Corvex::MS_Setup;
        for (uint8_t peer : peers) {
            ::Corvex::SlotInfo slot;
            slot.occupant.profileId = ProfileOf(peer);
            slot.occupant.alias = u"P";
            match.advertisement.slots.PushBack(slot);
            ::Corvex::StationInfo station;
            station.stationId = peer;
            station.wideText = u"station";
            ::Corvex::PlayerInfo player;
            player.profile.profileId = ProfileOf(peer);
            player.profile.alias = u"P";
            player.stationId = peer;
            station.players.PushBack(player);
            match.stations.PushBack(station);
        }
        for (uint8_t peer : peers) {
            auto station = std::make_unique<Station>();
            station->peerId = peer;
            station->party = std::make_unique<::Corvex::WorldwidePartyService>(station->messages, station->dispatcher);
            station->events = std::make_unique<PartyEventLog>(station->dispatcher);
            FakePartySessionScript& script = station->Script(sessionId);
            script.hostPeerId = peers.front();
            script.localPeerId = peer;
            InstallFakePartySessionLinks(*station->party, station->scripts);
            station->party->CreateMatchInfo(match, peer == peers.front());
            // Every station admitted, as the joins would have left them.
            if (auto* session = station->party->FindSession(sessionId)) {
                for (uint8_t other : peers) {
                    ::Corvex::WorldwidePartyService::PeerRecord record;
                    record.peerId = other;
                    record.local = other == peer ? 1 : 0;
                    record.host = other == peers.front() ? 1 : 0;
                    session->peers.PushBack(record);
                }
            }
            m_stations.push_back(std::move(station));
        }
    }

    static int64_t ProfileOf(uint8_t peer) { return 100 + peer; }
    int64_t SessionID() const { return m_sessionId; }
    Station& At(size_t index) { return *m_stations[index]; }
    Station& Host() { return *m_stations.front(); }
    size_t Count() const { return m_stations.size(); }
    ::Corvex::WorldwidePartyService::PartyInternalInfo& Session(size_t index)
    {
        return *At(index).party->FindSession(m_sessionId);
    }

    // Takes every body the stations sent since the last collection into the
    // in-flight list, one entry per receiving station, in sending order.
    void Collect()
    {
        for (auto& station : m_stations) {
            FakePartySessionScript& script = station->Script(m_sessionId);
            for (const FakePartySessionScript::Sent& sent : script.sent) {
                if (sent.channel != ::Corvex::WorldwidePartyService::PartyMessageChannel) continue;
                for (auto& other : m_stations) {
                    if (other.get() == station.get()) continue;
                    const bool addressed = sent.to == 1 || (sent.to == 0 && sent.stationId == other->peerId) ||
                                           (sent.to == 2 && other->peerId == script.hostPeerId);
                    if (addressed) inFlight.push_back({station->peerId, other->peerId, sent.body});
                }
            }
            script.sent.clear();
        }
    }
    // Delivers what is in flight, in list order, each as its receiver's
    // message event; what the deliveries make the stations send waits for
    // the next Collect.
    void Deliver()
    {
        std::vector<InFlight> now;
        now.swap(inFlight);
        for (const InFlight& message : now) {
            for (auto& station : m_stations) {
                if (station->peerId != message.to) continue;
                ::Corvex::MessageEvent event(::Corvex::WorldwidePartyService::PartyMessageChannel);
                ::Corvex::MessageInfo info;
                info.sender = message.from;
                info.sessionId = m_sessionId;
                info.data.Assign(message.body.data(), message.body.data() + message.body.size());
                event.messages.PushBack(info);
                station->party->OnMessageEvent(event);
            }
        }
    }
    // Collects and delivers until nothing is left in flight.
    void Settle()
    {
        for (Collect(); !inFlight.empty(); Collect()) Deliver();
    }
    // One Run of every station's service.
    void RunAll()
    {
        for (auto& station : m_stations) station->party->Run();
    }

    std::vector<InFlight> inFlight;

private:
    int64_t m_sessionId;
    std::vector<std::unique_ptr<Station>> m_stations;
};

} // namespace PartyTest
