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

// Candidate addresses of peers being probed, in the order the checks began.
// A pass probes every address at most once a second; an address that gives
// no route within 10 s is given up.
class AddressCheckList {
public:
    static constexpr int64_t kTimeoutSeconds = 10;

    struct Entry {
        shared_ptr<Address> address;
        int64_t start = 0; // wall seconds
    };

    // Starts a check (logged). False when the address is empty or the
    // session heap has nothing.
    bool Add(const shared_ptr<Address>& address, int64_t nowSeconds);
    // Ends every check for an address equal to `address` (each logged).
    void Succeeded(const Address& address);
    // One pass at `nowSeconds`: nothing when it is not later than the last
    // pass; otherwise `probe` for each address (logged), then the addresses
    // older than 10 s are dropped (logged). False when the pass did not run.
    bool Pass(int64_t nowSeconds, const std::function<void(const Address&)>& probe);
    void Reset();

    uint32_t Count() const { return m_entries.Count(); }
    const Entry& operator[](uint32_t index) const { return m_entries[index]; }
    int64_t GetLastPass() const { return m_lastPass; }

private:
    NetworkArray<Entry> m_entries;
    int64_t m_lastPass = 0;
};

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
