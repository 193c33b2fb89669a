#include "corvex/internal/session/SessionRouteRules.h"

#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

bool AddressCheckList::Add(const shared_ptr<Address>& address, int64_t nowSeconds)
{
    if (!address) return false;
    Entry entry;
    entry.address = address;
    entry.start = nowSeconds;
    if (!m_entries.PushBack(entry)) return false;
    NetworkLog("Session::CheckAddress - initiating address check for %s", AddressText(address.get()).c_str());
    return true;
}

void AddressCheckList::Succeeded(const Address& address)
{
    for (uint32_t i = 0; i < m_entries.Count();) {
        if (*m_entries[i].address == address) {
            NetworkLog("Session::CheckAddressSuccess - peer located at address %s",
                       AddressText(m_entries[i].address.get()).c_str());
            m_entries.Erase(m_entries.begin() + i, m_entries.begin() + i + 1);
        } else {
            ++i;
        }
    }
}

bool AddressCheckList::Pass(int64_t nowSeconds, const std::function<void(const Address&)>& probe)
{
    if (nowSeconds <= m_lastPass) return false;
    for (uint32_t i = 0; i < m_entries.Count();) {
        // The handle keeps the address alive even if the probe ends checks.
        const shared_ptr<Address> address = m_entries[i].address;
        const basic_string<char> text = AddressText(address.get());
        NetworkLog("Session::ProcessCheckAddressList - sending address check to %s", text.c_str());
        if (probe) probe(*address);
        // A probe that ended checks moved the rest up: carry on from here.
        if (i >= m_entries.Count() || m_entries[i].address.get() != address.get()) continue;
        if (nowSeconds - m_entries[i].start > kTimeoutSeconds) {
            NetworkLog("Session::ProcessCheckAddressList - address %s timed out", text.c_str());
            m_entries.Erase(m_entries.begin() + i, m_entries.begin() + i + 1);
        } else {
            ++i;
        }
    }
    m_lastPass = nowSeconds;
    return true;
}

void AddressCheckList::Reset()
{
    m_entries.Clear();
    m_lastPass = 0;
}

ProxyVerdict JudgeProxyInfo(const ProxyFacts& facts)
{
    if (!facts.sourceExists) return ProxyVerdict::DropUnknownSource;
    if (facts.destinationIsLocal) {
        if (facts.sourceIsSender && !facts.relayHeld && !facts.weAreHost) return ProxyVerdict::DropSelfProxy;
        if (facts.sourceIsHost && !facts.relayHeld) return ProxyVerdict::DropClaimedHost;
        if (!facts.sourceIsSender && !facts.senderIsHost) return ProxyVerdict::DropSpoofedSource;
        return ProxyVerdict::Deliver;
    }
    if (!facts.weAreHost && !facts.senderIsLocal) return ProxyVerdict::DropNotHost;
    if (!facts.destinationExists) return ProxyVerdict::DropUnknownDestination;
    if (!facts.sourceIsSender && !facts.senderIsLocal) return ProxyVerdict::DropSpoofedSource;
    return ProxyVerdict::Forward;
}

} // namespace Corvex
