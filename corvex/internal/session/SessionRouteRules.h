#pragma once
// What a session does to find and keep the ways to its peers, apart from the
// session: the list of candidate addresses it probes (address checks), and
// the verdict on each destination of a proxied message.
//
// Threads: used under the session manager's mutex.
#include <cstdint>
#include <functional>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/session/NetworkAddress.h"
#include "corvex/internal/session/SharedPtr.h"

namespace Corvex {

// Candidate addresses of peers being probed, kept by the session in the
// order the checks began (`Entry` has `address`, a shared_ptr<Address>, and
// `start`, wall seconds). A pass probes every address at most once a second;
// an address that gives no route within 10 s is given up.
namespace AddressChecks {

constexpr int64_t kTimeoutSeconds = 10;

void LogStart(const Address& address);
void LogSuccess(const Address& address);
void LogProbe(const basic_string<char>& text);
void LogProbeRepeats(uint32_t count);
void LogTimeout(const basic_string<char>& text);

// Starts a check (logged). False when the address is empty or the session
// heap has nothing.
template <class Entry>
bool Add(NetworkArray<Entry>& list, const shared_ptr<Address>& address, int64_t nowSeconds)
{
    if (!address) return false;
    Entry entry;
    entry.address = address;
    entry.start = nowSeconds;
    if (!list.PushBack(entry)) return false;
    LogStart(*address);
    return true;
}

// Ends every check for an address equal to `address` (each logged).
template <class Entry>
void Succeeded(NetworkArray<Entry>& list, const Address& address)
{
    for (uint32_t i = 0; i < list.Count();) {
        if (list[i].address && *list[i].address == address) {
            LogSuccess(*list[i].address);
            list.Erase(list.begin() + i, list.begin() + i + 1);
        } else {
            ++i;
        }
    }
}

// One pass at `nowSeconds`: nothing when it is not later than `lastPass`;
// otherwise `probe` for each address (logged the first time; the repeats
// of a pass in one line), then the addresses older
// than 10 s are dropped (logged), and `lastPass` becomes `nowSeconds`.
// False when the pass did not run.
template <class Entry>
bool Pass(NetworkArray<Entry>& list, int64_t& lastPass, int64_t nowSeconds,
          const std::function<void(const Address&)>& probe)
{
    if (nowSeconds <= lastPass) return false;
    uint32_t repeats = 0;
    for (uint32_t i = 0; i < list.Count();) {
        // The handle keeps the address alive even if the probe ends checks.
        const shared_ptr<Address> address = list[i].address;
        const basic_string<char> text = AddressText(address.get());
        // Each address's first probe is logged; the repeats of a pass (one a
        // second for each address until it answers or times out) make one
        // line with their count.
        if (list[i].probed) {
            ++repeats;
        } else {
            list[i].probed = true;
            LogProbe(text);
        }
        if (probe && address) probe(*address);
        // A probe that ended checks moved the rest up: carry on from here.
        if (i >= list.Count() || list[i].address.get() != address.get()) continue;
        if (nowSeconds - list[i].start > kTimeoutSeconds) {
            LogTimeout(text);
            list.Erase(list.begin() + i, list.begin() + i + 1);
        } else {
            ++i;
        }
    }
    if (repeats > 0) LogProbeRepeats(repeats);
    lastPass = nowSeconds;
    return true;
}

} // namespace AddressChecks

// What becomes of a route check that arrived on a new connection.
enum class RouteCheckVerdict {
    IgnoreOtherSession,
    IgnoreUnknownPeer,
    // The connection's address is none the peer is known at: a route
    // there would let whoever holds that address speak as the peer.
    IgnoreUnknownAddress,
    AcceptAndAnswer,
    AcceptAtRelayLimit, // a route, but the answer would pass the relay limit
};

struct RouteCheckFacts {
    bool sameSession = false;
    bool peerExists = false;
    bool addressKnown = false; // the connection's address is one of the peer's known addresses
    uint32_t answerCount = 0;  // the check's relay count plus 1, counted wide
    uint32_t relayLimit = 0;   // answers are sent while their count stays below it
};

RouteCheckVerdict JudgeRouteCheck(const RouteCheckFacts& facts);

// What becomes of one destination of a proxied message.
enum class ProxyVerdict {
    Deliver,           // the destination is this machine: deliver as from the source
    Forward,           // this machine is the host: pass it on to the destination
    DropUnknownSource, // no peer has the claimed source id
    DropSelfProxy,     // a client proxied its own message to us without a relay
    DropClaimedHost,   // without a relay the host never proxies its own messages
    DropSpoofedSource, // the claimed source is neither the sender nor forwarded by the host
    DropNotHost,       // a client asked to forward
    DropUnknownDestination,
};

struct ProxyFacts {
    bool sourceExists = false;
    bool sourceIsSender = false; // the claimed source is the peer the message came from
    bool sourceIsHost = false;
    bool senderIsHost = false;
    bool senderIsLocal = false;
    bool destinationIsLocal = false;
    bool destinationExists = false;
    bool relayHeld = false;
    bool weAreHost = false;
};

// The claimed source is trusted only when it is the sender itself, or when
// the host passed it on: a peer can never make a message look as if
// another peer had sent it.
ProxyVerdict JudgeProxyInfo(const ProxyFacts& facts);

} // namespace Corvex
