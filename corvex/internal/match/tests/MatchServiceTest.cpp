// The match service over real sessions on loopback UDP: several machines in
// one process, each with its own session manager, dispatcher, message
// channels and match service, pumped from the test's thread as the network
// thread and DispatchEvents would pump them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/match/DirectSyncHub.h"
#include "corvex/internal/match/MatchService.h"
#include "corvex/internal/session/MessageInternal.h"
#include "corvex/internal/session/NetworkAddress.h"
#include "corvex/internal/session/NetworkMessage.h"
#include "corvex/internal/session/SessionManager.h"
#include "corvex/internal/session/TransportWin.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace {

using Corvex::AdvertisementJoinEvent;
using Corvex::MatchService;
using Events = std::vector<std::string>;

// Where a machine on loopback joins the host: its port on 127.0.0.1 (the
// hosted address names the machine's interface; tests send to nothing but
// loopback).
std::string LoopbackAddressOf(const MatchService& host)
{
    const std::string hosted = host.GetHostedMatchAddress();
    const size_t colon = hosted.rfind(':');
    return colon == std::string::npos ? std::string() : "127.0.0.1" + hosted.substr(colon);
}

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// One machine: what the network manager would hold for it.
class MatchMachine {
public:
    MatchMachine(const std::u16string& alias, const MatchService::Options& options)
        : manager(
              mutex, [](const char*, const char**) { return false; }, &Corvex::CreateTransport),
          messages(
              dispatcher,
              [this] {
                  const int64_t own = service ? service->GetSessionID() : int64_t(-1);
                  return own != -1 ? own : foreignMatch;
              },
              [this](int64_t id) { return manager.FindSession(id); })
    {
        service = std::make_unique<MatchService>(manager, dispatcher, &messages, options);
        service->SetLocalIdentity(-1, alias);
        for (int32_t category : {Corvex::EC_Advertisement, Corvex::EC_Party, Corvex::EC_Message}) {
            dispatcher.AddListener(category, nullptr, &MatchMachine::Record, this);
        }
    }
    ~MatchMachine()
    {
        foreign.reset();
        service.reset();
    }

    // A network pass that ticks the sessions, then the frame's dispatch.
    void Pump()
    {
        manager.Process();
        manager.Process();
        service->Pump();
        // A session the service does not own hands its data to the channels
        // itself, as a party's session does.
        while (foreign) {
            OwningPtr<Corvex::SessionEvent> event = foreign->GetEvent();
            if (!event) break;
            messages.OnSessionEvent(*event);
        }
    }
    Events Taken()
    {
        Events taken;
        taken.swap(events);
        return taken;
    }
    // The first event text starting with `prefix` (taken events stay).
    bool Saw(const std::string& prefix) const
    {
        for (const std::string& event : events) {
            if (event.compare(0, prefix.size(), prefix) == 0) return true;
        }
        return false;
    }
    uint64_t PeerId() const { return service->GetLocalPeerId(); }

    // Called with each recorded event text, inside the dispatch.
    std::function<void(const std::string&)> onEvent;

    NetworkMutex mutex;
    Corvex::SessionManager manager;
    Corvex::EventDispatcher dispatcher;
    Corvex::MessageInternal messages;
    std::unique_ptr<MatchService> service;
    // A session of the manager the service does not own (a party's), and
    // the match id the channels then take as the current one.
    std::unique_ptr<Corvex::Session> foreign;
    int64_t foreignMatch = -1;
    Events events;
    // The match id of every recorded event that names one, in order.
    std::vector<int64_t> matchIds;
    // The statistics report type of every host and join result, in order.
    std::vector<int32_t> reportTypes;

private:
    static void Record(void* target, const Corvex::Event& event)
    {
        auto& self = *static_cast<MatchMachine*>(target);
        char text[160] = {};
        if (const auto* party = dynamic_cast<const Corvex::PartyEvent*>(&event)) {
            self.matchIds.push_back(party->GetMatchId());
        }
        if (const auto* host = dynamic_cast<const Corvex::AdvertisementHostEvent*>(&event)) {
            std::snprintf(text, sizeof(text), "host %d", int(host->info.result));
            self.matchIds.push_back(host->info.matchId);
            self.reportTypes.push_back(host->info.matchInfo.advertisement.sessionType);
        } else if (const auto* join = dynamic_cast<const AdvertisementJoinEvent*>(&event)) {
            std::snprintf(text, sizeof(text), "join %d", int(join->info.result));
            self.matchIds.push_back(join->info.matchId);
            self.reportTypes.push_back(join->info.advertisement.sessionType);
        } else if (const auto* add = dynamic_cast<const Corvex::PartyAddPlayerEvent*>(&event)) {
            std::snprintf(text, sizeof(text), "add %u %s%s%s%s", unsigned(add->peerId), Narrow(add->alias).c_str(),
                          add->observer ? " observer" : "", add->gameVersion.empty() ? "" : " version ",
                          add->gameVersion.c_str());
        } else if (const auto* migrated = dynamic_cast<const Corvex::PartyHostMigrationEvent*>(&event)) {
            std::snprintf(text, sizeof(text), "migrate %u", unsigned(migrated->newHostPeerId));
        } else if (dynamic_cast<const Corvex::PartyMatchInfoAckEvent*>(&event) != nullptr) {
            std::snprintf(text, sizeof(text), "ack");
        } else if (const auto* gone = dynamic_cast<const Corvex::PartyRemovePlayerEvent*>(&event)) {
            std::snprintf(text, sizeof(text), "remove %u%s departure %d kick %d", unsigned(gone->peerId),
                          gone->isLocal ? " local" : "", int(gone->departure), int(gone->kickReason));
        } else if (const auto* message = dynamic_cast<const Corvex::MessageEvent*>(&event)) {
            for (const Corvex::MessageInfo& info : message->messages) {
                self.matchIds.push_back(info.sessionId);
                self.events.push_back("msg " + std::to_string(message->channel) + " from " +
                                      std::to_string(info.sender) + " " +
                                      std::string(info.data.begin(), info.data.end()));
            }
            return;
        } else {
            std::snprintf(text, sizeof(text), "event %d/%d", int(event.GetCategory()), int(event.GetCode()));
        }
        self.events.push_back(text);
        if (self.onEvent) self.onEvent(text);
    }
};

class MatchServiceTest : public SessionHeapTest {
protected:
    static MatchService::Options Fast()
    {
        MatchService::Options options;
        options.joinTimeoutMs = 1500;
        return options;
    }
    // A machine that leaves while the test's thread, the only one that
    // ticks the sessions, waits in its Disconnect: nothing can acknowledge
    // its last messages then, so waiting for that would only run out the
    // bound.
    static MatchService::Options LeavesUnheard()
    {
        MatchService::Options options = Fast();
        options.leaveFlushMs = 0;
        return options;
    }
    MatchMachine& Add(const std::u16string& alias, const MatchService::Options& options = Fast())
    {
        machines.push_back(std::make_unique<MatchMachine>(alias, options));
        return *machines.back();
    }
    void TearDown() override
    {
        machines.clear();
        SessionHeapTest::TearDown();
    }
    // Pumps every machine until `done` holds; false after ~10 s.
    bool PumpUntil(const std::function<bool()>& done, int rounds = 5000)
    {
        for (int round = 0; round < rounds; ++round) {
            if (done()) return true;
            PumpAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    void PumpAll()
    {
        for (auto& machine : machines) machine->Pump();
    }
    // The guest sends the host `last` messages and leaves while a thread of
    // its own ticks both session managers as the network threads would (two
    // passes each a round, then `roundMs`; after every `rounds` rounds a
    // pause of `pauseMs`); the host then takes every message, in order, and
    // the departure.
    void LeaveWhileTickedAndExpectEveryMessage(MatchMachine& host, MatchMachine& guest, int last, int rounds,
                                               int roundMs, int pauseMs)
    {
        for (int i = 0; i < last; ++i) {
            ASSERT_TRUE(guest.messages.SendMessage(ChannelMessage(20, "last " + std::to_string(i)), host.PeerId(), -1));
        }
        std::atomic<bool> waiting{true};
        std::thread network([&] {
            while (waiting.load()) {
                for (int round = 0; round < rounds; ++round) {
                    for (MatchMachine* machine : {&host, &guest}) {
                        machine->manager.Process();
                        machine->manager.Process();
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(roundMs));
                }
                for (int slept = 0; slept < pauseMs && waiting.load(); ++slept) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
        guest.service->Disconnect(0, "bye");
        waiting = false;
        network.join();

        ASSERT_TRUE(PumpUntil([&] { return host.Saw("remove 2"); }));
        Events expected;
        for (int i = 0; i < last; ++i) expected.push_back("msg 20 from 2 last " + std::to_string(i));
        expected.push_back("remove 2 departure 0 kick 0");
        EXPECT_EQ(host.Taken(), expected);
    }
    // Every machine's sync-command deliveries (channel 254) as text, one
    // entry per delivery: "sender:text" words joined by spaces. One list
    // per machine, kept by the fixture so that it outlives the listeners.
    std::vector<Events>& RecordBundles()
    {
        syncBundles.assign(machines.size(), Events{});
        for (size_t i = 0; i < machines.size(); ++i) {
            machines[i]->dispatcher.AddListener(
                Corvex::EC_Message, nullptr,
                [](void* target, const Corvex::Event& event) {
                    const auto& message = static_cast<const Corvex::MessageEvent&>(event);
                    if (message.channel != 254) return;
                    std::string text;
                    for (const Corvex::MessageInfo& info : message.messages) {
                        if (!text.empty()) text += " ";
                        text += std::to_string(info.sender) + ":" + std::string(info.data.begin(), info.data.end());
                    }
                    static_cast<Events*>(target)->push_back(text);
                },
                &syncBundles[i]);
        }
        return syncBundles;
    }

    // The words of `bundles` (as RecordBundles writes them) that start with
    // `prefix`, in order, each followed by a space.
    static std::string WordsStarting(const Events& bundles, const std::string& prefix)
    {
        std::string found;
        for (const std::string& bundle : bundles) {
            std::istringstream words(bundle);
            for (std::string word; words >> word;) {
                if (word.rfind(prefix, 0) == 0) found += word + " ";
            }
        }
        return found;
    }

    // Hosts on the first machine and joins every other one to it, one after
    // the other; false when a step did not end in success.
    bool HostAndJoinAll(const std::u16string& password = u"")
    {
        MatchMachine& host = *machines[0];
        Corvex::MatchInterface::HostRequest request;
        request.gameName = u"Skirmish";
        request.slotStates = {0, 0, 0, 1};
        request.password = password;
        if (!host.service->HostMatch(request)) return false;
        if (!PumpUntil([&] { return host.Saw("host"); }) || !host.Saw("host 0")) return false;
        const std::string address = LoopbackAddressOf(*host.service);
        for (size_t i = 1; i < machines.size(); ++i) {
            MatchMachine& joiner = *machines[i];
            if (!joiner.service->JoinMatchAt(address.c_str(), password, false)) return false;
            if (!PumpUntil([&] { return joiner.Saw("join"); }) || !joiner.Saw("join 0")) return false;
        }
        return true;
    }

    // Whether every machine has seen every other one arrive and the host has
    // had each joiner's acknowledgement: nothing of the joins is on its way.
    bool Settled() const
    {
        for (const auto& machine : machines) {
            for (const auto& other : machines) {
                if (other != machine && !machine->Saw("add " + std::to_string(other->PeerId()) + " ")) return false;
            }
        }
        const Events& seenByHost = machines[0]->events;
        return size_t(std::count(seenByHost.begin(), seenByHost.end(), "ack")) + 1 >= machines.size();
    }

    // HostAndJoinAll, then pumps until the match has settled and drops every
    // machine's events up to then, so that a test starts from a quiet match.
    bool HostJoinAllAndSettle()
    {
        if (!HostAndJoinAll()) return false;
        PumpUntil([this] { return Settled(); });
        for (auto& machine : machines) machine->Taken();
        return true;
    }

    // Every machine in one session of its manager that the service does not
    // own, the first hosting it, as a party's session would be; false when
    // they did not all meet.
    bool JoinForeignSession()
    {
        constexpr int64_t kParty = 7700;
        MatchMachine& host = *machines[0];
        for (auto& machine : machines) {
            machine->foreign = std::make_unique<Corvex::Session>(&machine->manager);
            if (!machine->foreign->Initialize(nullptr)) return false;
            machine->foreignMatch = kParty;
        }
        if (!host.foreign->Host(kParty, "", NetworkArray<uint8_t>(), OwningPtr<Corvex::ILobbyRelay>())) return false;
        Corvex::shared_ptr<Corvex::Address> own = host.manager.GetTransport()->GetOwnAddress();
        const std::string hosted = Corvex::AddressText(own.get()).c_str();
        const std::string address = "127.0.0.1" + hosted.substr(hosted.rfind(':'));
        for (size_t i = 1; i < machines.size(); ++i) {
            NetworkArray<Corvex::basic_string<char>> services;
            if (!machines[i]->foreign->Connect(kParty, address.c_str(), services, NetworkArray<uint8_t>(),
                                               OwningPtr<Corvex::ILobbyRelay>()))
                return false;
        }
        return PumpUntil([&] {
            for (auto& machine : machines) {
                if (machine->foreign->GetPeerCount() < machines.size()) return false;
            }
            return true;
        });
    }

    std::vector<Events> syncBundles; // before the machines: their listeners write to it
    std::vector<std::unique_ptr<MatchMachine>> machines;
};

TEST_F(MatchServiceTest, TwoMachinesHostAndJoinByAddressAndSeeEachOther)
{
    MatchMachine& host = Add(u"Alice");
    MatchMachine& guest = Add(u"Bob");
    // Each shows the others its game version, as its member record carries it.
    host.service->SetLocalGameVersion("1.3.1");
    guest.service->SetLocalGameVersion("1.3.9\x01");
    ASSERT_TRUE(HostAndJoinAll());
    ASSERT_TRUE(PumpUntil([&] { return host.Saw("ack"); }));
    EXPECT_EQ(host.Taken(), (Events{"host 0", "add 2 Bob version 1.3.9?", "ack"}));
    EXPECT_EQ(guest.Taken(), (Events{"add 1 Alice version 1.3.1", "join 0"}));
    // A game's match reports statistics: no party session is made of it.
    EXPECT_EQ(host.reportTypes, (std::vector<int32_t>{0}));
    EXPECT_EQ(guest.reportTypes, (std::vector<int32_t>{0}));

    EXPECT_TRUE(host.service->IsHost());
    EXPECT_FALSE(guest.service->IsHost());
    EXPECT_EQ(host.PeerId(), 1u);
    EXPECT_EQ(guest.PeerId(), 2u);
    const int64_t matchId = host.service->GetSessionID();
    for (MatchMachine* machine : {&host, &guest}) {
        EXPECT_TRUE(machine->service->IsConnected());
        EXPECT_TRUE(machine->service->IsSessionActive());
        EXPECT_FALSE(machine->service->IsHostingOrJoining());
        EXPECT_EQ(machine->service->GetHostPeerId(), 1u);
        EXPECT_EQ(machine->service->GetSessionID(), matchId);
        std::vector<Corvex::PlayerInfo> players;
        ASSERT_TRUE(machine->service->GetMatchPlayers(players));
        std::vector<std::string> seen;
        for (const Corvex::PlayerInfo& player : players) {
            seen.push_back(std::to_string(player.stationId) + " " +
                           Narrow(std::u16string(player.profile.alias.c_str(), player.profile.alias.Length())));
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (Events{"1 Alice", "2 Bob"}));
    }
    Corvex::MatchInfo info;
    ASSERT_TRUE(host.service->GetMatchInfo(info));
    EXPECT_EQ(info.advertisement.slots.Count(), 4u);
    EXPECT_EQ(info.advertisement.matchId, matchId);
}

// Every hosted match draws its own random id. A joiner by address, which
// knows none, takes the host's from the session (with a password, whose
// proof binds that id): the joiner's match id, its events and its message
// channels' session look-up all carry the real id, never the wildcard.
TEST_F(MatchServiceTest, EveryHostedMatchHasItsOwnRandomIdWhichItsJoinersTake)
{
    MatchService::Options leaveAtOnce = Fast();
    leaveAtOnce.leaveFlushMs = 0;
    MatchMachine& host = Add(u"Alice", leaveAtOnce);
    MatchMachine& guest = Add(u"Bob");
    ASSERT_TRUE(HostAndJoinAll(u"secret"));
    MatchMachine& other = Add(u"Carol"); // hosts a match of its own
    Corvex::MatchInterface::HostRequest request;
    ASSERT_TRUE(other.service->HostMatch(request));
    ASSERT_TRUE(PumpUntil([&] { return other.Saw("host 0") && host.Saw("ack"); }));

    const int64_t matchId = host.service->GetSessionID();
    const int64_t otherId = other.service->GetSessionID();
    for (const int64_t id : {matchId, otherId}) {
        EXPECT_GT(id, 0);
        EXPECT_NE(id, Corvex::Session::kAnySessionId);
    }
    EXPECT_NE(matchId, otherId);
    EXPECT_EQ(guest.service->GetSessionID(), matchId);
    ASSERT_NE(guest.service->GetSession(), nullptr);
    EXPECT_EQ(guest.service->GetSession()->GetSessionID(), matchId);
    Corvex::MatchInfo info;
    ASSERT_TRUE(guest.service->GetMatchInfo(info));
    EXPECT_EQ(info.advertisement.matchId, matchId);

    // Messages go through the session found by the match id, both ways.
    ASSERT_TRUE(guest.messages.SendMessage(ChannelMessage(20, "hello"), host.PeerId(), -1));
    ASSERT_TRUE(host.messages.SendMessage(ChannelMessage(20, "welcome"), guest.PeerId(), -1));
    ASSERT_TRUE(PumpUntil([&] { return host.Saw("msg 20") && guest.Saw("msg 20"); }));
    EXPECT_EQ(guest.Taken(), (Events{"add 1 Alice", "join 0", "msg 20 from 1 welcome"}));
    for (MatchMachine* machine : {&host, &guest}) {
        EXPECT_EQ(machine->matchIds, std::vector<int64_t>(machine->matchIds.size(), matchId));
    }

    // The next match of the same host has a new id.
    host.service->Disconnect(0, "bye");
    host.Taken();
    ASSERT_TRUE(host.service->HostMatch(request));
    ASSERT_TRUE(PumpUntil([&] { return host.Saw("host 0"); }));
    EXPECT_NE(host.service->GetSessionID(), matchId);
    EXPECT_NE(host.service->GetSessionID(), Corvex::Session::kAnySessionId);
}

TEST_F(MatchServiceTest, AThirdMachineMeetsBothAndTheyMeetIt)
{
    MatchMachine& host = Add(u"Alice");
    MatchMachine& first = Add(u"Bob");
    MatchMachine& second = Add(u"Carol");
    ASSERT_TRUE(HostAndJoinAll());
    ASSERT_TRUE(PumpUntil([&] { return first.Saw("add 3 Carol"); }));
    EXPECT_EQ(host.Taken(), (Events{"host 0", "add 2 Bob", "ack", "add 3 Carol", "ack"}));
    EXPECT_EQ(first.Taken(), (Events{"add 1 Alice", "join 0", "add 3 Carol"}));
    const Events seenBySecond = second.Taken();
    EXPECT_EQ(seenBySecond.back(), "join 0");
    EXPECT_EQ(std::count(seenBySecond.begin(), seenBySecond.end(), "add 1 Alice"), 1);
    EXPECT_EQ(std::count(seenBySecond.begin(), seenBySecond.end(), "add 2 Bob"), 1);
    EXPECT_EQ(second.PeerId(), 3u);
}

TEST_F(MatchServiceTest, FailedJoinsEndWithTheirResultAndLeaveNoMatch)
{
    // A port where nobody answers: a socket bound and never read.
    MatchMachine& silent = Add(u"Nobody");
    const std::string deadAddress =
        Corvex::AddressText(&*silent.manager.GetTransport()->GetOwnAddressFor(Corvex::Address(0x7F000001u, 0))).c_str();

    MatchMachine& host = Add(u"Alice");
    Corvex::MatchInterface::HostRequest request;
    request.password = u"secret";
    ASSERT_TRUE(host.service->HostMatch(request));
    ASSERT_TRUE(PumpUntil([&] { return host.Saw("host 0"); }));
    const std::string hostAddress = LoopbackAddressOf(*host.service);

    struct Case {
        const char* name;
        std::string address;
        std::u16string password;
        bool joinable;
        int32_t result;
        bool acceptedAtOnce;
        bool hostsProfile = false; // the joiner shows the host's profile id
    };
    const std::vector<Case> cases = {
        {"nobody answers", deadAddress, u"", true, AdvertisementJoinEvent::R_Timeout, true},
        {"wrong password", hostAddress, u"guess", true, AdvertisementJoinEvent::R_PasswordMismatch, true},
        {"no password", hostAddress, u"", true, AdvertisementJoinEvent::R_PasswordMismatch, true},
        {"not joinable", hostAddress, u"secret", false, AdvertisementJoinEvent::R_NotJoinable, true},
        {"the host's profile", hostAddress, u"secret", true, AdvertisementJoinEvent::R_ConnectFailed, true, true},
        {"no port", "127.0.0.1", u"", true, AdvertisementJoinEvent::R_ConnectFailed, false},
        {"port 0", "127.0.0.1:0", u"", true, AdvertisementJoinEvent::R_ConnectFailed, false},
        {"port too big", "127.0.0.1:65536", u"", true, AdvertisementJoinEvent::R_ConnectFailed, false},
        {"host name", "example.org:6112", u"", true, AdvertisementJoinEvent::R_ConnectFailed, false},
        {"trailing text", "127.0.0.1:6112x", u"", true, AdvertisementJoinEvent::R_ConnectFailed, false},
        {"empty", "", u"", true, AdvertisementJoinEvent::R_ConnectFailed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing ever answers at the dead address: a short bound ends that
        // join as surely as the usual one.
        MatchService::Options options = Fast();
        if (c.result == AdvertisementJoinEvent::R_Timeout) options.joinTimeoutMs = 200;
        MatchMachine& joiner = Add(u"Bob", options);
        if (c.hostsProfile) {
            int64_t profile = -1;
            std::u16string alias;
            ASSERT_TRUE(host.service->GetLocalIdentity(profile, alias));
            joiner.service->SetLocalIdentity(profile, u"Impostor");
        }
        host.service->SetJoinable(c.joinable);
        EXPECT_EQ(joiner.service->JoinMatchAt(c.address.c_str(), c.password, false), c.acceptedAtOnce);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(PumpUntil([&] { return joiner.Saw("join"); }));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(joiner.Taken(), (Events{"join " + std::to_string(c.result)}));
        EXPECT_FALSE(joiner.service->IsConnected());
        EXPECT_FALSE(joiner.service->IsHostingOrJoining());
        EXPECT_EQ(joiner.service->GetSessionID(), -1);
        EXPECT_EQ(joiner.PeerId(), ~uint64_t{0});
    }
    // Nobody became a member of the host's match.
    std::vector<Corvex::PlayerInfo> players;
    ASSERT_TRUE(host.service->GetMatchPlayers(players));
    EXPECT_EQ(players.size(), 1u);
    // A null address fails the same way.
    MatchMachine& last = Add(u"Dan");
    EXPECT_FALSE(last.service->JoinMatchAt(nullptr, u"", false));
    ASSERT_TRUE(PumpUntil([&] { return last.Saw("join"); }));
    EXPECT_EQ(last.Taken(), (Events{"join 3"}));
}

// A relay server named by something other than host:port ends the host or
// the join at once, with no match left behind.
TEST_F(MatchServiceTest, ARelayThatIsNoAddressFailsTheHostAndTheJoinAtOnce)
{
    for (const char* relay : {"relay.example.org:6300", "127.0.0.1:0", "127.0.0.1"}) {
        SCOPED_TRACE(relay);
        MatchService::Options options = Fast();
        options.relayAddress = relay;
        MatchMachine& host = Add(u"Alice", options);
        EXPECT_FALSE(host.service->HostMatch(Corvex::MatchInterface::HostRequest{}));
        MatchMachine& joiner = Add(u"Bob", options);
        EXPECT_FALSE(joiner.service->JoinMatchAt("127.0.0.1:6112", u"", false));
        ASSERT_TRUE(PumpUntil([&] { return host.Saw("host") && joiner.Saw("join"); }));
        EXPECT_FALSE(host.Saw("host 0"));
        EXPECT_EQ(joiner.Taken(), (Events{"join " + std::to_string(AdvertisementJoinEvent::R_ConnectFailed)}));
        for (MatchMachine* machine : {&host, &joiner}) {
            EXPECT_FALSE(machine->service->IsHostingOrJoining());
            EXPECT_EQ(machine->service->GetSessionID(), -1);
        }
    }
}

TEST_F(MatchServiceTest, LobbyDataTravelsBothWaysStampedWithTheSessionsSender)
{
    MatchMachine& host = Add(u"Alice");
    MatchMachine& first = Add(u"Bob");
    MatchMachine& second = Add(u"Carol");
    ASSERT_TRUE(HostJoinAllAndSettle());

    // The bytes claim to come from peer 1; the session knows better.
    const std::string forged = "LBRS from peer 1";
    const Corvex::LobbyDataMessage toHost(reinterpret_cast<const uint8_t*>(forged.data()),
                                          static_cast<uint32_t>(forged.size()));
    ASSERT_TRUE(first.messages.SendMessage(toHost, host.service->GetHostPeerId(), -1));
    ASSERT_TRUE(host.messages.SendMessage(ChannelMessage(20, "to all"), 0, -1));
    ASSERT_TRUE(host.messages.SendMessage(ChannelMessage(20, "to Carol"), second.PeerId(), -1));
    ASSERT_TRUE(PumpUntil([&] { return host.Saw("msg") && first.Saw("msg") && second.Saw("msg 20 from 1 to Carol"); }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(host.Taken(), (Events{"msg 20 from 2 LBRS from peer 1"}));
    EXPECT_EQ(first.Taken(), (Events{"msg 20 from 1 to all"}));
    EXPECT_EQ(second.Taken(), (Events{"msg 20 from 1 to all", "msg 20 from 1 to Carol"}));
}

// The host welcomes a newcomer from inside the arrival's dispatch, before
// the newcomer has heard that it joined: the welcome still arrives, after
// the join result.
TEST_F(MatchServiceTest, AWelcomeSentOnArrivalReachesTheNewcomerAfterItsJoinResult)
{
    MatchMachine& host = Add(u"Alice");
    MatchMachine& guest = Add(u"Bob");
    host.onEvent = [&host](const std::string& event) {
        if (event.rfind("add ", 0) == 0) {
            const uint64_t peer = std::stoull(event.substr(4));
            EXPECT_TRUE(host.messages.SendMessage(ChannelMessage(20, "LBWE"), peer, -1));
        }
    };
    ASSERT_TRUE(HostAndJoinAll());
    ASSERT_TRUE(PumpUntil([&] { return guest.Saw("msg"); }));
    EXPECT_EQ(guest.Taken(), (Events{"add 1 Alice", "join 0", "msg 20 from 1 LBWE"}));
}

// Without a relay the host bundles the sync commands: every machine gets the
// same bundles in the same order, each holding one command of every player
// (a player that sends faster has its commands wait for the others' next
// ones); a player that leaves is missing from the bundles after its
// departure on every machine alike.
TEST_F(MatchServiceTest, SyncCommandsComeBackAsTheSameBundlesOnEveryMachine)
{
    MatchMachine& host = Add(u"Alice");
    MatchMachine& first = Add(u"Bob");
    MatchMachine& second = Add(u"Carol");
    ASSERT_TRUE(HostJoinAllAndSettle());

    // Bundles as text: "1:a0 2:b0 3:c0".
    std::vector<Events>& bundles = RecordBundles();
    const char* names[] = {"a", "b", "c"};
    // Carol sends two commands for every one of the others.
    for (int round = 0; round < 6; ++round) {
        for (size_t i = 0; i < machines.size(); ++i) {
            const int count = i == 2 ? 2 : 1;
            for (int k = 0; k < count; ++k) {
                const std::string text = names[i] + std::to_string(round * count + k);
                machines[i]->messages.SendMessageToAll(ChannelMessage(254, text), -1);
            }
        }
        PumpUntil([&] { return bundles[1].size() > size_t(round) && bundles[2].size() > size_t(round); });
    }
    ASSERT_TRUE(
        PumpUntil([&] { return bundles[1].size() == bundles[0].size() && bundles[2].size() == bundles[0].size(); }));
    ASSERT_GE(bundles[0].size(), 6u);
    EXPECT_EQ(bundles[1], bundles[0]);
    EXPECT_EQ(bundles[2], bundles[0]);
    for (const std::string& bundle : bundles[0]) {
        SCOPED_TRACE(bundle);
        EXPECT_NE(bundle.find("1:"), std::string::npos);
        EXPECT_NE(bundle.find("2:"), std::string::npos);
        EXPECT_NE(bundle.find("3:"), std::string::npos);
    }
    Events all = bundles[0];

    // A member speaking on the sync channel to another member directly is
    // not heard: only the host's bundles count.
    ASSERT_TRUE(first.messages.SendMessage(ChannelMessage(254, "forged"), 3, -1));

    // Bob leaves; the bundles after go on without him, alike on both.
    first.service->Disconnect(0, "bye");
    ASSERT_TRUE(PumpUntil([&] { return host.Saw("remove 2") && second.Saw("remove 2"); }));
    for (auto& b : bundles) b.clear();
    host.messages.SendMessageToAll(ChannelMessage(254, "a6"), -1);
    ASSERT_TRUE(PumpUntil([&] { return !bundles[2].empty(); }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(bundles[2], bundles[0]);
    for (const std::string& bundle : bundles[2]) {
        SCOPED_TRACE(bundle);
        EXPECT_EQ(bundle.find("2:"), std::string::npos);
        EXPECT_EQ(bundle.find("forged"), std::string::npos);
    }
    all.insert(all.end(), bundles[0].begin(), bundles[0].end());

    // Every command once, in the order each player sent it; of Carol's 12,
    // those the others' 7 and 6 commands could pair with.
    const std::vector<std::pair<std::string, int>> sent = {{"1:a", 7}, {"2:b", 6}, {"3:c", 7}};
    for (const auto& [prefix, count] : sent) {
        SCOPED_TRACE(prefix);
        std::string expected;
        for (int k = 0; k < count; ++k) expected += prefix + std::to_string(k) + " ";
        EXPECT_EQ(WordsStarting(all, prefix), expected);
    }
}

// Frame checksums go to the host, which tells every machine about a frame
// on which they disagree, and says nothing about one they agree on.
TEST_F(MatchServiceTest, TheHostReportsAFrameWhoseChecksumsDisagreeToEveryMachine)
{
    MatchMachine& host = Add(u"Alice");
    MatchMachine& guest = Add(u"Bob");
    ASSERT_TRUE(HostJoinAllAndSettle());
    auto report = [](uint32_t checksum, uint32_t frame) {
        std::string bytes(1, '\0');
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(checksum >> (8 * i)));
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(frame >> (8 * i)));
        return bytes;
    };
    host.messages.SendMessageToAll(ChannelMessage(251, report(0xAAAA, 7)), -1);
    guest.messages.SendMessageToAll(ChannelMessage(251, report(0xAAAA, 7)), -1);
    host.messages.SendMessageToAll(ChannelMessage(251, report(0x1111, 8)), -1);
    guest.messages.SendMessageToAll(ChannelMessage(251, report(0x2222, 8)), -1);
    ASSERT_TRUE(PumpUntil([&] { return host.Saw("msg 251") && guest.Saw("msg 251"); }));
    PumpUntil([] { return false; }, 100);
    // Kind 1, frame 8, two entries: number, checksum, 0.
    std::string expected = "msg 251 from 1 ";
    const uint8_t bytes[] = {1, 8, 0, 0, 0, 2, 0, 1, 0x11, 0x11, 0, 0, 0, 0, 0, 0, 2, 0x22, 0x22, 0, 0, 0, 0, 0, 0};
    expected.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    EXPECT_EQ(host.Taken(), (Events{expected}));
    EXPECT_EQ(guest.Taken(), (Events{expected}));
}

// Bundles travel on a channel of their own (250), taken from the host
// alone; the advertisements' channel (252) is the game's like any other:
// what arrives there is a message, never a bundle.
TEST_F(MatchServiceTest, BundlesTravelOnTheirOwnChannelFromTheHostAlone)
{
    Add(u"Alice");
    Add(u"Bob");
    Add(u"Carol");
    ASSERT_TRUE(HostJoinAllAndSettle());
    for (auto& machine : machines) ASSERT_TRUE(machine->messages.CreateChannel(252, true, true));
    Corvex::DirectSyncHub::Bundle bundle;
    bundle.push_back({1, false, {'x'}});
    const std::vector<uint8_t> bytes = Corvex::DirectSyncHub::WriteBundle(bundle);
    const std::string text(bytes.begin(), bytes.end());

    struct Case {
        const char* name;
        size_t from, to;
        uint8_t channel;
        Events messages; // at `to`, the marker left out (a bundle: its commands on 254)
    };
    const Case cases[] = {
        {"the host's bundle", 0, 2, 250, {"msg 254 from 1 x"}},
        {"on the advertisements' channel", 0, 2, 252, {"msg 252 from 1 " + text}},
        {"a member's bundle to a member", 1, 2, 250, {}},
        {"a member's bundle to the host", 1, 0, 250, {}},
    };
    const int32_t mode = Corvex::MessageInternal::GetSendMode(Corvex::MessageInternal::Channel{0, true, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchMachine& from = *machines[c.from];
        MatchMachine& to = *machines[c.to];
        Corvex::Session* session = from.service->GetSession();
        ASSERT_NE(session, nullptr);
        const uint8_t target = static_cast<uint8_t>(to.PeerId());
        ASSERT_TRUE(session->SendData(mode, target, c.channel, bytes.data(), static_cast<uint16_t>(bytes.size())));
        // Sent after it, reliable and ordered: once it is here, so is the
        // message before it.
        ASSERT_TRUE(from.messages.SendMessage(ChannelMessage(20, "marker"), to.PeerId(), -1));
        ASSERT_TRUE(PumpUntil([&] { return to.Saw("msg 20"); }));
        Events messages = to.Taken();
        messages.erase(std::remove_if(messages.begin(), messages.end(),
                                      [](const std::string& m) { return m.rfind("msg 20 ", 0) == 0; }),
                       messages.end());
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(MatchServiceTest, LeavingAndKickingAreSeenByTheOtherSide)
{
    MatchMachine& host = Add(u"Alice");
    MatchMachine& leaver = Add(u"Bob");
    MatchMachine& kicked = Add(u"Carol");
    ASSERT_TRUE(HostJoinAllAndSettle());

    leaver.service->Disconnect(0, "bye");
    EXPECT_FALSE(leaver.service->IsConnected());
    ASSERT_TRUE(PumpUntil([&] { return host.Saw("remove 2") && kicked.Saw("remove 2"); }));
    EXPECT_EQ(host.Taken(), (Events{"remove 2 departure 0 kick 0"}));
    EXPECT_EQ(kicked.Taken(), (Events{"remove 2 departure 0 kick 0"}));
    EXPECT_TRUE(leaver.Taken().empty()); // its own leave is no news to it

    EXPECT_FALSE(kicked.service->KickPeer(1, 4, "members cannot kick"));
    EXPECT_FALSE(host.service->KickPeer(9, 4, "nobody"));
    ASSERT_TRUE(host.service->KickPeer(3, 4, "KICKOUTREASON_NoSlotForPlayer"));
    ASSERT_TRUE(PumpUntil([&] { return host.Saw("remove 3") && kicked.Saw("remove 3"); }));
    EXPECT_EQ(host.Taken(), (Events{"remove 3 departure 2 kick 4"}));
    const Events seen = kicked.Taken();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "remove 3 local departure 2 kick 4");
    EXPECT_FALSE(kicked.service->IsConnected());
    EXPECT_EQ(kicked.PeerId(), ~uint64_t{0});
    std::vector<Corvex::PlayerInfo> players;
    ASSERT_TRUE(host.service->GetMatchPlayers(players));
    EXPECT_EQ(players.size(), 1u);

    // The match ended is over for good: a new one may be joined.
    ASSERT_TRUE(kicked.service->JoinMatchAt(LoopbackAddressOf(*host.service).c_str(), u"", false));
    ASSERT_TRUE(PumpUntil([&] { return kicked.Saw("join"); }));
    EXPECT_TRUE(kicked.Saw("join 0"));
}

// A leaver waits for its last messages (more than a send window of them)
// while the network thread carries them; the others get every one, then
// the leave.
TEST_F(MatchServiceTest, ALeaverWaitsWhileTheNetworkThreadCarriesItsLastMessages)
{
    MatchMachine& host = Add(u"Alice");
    MatchMachine& guest = Add(u"Bob");
    ASSERT_TRUE(HostJoinAllAndSettle());

    LeaveWhileTickedAndExpectEveryMessage(host, guest, 100, 1, 1, 0);
}

// A slow way (the network thread carries a send window at a time, with
// pauses shorter than the bound between) gets the leaver's last messages
// through, however long that takes in all: the bound counts from the last
// acknowledgement.
TEST_F(MatchServiceTest, ALeaverWaitsAsLongAsItsMessagesKeepBeingAcknowledged)
{
    MatchService::Options options = Fast();
    options.leaveFlushMs = 1000;
    MatchMachine& host = Add(u"Alice", options);
    MatchMachine& guest = Add(u"Bob", options);
    ASSERT_TRUE(HostJoinAllAndSettle());

    // Six send windows and some, each a pause of 250 ms after the one
    // before: the whole takes longer than the bound, no pause comes near it.
    LeaveWhileTickedAndExpectEveryMessage(host, guest, 400, 2, 2, 250);
}

// The wait ends by itself: after its bound in real time when nothing
// carries the messages (with the session clock standing still), and at
// once when the caller holds the manager mutex that the network thread
// needs.
TEST_F(MatchServiceTest, TheLeaveWaitIsBoundedAndNeverLocksTheNetworkThreadOut)
{
    struct Case {
        const char* name;
        bool holdMutex;
        const char* logged;
    };
    const Case cases[] = {
        {"nobody carries them", false, "messages still unacknowledged after 50 ms, leaving"},
        {"the caller holds the mutex", true,
         "the manager mutex is held here, leaving without waiting for acknowledgements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink capture;
        MatchService::Options options = Fast();
        options.leaveFlushMs = 50;
        Add(u"Alice", options);
        MatchMachine& guest = Add(u"Bob", options);
        ASSERT_TRUE(HostAndJoinAll());
        ASSERT_TRUE(guest.messages.SendMessage(ChannelMessage(20, "unheard"), 1, -1));
        {
            const Corvex::TestClock frozen;
            if (c.holdMutex) {
                NetworkMutex::ScopedLock lock(guest.mutex);
                guest.service->Disconnect(0, "bye");
            } else {
                guest.service->Disconnect(0, "bye");
            }
        }
        EXPECT_TRUE(Logged(capture, c.logged));
        EXPECT_FALSE(guest.service->IsConnected());
        machines.clear();
    }
}

// While a game takes the sockets' input on its own thread (main-thread
// input), the network thread does not watch them: a leave waiting on that
// thread sends its last messages and reads the acknowledgements itself.
// Here nothing else passes for the leaver at all, so waiting for anyone
// else ran out the bound, with the messages never sent.
TEST_F(MatchServiceTest, ALeaverUnderMainThreadInputSendsAndReadsForItself)
{
    db::CaptureSink capture;
    MatchService::Options options = Fast();
    options.leaveFlushMs = 2000;
    MatchMachine& host = Add(u"Alice");
    MatchMachine& guest = Add(u"Bob", options);
    ASSERT_TRUE(HostJoinAllAndSettle());
    constexpr int kLast = 20;
    for (int i = 0; i < kLast; ++i) {
        ASSERT_TRUE(guest.messages.SendMessage(ChannelMessage(20, "last " + std::to_string(i)), host.PeerId(), -1));
    }
    guest.manager.SetMainThreadInput(true);
    std::atomic<bool> waiting{true};
    std::thread hostNetwork([&] {
        while (waiting.load()) {
            host.manager.Process();
            host.manager.Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    guest.service->Disconnect(0, "bye");
    waiting = false;
    hostNetwork.join();
    guest.manager.SetMainThreadInput(false);
    EXPECT_FALSE(Logged(capture, "still unacknowledged after 2000 ms, leaving"));

    ASSERT_TRUE(PumpUntil([&] { return host.Saw("remove 2"); }));
    Events expected;
    for (int i = 0; i < kLast; ++i) expected.push_back("msg 20 from 2 last " + std::to_string(i));
    expected.push_back("remove 2 departure 0 kick 0");
    EXPECT_EQ(host.Taken(), expected);
}

// A leaver waits for the acknowledgements of those still in the match,
// not of one that has left before it: what it sent there is never
// acknowledged, and waiting on it only ran out the bound.
TEST_F(MatchServiceTest, ALeaverDoesNotWaitForAPeerThatLeftBeforeIt)
{
    db::CaptureSink capture;
    MatchService::Options leaveAtOnce = Fast();
    leaveAtOnce.leaveFlushMs = 0;
    MatchService::Options options = Fast();
    options.leaveFlushMs = 5000;
    MatchMachine& host = Add(u"Alice", leaveAtOnce);
    MatchMachine& guest = Add(u"Bob", options);
    ASSERT_TRUE(HostJoinAllAndSettle());
    Corvex::Session* guestSession = guest.service->GetSession();
    ASSERT_NE(guestSession, nullptr);
    host.service->Disconnect(0, "bye");
    // On its way before Bob knows that Alice has gone.
    ASSERT_TRUE(guest.messages.SendMessage(ChannelMessage(20, "unheard"), 1, -1));
    // Bob's session learns it (Alice is marked for removal); the game has
    // not yet taken the events that remove her when it leaves too.
    auto aliceLeaving = [&] {
        const Corvex::Peer* alice = guestSession->FindPeer(1);
        return alice != nullptr && alice->IsDying();
    };
    for (int round = 0; round < 10000 && !aliceLeaving(); ++round) {
        guest.manager.Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(aliceLeaving());
    guest.service->Disconnect(0, "bye");
    EXPECT_FALSE(Logged(capture, "still unacknowledged after 5000 ms, leaving"));
    EXPECT_FALSE(guest.service->IsConnected());
}

// The host leaves: the members choose a new host among themselves, which
// then hosts the match (and is the one that takes the sync commands).
TEST_F(MatchServiceTest, WhenTheHostLeavesTheMembersGoOnWithANewHost)
{
    MatchMachine& host = Add(u"Alice", LeavesUnheard());
    MatchMachine& first = Add(u"Bob");
    MatchMachine& second = Add(u"Carol");
    ASSERT_TRUE(HostJoinAllAndSettle());

    host.service->Disconnect(0, "bye");
    ASSERT_TRUE(PumpUntil([&] { return first.Saw("migrate") && second.Saw("migrate"); }, 30000))
        << ::testing::PrintToString(first.events) << ::testing::PrintToString(second.events);
    PumpUntil([&] { return first.Saw("remove 1") && second.Saw("remove 1"); });
    const Events seenByFirst = first.Taken();
    EXPECT_EQ(seenByFirst, second.Taken());
    ASSERT_FALSE(seenByFirst.empty());
    const uint64_t newHost = first.service->GetHostPeerId();
    EXPECT_EQ(newHost, second.service->GetHostPeerId());
    EXPECT_TRUE(newHost == 2 || newHost == 3) << newHost;
    EXPECT_NE(std::find(seenByFirst.begin(), seenByFirst.end(), "migrate " + std::to_string(newHost)),
              seenByFirst.end());
    EXPECT_EQ(first.service->IsHost(), newHost == 2);
    EXPECT_EQ(second.service->IsHost(), newHost == 3);
    EXPECT_TRUE(first.service->IsConnected());
    EXPECT_TRUE(second.service->IsConnected());
}

// The host leaves while commands are on their way to it: the new host
// takes them again from their senders, so the two machines left go on with
// the same bundles, which hold every command each of them sent, once and in
// the order sent (also those sent before they handled the migration).
TEST_F(MatchServiceTest, SyncCommandsInFlightToALeavingHostReachTheNewHost)
{
    MatchMachine& host = Add(u"Alice", LeavesUnheard());
    MatchMachine& first = Add(u"Bob");
    MatchMachine& second = Add(u"Carol");
    ASSERT_TRUE(HostJoinAllAndSettle());

    // Bundles as lists of "sender:text" words, per machine.
    std::vector<Events>& bundles = RecordBundles();
    const char* names[] = {"a", "b", "c"};
    std::vector<int> sent(machines.size(), 0);
    auto send = [&](size_t i) {
        const std::string text = names[i] + std::to_string(sent[i]++);
        machines[i]->messages.SendMessageToAll(ChannelMessage(254, text), -1);
    };
    // Whether every machine left got a bundle holding each machine's last
    // command of `from` on.
    auto delivered = [&](size_t from) {
        for (size_t at = 1; at < machines.size(); ++at) {
            std::string all;
            for (const std::string& bundle : bundles[at]) all += " " + bundle + " ";
            for (size_t i = from; i < machines.size(); ++i) {
                const std::string last = std::to_string(i + 1) + ":" + names[i] + std::to_string(sent[i] - 1);
                if (all.find(" " + last + " ") == std::string::npos) return false;
            }
        }
        return true;
    };
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < machines.size(); ++i) send(i);
        ASSERT_TRUE(PumpUntil([&] { return delivered(0); })) << ::testing::PrintToString(bundles);
    }

    // Bob and Carol send on; their commands reach the host's machine, but it
    // leaves before it takes them (or while its hub waits for its own).
    for (int round = 0; round < 3; ++round) {
        send(1);
        send(2);
        send(2);
    }
    for (int pass = 0; pass < 20; ++pass) {
        first.Pump();
        second.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    host.service->Disconnect(0, "bye");
    // Sent while the members have not yet seen the host go.
    send(1);
    send(2);
    ASSERT_TRUE(PumpUntil([&] { return first.Saw("migrate") && second.Saw("migrate"); }, 30000));
    ASSERT_TRUE(PumpUntil([&] { return first.Saw("remove 1") && second.Saw("remove 1"); }));
    // A bundle takes one command of each: Carol, who sent more, has hers
    // taken as Bob's next ones come.
    for (int round = 0; round < 3; ++round) {
        send(1);
        send(2);
    }
    while (sent[1] < sent[2]) send(1);
    ASSERT_TRUE(PumpUntil([&] { return delivered(1); }))
        << ::testing::PrintToString(bundles[1]) << ::testing::PrintToString(bundles[2]);
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(bundles[1], bundles[2]);

    for (size_t i = 1; i < machines.size(); ++i) {
        const std::string prefix = std::to_string(i + 1) + ":" + names[i];
        SCOPED_TRACE(prefix);
        std::string expected;
        for (int k = 0; k < sent[i]; ++k) expected += prefix + std::to_string(k) + " ";
        EXPECT_EQ(WordsStarting(bundles[1], prefix), expected);
    }
}

// The host leaves right after its last bundles reached a member's session,
// and the member's session elects the member before the member takes them
// from its events: they are still the old host's bundles, which the old host
// executed, and the member executes them too, once each, before its own.
TEST_F(MatchServiceTest, ALeavingHostsLastBundlesCountAfterTheMemberIsElected)
{
    MatchMachine& host = Add(u"Alice");
    MatchMachine& guest = Add(u"Bob");
    ASSERT_TRUE(HostJoinAllAndSettle());
    std::vector<Events>& bundles = RecordBundles();
    host.messages.SendMessageToAll(ChannelMessage(254, "a0"), -1);
    guest.messages.SendMessageToAll(ChannelMessage(254, "b0"), -1);
    ASSERT_TRUE(PumpUntil([&] { return !bundles[0].empty() && !bundles[1].empty(); }));

    // The last bundle reaches the member's session, which holds it among its
    // events (the game's frame has not come to take them).
    host.messages.SendMessageToAll(ChannelMessage(254, "a1"), -1);
    guest.messages.SendMessageToAll(ChannelMessage(254, "b1"), -1);
    Corvex::Session* hostSession = host.service->GetSession();
    Corvex::Session* guestSession = guest.service->GetSession();
    ASSERT_NE(hostSession, nullptr);
    ASSERT_NE(guestSession, nullptr);
    auto networkOnly = [&] {
        host.Pump();
        guest.manager.Process();
        guest.manager.Process();
    };
    for (int round = 0; round < 5000 && (bundles[0].size() < 2 || hostSession->GetUnacknowledgedCount() > 0); ++round) {
        networkOnly();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(bundles[0].size(), 2u);
    ASSERT_EQ(hostSession->GetUnacknowledgedCount(), 0u);
    ASSERT_EQ(bundles[1].size(), 1u);

    host.service->Disconnect(0, "bye");
    for (int round = 0; round < 10000 && !guestSession->IsHost(); ++round) {
        guest.manager.Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(guestSession->IsHost());
    ASSERT_TRUE(PumpUntil([&] { return guest.Saw("migrate 2") && guest.Saw("remove 1"); }));
    guest.messages.SendMessageToAll(ChannelMessage(254, "b2"), -1);
    ASSERT_TRUE(PumpUntil([&] { return WordsStarting(bundles[1], "2:b2").size() > 0; }));

    const Events taken(bundles[1].begin(), bundles[1].begin() + std::min<size_t>(2, bundles[1].size()));
    EXPECT_EQ(taken, bundles[0]);
    EXPECT_EQ(WordsStarting(bundles[1], "2:"), "2:b0 2:b1 2:b2 ");
}

TEST_F(MatchServiceTest, HostingOrJoiningTwiceIsRefusedWhileAMatchRuns)
{
    MatchMachine& host = Add(u"Alice");
    Add(u"Bob");
    ASSERT_TRUE(HostAndJoinAll());
    Corvex::MatchInterface::HostRequest request;
    EXPECT_FALSE(host.service->HostMatch(request));
    EXPECT_FALSE(machines[1]->service->JoinMatchAt(LoopbackAddressOf(*host.service).c_str(), u"", false));
    EXPECT_FALSE(machines[1]->service->HostMatch(request));
    EXPECT_TRUE(host.service->IsConnected());
}

// The hosted match's advertisement carries the host's options text as it
// came, or none when it breaks the bound or holds a byte other machines
// cannot list; the match is hosted either way.
TEST_F(MatchServiceTest, TheHostedAdvertisementCarriesOptionsWithinTheirBound)
{
    MatchMachine& host = Add(u"Alice");
    const std::string longest(Corvex::MatchInterface::HostRequest::kMaxOptionsBytes, 'o');
    const struct {
        const char* name;
        std::string options;
        std::string advertised;
    } cases[] = {
        {"keyed values", "ioid0=17;ioc0=2;twn0=0041;", "ioid0=17;ioc0=2;twn0=0041;"},
        {"none", "", ""},
        {"at the bound", longest, longest},
        {"one byte beyond", longest + "o", ""},
        {"a control byte", "ioid0=1;\n", ""},
        {"a byte above ASCII", "twn0=\xC3\xA9;", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Corvex::MatchInterface::HostRequest request;
        request.gameName = u"Skirmish";
        request.slotStates = {0, 0};
        request.options = c.options;
        ASSERT_TRUE(host.service->HostMatch(request));
        ASSERT_TRUE(PumpUntil([&] { return host.Saw("host 0"); }));
        Corvex::MatchInfo info;
        ASSERT_TRUE(host.service->GetMatchInfo(info));
        EXPECT_EQ(std::string(info.advertisement.options.c_str(), info.advertisement.options.Length()), c.advertised);
        host.service->Disconnect(0, "next");
        host.Taken();
    }
}

// The network manager answers its match accessor from the service once the
// match library is installed, and pumps it from DispatchEvents.
// A game over a session the service does not own (a party's, current once
// its match started) gets the same lockstep while the service has no match
// of its own: the session's host bundles every machine's commands, every
// machine executes the same bundles, and a member that leaves is taken out.
TEST_F(MatchServiceTest, AGameOverAnotherSessionOfTheManagerGetsTheSameBundles)
{
    for (const char16_t* alias : {u"Alice", u"Bob", u"Carol"}) Add(alias);
    MatchMachine& host = *machines[0];
    ASSERT_TRUE(JoinForeignSession());

    std::vector<Events>& bundles = RecordBundles();
    const char* names[] = {"a", "b", "c"};
    for (int round = 0; round < 4; ++round) {
        for (size_t i = 0; i < machines.size(); ++i) {
            machines[i]->messages.SendMessageToAll(ChannelMessage(254, names[i] + std::to_string(round)), -1);
        }
        ASSERT_TRUE(PumpUntil([&] {
            for (const Events& each : bundles) {
                if (each.size() <= size_t(round)) return false;
            }
            return true;
        })) << round;
    }
    ASSERT_EQ(bundles[0].size(), 4u);
    EXPECT_EQ(bundles[0][0], "1:a0 2:b0 3:c0");
    EXPECT_EQ(bundles[1], bundles[0]);
    EXPECT_EQ(bundles[2], bundles[0]);

    // A member's command straight to another member is not executed.
    ASSERT_TRUE(machines[1]->messages.SendMessage(ChannelMessage(254, "forged"), 3, -1));
    // Bob leaves: the host bundles on without waiting for him.
    machines[1]->foreign->Disconnect(Corvex::SessionOperationInfo(1000, "bye"));
    ASSERT_TRUE(
        PumpUntil([&] { return host.foreign->GetPeerCount() == 2 && machines[2]->foreign->GetPeerCount() == 2; }));
    for (Events& each : bundles) each.clear();
    host.messages.SendMessageToAll(ChannelMessage(254, "a4"), -1);
    machines[2]->messages.SendMessageToAll(ChannelMessage(254, "c4"), -1);
    ASSERT_TRUE(PumpUntil([&] { return !bundles[0].empty() && !bundles[2].empty(); }));
    EXPECT_EQ(bundles[0], Events{"1:a4 3:c4"});
    EXPECT_EQ(bundles[2], bundles[0]);
}

// The host of such a session leaves in the middle of the game: the
// members follow the session's new host, hand it what they sent the old
// one that no bundle held, and both go on executing the same bundles with
// every command of each once, in order.
TEST_F(MatchServiceTest, AGameOverAnotherSessionGoesOnWithItsNewHostWithoutLosingCommands)
{
    for (const char16_t* alias : {u"Alice", u"Bob", u"Carol"}) Add(alias);
    ASSERT_TRUE(JoinForeignSession());
    MatchMachine& bob = *machines[1];
    MatchMachine& carol = *machines[2];
    std::vector<Events>& bundles = RecordBundles();
    for (int round = 0; round < 2; ++round) {
        machines[0]->messages.SendMessageToAll(ChannelMessage(254, "a" + std::to_string(round)), -1);
        bob.messages.SendMessageToAll(ChannelMessage(254, "b" + std::to_string(round)), -1);
        carol.messages.SendMessageToAll(ChannelMessage(254, "c" + std::to_string(round)), -1);
        ASSERT_TRUE(PumpUntil([&] { return bundles[1].size() > size_t(round) && bundles[2].size() > size_t(round); }));
    }
    // Commands the old host takes and never bundles: it sends none.
    bob.messages.SendMessageToAll(ChannelMessage(254, "b2"), -1);
    carol.messages.SendMessageToAll(ChannelMessage(254, "c2"), -1);
    PumpUntil([] { return false; }, 50);
    machines[0]->foreign->Disconnect(Corvex::SessionOperationInfo(1000, "gone"));
    ASSERT_TRUE(PumpUntil([&] {
        return bob.foreign->GetHostPeerID() != 1 && carol.foreign->GetHostPeerID() != 1 &&
               bob.foreign->GetHostPeerID() == carol.foreign->GetHostPeerID();
    }));
    for (int round = 3; round < 5; ++round) {
        bob.messages.SendMessageToAll(ChannelMessage(254, "b" + std::to_string(round)), -1);
        carol.messages.SendMessageToAll(ChannelMessage(254, "c" + std::to_string(round)), -1);
    }
    ASSERT_TRUE(PumpUntil([&] {
        return WordsStarting(bundles[1], "2:b").size() == std::string("2:b0 2:b1 2:b2 2:b3 2:b4 ").size() &&
               bundles[2].size() == bundles[1].size();
    }));
    EXPECT_EQ(bundles[2], bundles[1]);
    EXPECT_EQ(WordsStarting(bundles[1], "2:b"), "2:b0 2:b1 2:b2 2:b3 2:b4 ");
    EXPECT_EQ(WordsStarting(bundles[1], "3:c"), "3:c0 3:c1 3:c2 3:c3 3:c4 ");
}

TEST(MatchServiceInstallTest, TheNetworkManagersMatchAccessorIsTheService)
{
    Corvex::NetworkSettings settings;
    Corvex::SessionManager::InstallInNetworkManager(nullptr); // no sockets needed here
    Corvex::MatchService::InstallInNetworkManager();
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    MatchService* service = MatchService::GetInstance();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(&Corvex::NetworkManager::Instance()->GetMatchInterface(), service);
    struct Seen {
        std::vector<int32_t> results;
        static void On(void* target, const Corvex::Event& event)
        {
            // Join results as they are, host results 1000 above.
            if (const auto* join = dynamic_cast<const AdvertisementJoinEvent*>(&event)) {
                static_cast<Seen*>(target)->results.push_back(join->info.result);
            } else if (const auto* host = dynamic_cast<const Corvex::AdvertisementHostEvent*>(&event)) {
                static_cast<Seen*>(target)->results.push_back(1000 + host->info.result);
            }
        }
    } seen;
    Corvex::NetworkManager::Instance()->GetEventDispatcher().AddListener(Corvex::EC_Advertisement, nullptr, &Seen::On,
                                                                         &seen);
    EXPECT_FALSE(service->JoinMatchAt("not an address", u"", false));
    EXPECT_TRUE(seen.results.empty()); // results come with the frame's dispatch
    Corvex::NetworkManager::Instance()->DispatchEvents();
    EXPECT_EQ(seen.results, (std::vector<int32_t>{AdvertisementJoinEvent::R_ConnectFailed}));
    // Without a game port (here: no transport) nothing is hosted or joined.
    EXPECT_FALSE(service->JoinMatchAt("127.0.0.1:6112", u"", false));
    EXPECT_FALSE(service->HostMatch(Corvex::MatchInterface::HostRequest{}));
    Corvex::NetworkManager::Instance()->DispatchEvents();
    EXPECT_EQ(seen.results, (std::vector<int32_t>{AdvertisementJoinEvent::R_ConnectFailed,
                                                  AdvertisementJoinEvent::R_NetworkNotReady, 1001}));
    EXPECT_FALSE(service->IsHostingOrJoining());
    Corvex::NetworkManager::Destroy();
    Corvex::MatchService::UninstallFromNetworkManager();
    Corvex::SessionManager::UninstallFromNetworkManager();

    // Without the match library the manager keeps its own, matchless one.
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    EXPECT_EQ(MatchService::GetInstance(), nullptr);
    EXPECT_FALSE(Corvex::NetworkManager::Instance()->GetMatchInterface().IsConnected());
    Corvex::NetworkManager::Destroy();
}

} // namespace
