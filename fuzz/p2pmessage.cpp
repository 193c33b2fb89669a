// Session messages as the peer network takes them in: checksum reports
// (kind 251) and command-data bundles (kind 254). The first byte picks the
// kind and how many entries the rest is cut into.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/P2PNetwork.h"

namespace {

class FuzzPort final : public PeerSessionPort {
public:
    uint64_t GetLocalPeerId() const override { return 1; }
    void Broadcast(uint8_t, const std::vector<uint8_t>&) override {}
    void SendGameData(uint64_t, const std::vector<uint8_t>&) override {}
};

class FuzzReport final : public SyncErrorReport {
public:
    void OnSyncError(uint64_t, int32_t, const char*) override {}
    void DumpSyncErrorBlocks(int32_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    if (size == 0) return 0;
    FuzzPort port;
    FuzzReport report;
    P2PNetwork network({1, 2, 3}, port, report, nullptr, 1);
    PeerMessageEvent event;
    event.kind = (data[0] & 1) != 0 ? kChecksumMessageKind : kCommandDataMessageKind;
    const size_t entries = 1 + ((data[0] >> 1) & 3);
    const size_t rest = size - 1;
    for (size_t i = 0; i < entries; ++i) {
        const size_t from = 1 + rest * i / entries;
        const size_t to = 1 + rest * (i + 1) / entries;
        event.entries.push_back({1 + i, std::vector<uint8_t>(data + from, data + to)});
    }
    network.OnNetworkMessage(event);
    GameMsgSyncCommand out;
    network.GetNextSyncCommand(out, 12, 10.0f);
    return 0;
}
