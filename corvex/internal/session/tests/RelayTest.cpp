/*
 * Exercises the lobby relay's base class and the reader that cuts a byte stream back into
 * length-prefixed frames. The relay tests install an owner's callbacks, fire them through a stub
 * and read what arrived, once with no network manager and once with settings that turn
 * reconnections off. The reader tests feed a known stream in pieces of many sizes and call Next
 * until it yields no more frames. They expect the same frames for each way of cutting, and a
 * reader that stays broken after a bad length.
 */
#include "corvex/internal/session/Relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "corvex/internal/session/BattleServerRelay.h"

#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkManagerInternal.h"

namespace {

// A relay that fires its callbacks on demand.
class ScriptedRelay final : public Corvex::ILobbyRelay {
public:
    bool IsConnected() const override { return true; }
    bool IsReconnecting() const override { return false; }
    bool Send(const uint8_t*, uint32_t) override { return true; }
    void Process() override {}
    bool CarriesGameData() const override { return true; }
    void Fire()
    {
        // Fires even when reconnections are off, so calling a callback that was never installed
        // has to do nothing. The arguments 7 and 9 differ so that crossed callbacks would show.
        m_reconnectBegin();
        m_reconnectComplete(7);
        m_receivedCount(9);
    }
};

struct RelayOwner {
    void Begin() { ++begins; }
    void Complete(uint32_t count) { completed = count; }
    void Received(uint32_t count) { received = count; }
    int begins = 0;
    uint32_t completed = 0;
    uint32_t received = 0;
};

void Install(ScriptedRelay& relay, RelayOwner& owner)
{
    relay.SetReconnectBeginCallback(Corvex::ILobbyRelay::Callback<>(&owner, &RelayOwner::Begin));
    relay.SetReconnectCompleteCallback(Corvex::ILobbyRelay::Callback<uint32_t>(&owner, &RelayOwner::Complete));
    relay.SetReceivedCountCallback(Corvex::ILobbyRelay::Callback<uint32_t>(&owner, &RelayOwner::Received));
}

class RelaySettingsTest : public ::testing::Test {
protected:
    // The manager is process-wide: left alive, its settings would reach the next test, and the one
    // that expects the defaults would depend on test order.
    void TearDown() override { Corvex::NetworkManager::Destroy(); }
};

TEST_F(RelaySettingsTest, WithoutSettingsReconnectionsAreOnAfter15Seconds)
{
    ScriptedRelay relay;
    EXPECT_TRUE(relay.ReconnectionsEnabled());
    EXPECT_EQ(relay.GetReconnectMS(), 15000);
    RelayOwner owner;
    Install(relay, owner);
    relay.Fire();
    EXPECT_EQ(owner.begins, 1);
    EXPECT_EQ(owner.completed, 7u);
    EXPECT_EQ(owner.received, 9u);
}

TEST_F(RelaySettingsTest, TheServerSettingsTurnReconnectionsOffAndSetTheirTime)
{
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    // Both settings are in place before the relay is built and its callbacks are installed.
    manager->SetClientSetting("CX_EnableReconnections", "0");
    manager->SetClientSetting("CX_ClientReconnectMS", "5000");
    ScriptedRelay relay;
    EXPECT_FALSE(relay.ReconnectionsEnabled());
    EXPECT_EQ(relay.GetReconnectMS(), 5000);
    RelayOwner owner;
    Install(relay, owner);
    relay.Fire();
    EXPECT_EQ(owner.begins, 0) << "reconnection callbacks are not installed";
    EXPECT_EQ(owner.completed, 0u);
    // The received count still arrives, so the setting holds back only the two reconnection
    // callbacks.
    EXPECT_EQ(owner.received, 9u);
}

// Whatever the reads look like, the frame reader hands out the frames
// whole and in order, and nothing depends on a buffer the caller has
// written over since it fed it (each read lands in one reused buffer,
// scribbled on after every drain, as the next socket read would).
TEST(RelayFrameReader, CutsTheSameFramesHoweverTheStreamIsRead)
{
    namespace RF = Corvex::RelayFrame;
    using Frame = std::vector<uint8_t>;
    std::vector<Frame> frames;
    // 255 and 256 straddle the carry into the second length byte, and 65535 is the most two bytes
    // can hold.
    for (size_t size : {1, 2, 3, 255, 256, 1000, 65535, 5, 70, 1}) {
        Frame frame(size);
        // The start value shifts by 31 per frame, so the two one-byte frames differ (0 and 279 mod
        // 256 = 23) and a swap would be caught.
        for (size_t i = 0; i < size; ++i) frame[i] = static_cast<uint8_t>(frames.size() * 31 + i);
        frames.push_back(frame);
    }
    std::vector<uint8_t> stream;
    for (const Frame& frame : frames) ASSERT_TRUE(RF::Append(stream, frame.data(), frame.size()));

    struct Case {
        size_t readSize;
        int feedsPerDrain; // 2: a second Feed before the first is taken
    };
    // The stream is 67148 bytes: 67128 of payload and ten 2-byte lengths. Reads of 1 split a
    // length in half, 65537 is the largest frame with its length, and 70000 or more takes
    // everything at once.
    const Case kCases[] = {{1, 1},     {2, 1},       {3, 1}, {7, 1}, {1000, 1}, {65537, 1},
                           {70000, 1}, {1 << 20, 1}, {1, 2}, {5, 2}, {1001, 2}, {65536, 2}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "reads of " << c.readSize << ", " << c.feedsPerDrain << " per drain");
        RF::Reader reader;
        // One buffer per feed, since with a single one the second feed would overwrite bytes not
        // yet drained.
        std::vector<std::vector<uint8_t>> reads(c.feedsPerDrain, std::vector<uint8_t>(c.readSize));
        std::vector<Frame> got;
        size_t offset = 0;
        while (offset < stream.size()) {
            for (int feed = 0; feed < c.feedsPerDrain && offset < stream.size(); ++feed) {
                const size_t size = std::min(c.readSize, stream.size() - offset);
                std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(offset), size, reads[feed].begin());
                reader.Feed(reads[feed].data(), size);
                offset += size;
            }
            const uint8_t* frame = nullptr;
            uint32_t length = 0;
            RF::Reader::Result result;
            while ((result = reader.Next(frame, length)) == RF::Reader::Result::kFrame) {
                got.emplace_back(frame, frame + length);
            }
            ASSERT_EQ(result, RF::Reader::Result::kNeedMore);
            // After a drain, at most one unfinished frame may remain, which bounds the memory a
            // stream can hold.
            ASSERT_LE(reader.Buffered(), size_t(RF::kLengthSize + RF::kMaxFrame));
            for (std::vector<uint8_t>& read : reads) std::fill(read.begin(), read.end(), 0xEE);
        }
        EXPECT_EQ(reader.Buffered(), 0u);
        ASSERT_EQ(got.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(got[i], frames[i]) << "frame " << i;
    }
}

TEST(RelayFrameReader, AZeroLengthBreaksTheStreamForGood)
{
    namespace RF = Corvex::RelayFrame;
    // Two frames, a zero length, then what would be a good frame.
    const std::vector<uint8_t> stream = {1, 0, 7, 2, 0, 8, 9, 0, 0, 1, 0, 6};
    // The cuts include the empty feeds at 0 and 12. A split at 8 falls between the two zero bytes,
    // so the first drain needs more and the second breaks.
    for (size_t split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE(testing::Message() << "split at " << split);
        RF::Reader reader;
        std::vector<uint8_t> got;
        RF::Reader::Result result = RF::Reader::Result::kNeedMore;
        // From a split of 9 on, the first half already breaks the reader, and the second must not
        // revive it.
        for (const auto& [from, to] : {std::pair<size_t, size_t>{0, split}, {split, stream.size()}}) {
            reader.Feed(stream.data() + from, to - from);
            const uint8_t* frame = nullptr;
            uint32_t length = 0;
            while ((result = reader.Next(frame, length)) == RF::Reader::Result::kFrame) {
                got.insert(got.end(), frame, frame + length);
            }
        }
        EXPECT_EQ(result, RF::Reader::Result::kBroken);
        EXPECT_EQ(got, (std::vector<uint8_t>{7, 8, 9}));
        // These three bytes are a good frame by themselves, yet a broken reader neither returns
        // nor stores them.
        reader.Feed(stream.data(), 3);
        const uint8_t* frame = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(reader.Next(frame, length), RF::Reader::Result::kBroken);
        EXPECT_EQ(reader.Buffered(), 0u);
    }
}

} // namespace
