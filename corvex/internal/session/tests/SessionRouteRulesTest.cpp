/*
 * Pins down the rules behind session routing without building a session: the list of pending
 * address checks, the loss between blocked memory transports, and the verdicts on route checks and
 * proxied messages. The list tests pass the time in as plain seconds, so each deadline can be read
 * off the calls. CheckList keeps the state between calls, and ProbePass turns one pass into
 * address texts that can be compared. The verdict tests are tables of facts and the verdict they
 * must lead to; rows that differ in a single fact show which one decides.
 */
#include "corvex/internal/session/SessionRouteRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/session/TransportMemory.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace {

using Corvex::Address;
namespace AddressChecks = Corvex::AddressChecks;
using Corvex::ProxyFacts;
using Corvex::ProxyVerdict;

class AddressCheckListTest : public SessionHeapTest {};

// AddressChecks accepts a list of this local type, so its functions are templates over the entry,
// and a change to the fields they use has to be made here as well.
struct Check {
    Corvex::shared_ptr<Address> address;
    int64_t start = 0;
    bool probed = false;
};

// Nothing here writes lastPass after its initial 0: the limit of one pass a second works because
// Pass is given this same field each time and updates it.
struct CheckList {
    NetworkArray<Check> entries;
    int64_t lastPass = 0;
    bool Add(const Corvex::shared_ptr<Address>& address, int64_t now)
    {
        return AddressChecks::Add(entries, address, now);
    }
    void Succeeded(const Address& address) { AddressChecks::Succeeded(entries, address); }
    bool Pass(int64_t now, const std::function<void(const Address&)>& probe)
    {
        return AddressChecks::Pass(entries, lastPass, now, probe);
    }
    uint32_t Count() const { return entries.Count(); }
    const Check& operator[](uint32_t i) const { return entries[i]; }
};

// Returns the probed addresses in the order the probe was called. An empty result can mean that
// the pass was refused or that it found nothing to probe; ran tells the two apart.
std::vector<std::string> ProbePass(CheckList& list, int64_t now, bool* ran = nullptr)
{
    std::vector<std::string> probed;
    const bool didRun =
        list.Pass(now, [&probed](const Address& address) { probed.push_back(Corvex::AddressText(&address).c_str()); });
    if (ran != nullptr) *ran = didRun;
    return probed;
}

TEST_F(AddressCheckListTest, ChecksStartedInOneSecondAreProbedTogetherAndEachTimesOutOnItsOwn)
{
    db::CaptureSink capture;
    CheckList list;
    ASSERT_TRUE(list.Add(Corvex::AddressFromText("10.0.0.1:6112"), 100));
    ASSERT_TRUE(list.Add(Corvex::AddressFromText("10.0.0.2:6112"), 100));
    EXPECT_TRUE(Logged(capture, "Session::CheckAddress - initiating address check for 10.0.0.1:6112"));

    const std::vector<std::string> both{"10.0.0.1:6112", "10.0.0.2:6112"};
    EXPECT_EQ(ProbePass(list, 101), both);
    // Starts as true so that the false expected below must have been written by the refused pass.
    bool ran = true;
    EXPECT_TRUE(ProbePass(list, 101, &ran).empty()) << "at most one pass a second";
    EXPECT_FALSE(ran);

    // Started five seconds after the others, so it outlives them: at 111 the first two are 11 s
    // old and go, while this one is 6 s old and stays until 116.
    ASSERT_TRUE(list.Add(Corvex::AddressFromText("10.0.0.3:6112"), 105));
    // 10 s after the start is not yet "more than 10 s".
    EXPECT_EQ(ProbePass(list, 110).size(), 3u);
    EXPECT_EQ(list.Count(), 3u);
    // Each is probed once more in the pass that drops it.
    EXPECT_EQ(ProbePass(list, 111).size(), 3u);
    // An assertion rather than an expectation, because the next line reads entry 0.
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(Corvex::AddressText(list[0].address.get()), "10.0.0.3:6112");
    EXPECT_TRUE(Logged(capture, "Session::ProcessCheckAddressList - sending address check to 10.0.0.2:6112"));
    EXPECT_TRUE(Logged(capture, "Session::ProcessCheckAddressList - address 10.0.0.1:6112 timed out"));
    EXPECT_EQ(ProbePass(list, 116).size(), 1u);
    EXPECT_EQ(list.Count(), 0u);
    // An address's probes are logged by name once; the passes after that
    // say only how many went out again.
    EXPECT_EQ(CountLogged(capture, "Session::ProcessCheckAddressList - sending address check to 10.0.0.1:6112"), 1u);
    EXPECT_EQ(CountLogged(capture, "Session::ProcessCheckAddressList - sending address check to 10.0.0.3:6112"), 1u);
    // The pass at 101 names two addresses and repeats none. At 110 those 2 are repeated while the
    // third is named, at 111 all 3 are repeated, and at 116 the 1 left is. The refused pass at 101
    // logs no count.
    for (const char* count : {"2", "3", "1"}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(
            CountLogged(capture, std::string("Session::ProcessCheckAddressList - sending address checks again to ") +
                                     count + " addresses"),
            1u);
    }
}

TEST_F(AddressCheckListTest, SuccessEndsEveryCheckOfThatAddressOnly)
{
    db::CaptureSink capture;
    CheckList list;
    ASSERT_TRUE(list.Add(Corvex::AddressFromText("10.0.0.1:6112"), 100));
    ASSERT_TRUE(list.Add(Corvex::AddressFromText("10.0.0.2:6112"), 100));
    // The same address may be listed twice; the second check is a separate entry with its own
    // start.
    ASSERT_TRUE(list.Add(Corvex::AddressFromText("10.0.0.1:6112"), 101));
    // A null address is refused and adds no entry, which the count of 1 below also relies on.
    EXPECT_FALSE(list.Add(Corvex::shared_ptr<Address>(), 101));
    // 0x0A000001 is 10.0.0.1. This is a new object, not one held by the list, so entries are
    // matched by value and not by pointer.
    list.Succeeded(Address(0x0A000001, 6112));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(Corvex::AddressText(list[0].address.get()), "10.0.0.2:6112");
    EXPECT_EQ(CountLogged(capture, "Session::CheckAddressSuccess - peer located at address 10.0.0.1:6112"), 2u);
}

TEST_F(AddressCheckListTest, AProbeThatEndsChecksDoesNotSkipTheRest)
{
    CheckList list;
    ASSERT_TRUE(list.Add(Corvex::AddressFromText("10.0.0.1:6112"), 100));
    ASSERT_TRUE(list.Add(Corvex::AddressFromText("10.0.0.2:6112"), 100));
    std::vector<std::string> probed;
    list.Pass(101, [&](const Address& address) {
        probed.push_back(Corvex::AddressText(&address).c_str());
        list.Succeeded(address);
    });
    const std::vector<std::string> both{"10.0.0.1:6112", "10.0.0.2:6112"};
    EXPECT_EQ(probed, both);
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(AddressCheckListTest, ABlockedPairOfMemoryTransportsLosesWhatTheySendEachOtherOnly)
{
    Corvex::TestClock clock;
    Corvex::MemoryNetwork network;
    const Address a(0x0A000001, 6112), b(0x0A000002, 6112), c(0x0A000003, 6112);
    Corvex::MemoryTransport ta(network, a), tb(network, b), tc(network, c);
    network.Block(b, a); // either way round
    const uint8_t probe[] = {1, 2, 3};
    // Four datagrams a round: a to b and b to a cross the blocked pair, while a to c and c to b do
    // not. Only the first two may be lost, although a and b each still exchange data with c.
    auto sendAll = [&] {
        ta.SendToAddress(b, probe, sizeof(probe));
        tb.SendToAddress(a, probe, sizeof(probe));
        ta.SendToAddress(c, probe, sizeof(probe));
        tc.SendToAddress(b, probe, sizeof(probe));
        ta.Process();
        tb.Process();
        tc.Process();
    };
    sendAll();
    EXPECT_EQ(network.GetDatagramsLost(), 2u);
    network.Unblock(a, b);
    sendAll();
    // The counter adds up over both rounds, so staying at 2 means that the second round lost
    // nothing. Unblock also takes the pair in the opposite order to Block.
    EXPECT_EQ(network.GetDatagramsLost(), 2u);
}

TEST(RouteCheckVerdictTest, OnlyAPeersKnownAddressBecomesItsRoute)
{
    using Corvex::RouteCheckFacts;
    using Corvex::RouteCheckVerdict;
    struct Case {
        const char* name;
        // Filled by position, so reordering the bool fields of RouteCheckFacts would still compile
        // but change what the rows mean.
        RouteCheckFacts facts; // sameSession, peerExists, addressKnown, answerCount, relayLimit
        RouteCheckVerdict verdict;
    };
    // Session, peer and address are judged before the count: a stranger's address at 4 of 4 is
    // still refused as unknown. For a known address, 3 of 4 is answered and 4 of 4 is accepted
    // without an answer. The 65536 is 65535 + 1, which 16 bits would turn into 0, so the count has
    // to be held in a wider type.
    const std::vector<Case> cases{
        {"another session, even from a known address",
         {false, true, true, 1, 4},
         RouteCheckVerdict::IgnoreOtherSession},
        {"no such peer", {true, false, false, 1, 4}, RouteCheckVerdict::IgnoreUnknownPeer},
        {"a stranger's address", {true, true, false, 1, 4}, RouteCheckVerdict::IgnoreUnknownAddress},
        {"a stranger's address at the relay limit", {true, true, false, 4, 4}, RouteCheckVerdict::IgnoreUnknownAddress},
        {"known address, answered", {true, true, true, 3, 4}, RouteCheckVerdict::AcceptAndAnswer},
        {"known address, the last answer is not sent", {true, true, true, 4, 4}, RouteCheckVerdict::AcceptAtRelayLimit},
        {"a wrapped count stays over the limit", {true, true, true, 65536, 4}, RouteCheckVerdict::AcceptAtRelayLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Corvex::JudgeRouteCheck(c.facts), c.verdict);
    }
}

TEST(ProxyVerdictTest, OnlyTheHostForwardsAndNoPeerSpeaksForAnother)
{
    struct Case {
        const char* name;
        ProxyFacts facts;
        ProxyVerdict verdict;
    };
    // Facts: sourceExists, sourceIsSender, sourceIsHost, senderIsHost, senderIsLocal,
    //        destinationIsLocal, destinationExists, relayHeld, weAreHost
    const std::vector<Case> cases{
        {"unknown source",
         {false, false, false, true, false, true, true, false, false},
         ProxyVerdict::DropUnknownSource},
        {"client gets a message the host forwarded",
         {true, false, false, true, false, true, true, false, false},
         ProxyVerdict::Deliver},
        {"client proxies to us by itself",
         {true, true, false, false, false, true, true, false, false},
         ProxyVerdict::DropSelfProxy},
        {"host proxies its own message",
         {true, true, true, true, false, true, true, false, false},
         ProxyVerdict::DropSelfProxy},
        {"a client claims the host as source",
         {true, false, true, false, false, true, true, false, false},
         ProxyVerdict::DropClaimedHost},
        {"host as source over a relay",
         {true, true, true, true, false, true, true, true, false},
         ProxyVerdict::Deliver},
        {"a client speaks for another",
         {true, false, false, false, false, true, true, false, false},
         ProxyVerdict::DropSpoofedSource},
        {"a client speaks for another over a relay",
         {true, false, false, false, false, true, true, true, false},
         ProxyVerdict::DropSpoofedSource},
        {"host gets a message for itself",
         {true, true, false, false, false, true, true, false, true},
         ProxyVerdict::Deliver},
        {"client asked to forward",
         {true, false, false, true, false, false, true, false, false},
         ProxyVerdict::DropNotHost},
        {"host forwards to an unknown peer",
         {true, true, false, false, false, false, false, false, true},
         ProxyVerdict::DropUnknownDestination},
        {"host forwards for the sender",
         {true, true, false, false, false, false, true, false, true},
         ProxyVerdict::Forward},
        {"host refuses to forward a forged source",
         {true, false, false, false, false, false, true, false, true},
         ProxyVerdict::DropSpoofedSource},
        {"our own message goes out",
         {true, true, false, false, true, false, true, false, false},
         ProxyVerdict::Forward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Corvex::JudgeProxyInfo(c.facts), c.verdict);
    }
}

} // namespace
