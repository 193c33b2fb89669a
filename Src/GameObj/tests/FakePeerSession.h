#pragma once
// A match session in one process for peer-network tests: every machine's
// port is wired to one switch, which does what the session's server does
// for the game: it gathers each tick's command data into one bundle for
// everyone (an empty entry for a peer that sent nothing), compares the
// frame checksums and reports a frame whose checksums disagree, and
// carries game data between machines.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Src/GameObj/P2PNetwork.h"
#include "Src/GameObj/PeerSessionPort.h"

class FakePeerSwitch;

class FakePeerSessionPort final : public PeerSessionPort {
public:
    FakePeerSessionPort(FakePeerSwitch& hub, uint64_t peer) : m_switch(hub), m_peer(peer) {}
    uint64_t GetLocalPeerId() const override { return m_peer; }
    void Broadcast(uint8_t kind, const std::vector<uint8_t>& bytes) override;
    void SendGameData(uint64_t peer, const std::vector<uint8_t>& bytes) override;

private:
    FakePeerSwitch& m_switch;
    uint64_t m_peer;
};

class FakePeerSwitch {
public:
    // What a machine receives: session messages and game data.
    struct Machine {
        std::function<void(const PeerMessageEvent&)> onMessage;
        std::function<void(uint64_t sender, const std::vector<uint8_t>&)> onGameData;
        bool connected = true;
    };

    void Attach(uint64_t peer, Machine machine) { m_machines[peer] = std::move(machine); }
    // The machine stops sending and receiving (its connection is gone).
    void Disconnect(uint64_t peer) { m_machines[peer].connected = false; }

    // A host's bundling instead of a server's clock: Tick makes a bundle
    // of one command of every connected machine as long as each has one
    // waiting, and nothing while one has none.
    void BundleOneCommandEach() { m_oneEach = true; }
    // Command data a machine sent that no bundle holds yet.
    size_t PendingCount(uint64_t peer) const
    {
        const auto found = m_pending.find(peer);
        return found != m_pending.end() ? found->second.size() : 0;
    }

    // One tick: the bundle of what every connected machine sent to all.
    void Tick()
    {
        if (m_oneEach) {
            TickOneEach();
            return;
        }
        PeerMessageEvent event;
        event.kind = kCommandDataMessageKind;
        for (const auto& [peer, machine] : m_machines) {
            if (!machine.connected) continue;
            std::vector<std::vector<uint8_t>>& sent = m_pending[peer];
            if (sent.empty()) event.entries.push_back({peer, {}});
            for (std::vector<uint8_t>& bytes : sent) event.entries.push_back({peer, std::move(bytes)});
            sent.clear();
        }
        ++ticks;
        Deliver(event);
    }

    void TickOneEach()
    {
        for (;;) {
            PeerMessageEvent event;
            event.kind = kCommandDataMessageKind;
            for (const auto& [peer, machine] : m_machines) {
                if (!machine.connected) continue;
                std::vector<std::vector<uint8_t>>& sent = m_pending[peer];
                if (sent.empty()) return;
                event.entries.push_back({peer, {}});
            }
            for (PeerMessageEvent::Entry& entry : event.entries) {
                std::vector<std::vector<uint8_t>>& sent = m_pending[entry.peer];
                entry.bytes = std::move(sent.front());
                sent.erase(sent.begin());
            }
            ++ticks;
            Deliver(event);
        }
    }

    void OnBroadcast(uint64_t sender, uint8_t kind, const std::vector<uint8_t>& bytes)
    {
        if (!m_machines[sender].connected) return;
        if (kind == kCommandDataMessageKind) {
            m_pending[sender].push_back(bytes);
        } else if (kind == kChecksumMessageKind) {
            OnChecksum(sender, bytes);
        } else if (kind == kGameDataMessageKind) {
            for (const auto& [peer, machine] : m_machines) {
                if (peer != sender && machine.connected && machine.onGameData) machine.onGameData(sender, bytes);
            }
        }
    }
    void OnSend(uint64_t sender, uint64_t peer, const std::vector<uint8_t>& bytes)
    {
        const auto machine = m_machines.find(peer);
        if (!m_machines[sender].connected || machine == m_machines.end() || !machine->second.connected) return;
        if (machine->second.onGameData) machine->second.onGameData(sender, bytes);
    }

    int ticks = 0;
    int comparedFrames = 0;                                   // frames every connected machine reported
    std::vector<int32_t> reportedFrames;                      // frames whose checksums disagreed
    std::map<uint64_t, std::map<int32_t, int32_t>> published; // sender, frame: checksum

private:
    void Deliver(const PeerMessageEvent& event)
    {
        for (const auto& [peer, machine] : m_machines) {
            if (machine.connected && machine.onMessage) machine.onMessage(event);
        }
    }

    // Type 0: i8 type, i32 checksum, i32 frame.
    void OnChecksum(uint64_t sender, const std::vector<uint8_t>& bytes)
    {
        if (bytes.size() < 9 || bytes[0] != 0) return;
        auto u32 = [&bytes](size_t at) {
            return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                   static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
        };
        const auto checksum = static_cast<int32_t>(u32(1));
        const auto frame = static_cast<int32_t>(u32(5));
        published[sender][frame] = checksum;
        std::map<uint64_t, int32_t>& sums = m_checksums[frame];
        sums[sender] = checksum;
        size_t connected = 0;
        for (const auto& [peer, machine] : m_machines) connected += machine.connected ? 1 : 0;
        if (sums.size() < connected) return;
        ++comparedFrames;
        bool agree = true;
        for (const auto& [peer, sum] : sums) agree = agree && sum == sums.begin()->second;
        if (!agree) {
            P2PNetwork::ChecksumReport report;
            report.frame = frame;
            for (const auto& [peer, sum] : sums) report.checksums.emplace_back(static_cast<uint8_t>(peer), sum);
            reportedFrames.push_back(frame);
            PeerMessageEvent event;
            event.kind = kChecksumMessageKind;
            event.entries.push_back({0, P2PNetwork::WriteChecksumFailMessage(report)});
            Deliver(event);
        }
        m_checksums.erase(frame);
    }

    std::map<uint64_t, Machine> m_machines;
    std::map<uint64_t, std::vector<std::vector<uint8_t>>> m_pending;
    bool m_oneEach = false;
    std::map<int32_t, std::map<uint64_t, int32_t>> m_checksums;
};

inline void FakePeerSessionPort::Broadcast(uint8_t kind, const std::vector<uint8_t>& bytes)
{
    m_switch.OnBroadcast(m_peer, kind, bytes);
}

inline void FakePeerSessionPort::SendGameData(uint64_t peer, const std::vector<uint8_t>& bytes)
{
    m_switch.OnSend(m_peer, peer, bytes);
}
