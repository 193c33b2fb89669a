/*
 * Writes the log lines for address checks and turns facts gathered by the caller into verdicts on
 * route checks and proxied messages. The two judges read nothing but their facts and change no
 * state, so the caller carries out the result. Their tests run in order and the first match
 * decides, so moving one can change which verdict is reported.
 */
#include "corvex/internal/session/SessionRouteRules.h"

#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

namespace AddressChecks {

void LogStart(const Address& address)
{
    NetworkLog("Session::CheckAddress - initiating address check for %s", AddressText(&address).c_str());
}

void LogSuccess(const Address& address)
{
    NetworkLog("Session::CheckAddressSuccess - peer located at address %s", AddressText(&address).c_str());
}

void LogProbe(const basic_string<char>& text)
{
    NetworkLog("Session::ProcessCheckAddressList - sending address check to %s", text.c_str());
}

void LogProbeRepeats(uint32_t count)
{
    NetworkLog("Session::ProcessCheckAddressList - sending address checks again to %u addresses", unsigned(count));
}

// Takes text because Pass renders the address before probing and uses the same text for both log
// lines.
void LogTimeout(const basic_string<char>& text)
{
    NetworkLog("Session::ProcessCheckAddressList - address %s timed out", text.c_str());
}

} // namespace AddressChecks

RouteCheckVerdict JudgeRouteCheck(const RouteCheckFacts& facts)
{
    if (!facts.sameSession) return RouteCheckVerdict::IgnoreOtherSession;
    if (!facts.peerExists) return RouteCheckVerdict::IgnoreUnknownPeer;
    if (!facts.addressKnown) return RouteCheckVerdict::IgnoreUnknownAddress;
    // Reaching the limit already stops the answer: with a limit of 4, a count of 3 is answered and
    // 4 is not.
    if (facts.answerCount >= facts.relayLimit) return RouteCheckVerdict::AcceptAtRelayLimit;
    return RouteCheckVerdict::AcceptAndAnswer;
}

ProxyVerdict JudgeProxyInfo(const ProxyFacts& facts)
{
    if (!facts.sourceExists) return ProxyVerdict::DropUnknownSource;
    if (facts.destinationIsLocal) {
        if (facts.sourceIsSender && !facts.relayHeld && !facts.weAreHost) return ProxyVerdict::DropSelfProxy;
        if (facts.sourceIsHost && !facts.relayHeld) return ProxyVerdict::DropClaimedHost;
        // A message from another peer's id is delivered only if the host sent it.
        if (!facts.sourceIsSender && !facts.senderIsHost) return ProxyVerdict::DropSpoofedSource;
        return ProxyVerdict::Deliver;
    }
    if (!facts.weAreHost && !facts.senderIsLocal) return ProxyVerdict::DropNotHost;
    if (!facts.destinationExists) return ProxyVerdict::DropUnknownDestination;
    // Unlike local delivery, a host sender earns no exemption here; only a local sender may name a
    // different source.
    if (!facts.sourceIsSender && !facts.senderIsLocal) return ProxyVerdict::DropSpoofedSource;
    return ProxyVerdict::Forward;
}

} // namespace Corvex
