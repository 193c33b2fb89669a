/*
 * Tests the AI remote tool over real loopback sockets, and its value encoders directly. The
 * fixture joins a GameAI that creates recording players with a manager listening on a local port,
 * while a small client plays the tool. The manager is driven by hand: a test writes frames,
 * alternates Update with draining the client, and compares the bytes that came back. Messages
 * without a reply are often followed by a pause query (type 19), whose 9-byte answer shows that
 * decoding got past them. Received bytes pile up in the client, so tests with several steps clear
 * them in between.
 */
#include "Src/GameObj/AIRemoteTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Engine/Sim/Player.h"
#include "Src/GameObj/GameAI.h"

namespace {

using ToolBytes = std::vector<uint8_t>;

// Builds a frame of a 32-bit length, a 32-bit type and the payload. The length counts the type and
// payload but not itself: a 1-byte payload gives length 5 and 9 bytes in all. The numbers are
// copied in the host's byte order, while the expected bytes in the tests are little-endian.
ToolBytes ToolFrame(uint32_t type, const ToolBytes& payload)
{
    ToolBytes out(8 + payload.size());
    const uint32_t length = static_cast<uint32_t>(payload.size() + 4);
    std::memcpy(out.data(), &length, 4);
    std::memcpy(out.data() + 4, &type, 4);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for 0
    // bytes.
    if (!payload.empty()) std::memcpy(out.data() + 8, payload.data(), payload.size());
    return out;
}

// A frame without a payload: its own function, since g++ 12 at -O3 takes
// the copy of a payload known to be empty for a write past the header.
ToolBytes ToolFrame(uint32_t type)
{
    ToolBytes out(8);
    const uint32_t length = 4;
    std::memcpy(out.data(), &length, 4);
    std::memcpy(out.data() + 4, &type, 4);
    return out;
}

ToolBytes ToolU32(uint32_t value)
{
    ToolBytes out(4);
    std::memcpy(out.data(), &value, 4);
    return out;
}

// Joined frames leave in a single send, so the connection can find several of them in one read.
ToolBytes ToolJoin(const std::vector<ToolBytes>& parts)
{
    ToolBytes out;
    for (const ToolBytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Records the messages it is given; answers each with `reply` (a whole frame
// written into the reply buffer, or nothing when empty).
class ToolAIPlayer final : public AIPlayer {
public:
    explicit ToolAIPlayer(int32_t id) : m_id(id) {}
    void Init(CommandInterface*, GameScreen*) override {}
    void Shutdown() override {}
    int32_t GetPlayerID() const override { return m_id; }
    void SetAILevel(int32_t) override {}
    void Update() override {}
    void OnRemoteToolMessage(const void* message, size_t size, void* replyBuffer, size_t replySize) override
    {
        const auto* bytes = static_cast<const uint8_t*>(message);
        // Copied whole, header included, so that tests can compare the message after the call has
        // returned.
        received.emplace_back(bytes, bytes + size);
        EXPECT_EQ(replySize, AIRemoteToolConnection::kBufferSize);
        // Thrown after recording, so a message that fails still counts in `received`.
        if (throwText) throw std::runtime_error(throwText);
        // The smaller size keeps an overlong test reply from being written past the buffer.
        if (!reply.empty()) std::memcpy(replyBuffer, reply.data(), std::min(reply.size(), replySize));
    }
    void Save(Chunky&) override {}
    void Load(Chunky&) override {}
    void SetGameCallback(GameCallback) override {}

    std::vector<ToolBytes> received;
    ToolBytes reply;
    const char* throwText = nullptr;

private:
    int32_t m_id;
};

// The tool's end: a non-blocking loopback client.
class ToolClient {
public:
    explicit ToolClient(uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Connecting while the socket still blocks settles the result on return. The system
        // completes the handshake for a listening socket, so this works before the manager has
        // accepted. The socket becomes non-blocking afterwards, which lets Drain return when
        // nothing is waiting.
        connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL, 0) | O_NONBLOCK);
    }
    ~ToolClient() { CloseNow(); }
    ToolClient(const ToolClient&) = delete;
    ToolClient& operator=(const ToolClient&) = delete;

    void Write(const ToolBytes& bytes) const
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a signal that would
        // end the test program. The bytes must all go in one send, so a partial write fails the
        // test.
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Reads what has arrived; notes the end of the stream.
    void Drain()
    {
        uint8_t buffer[8192];
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (got > 0) {
                received.insert(received.end(), buffer, buffer + got);
                continue;
            }
            // A result of 0 is an orderly close. EAGAIN or EWOULDBLOCK merely says that nothing
            // more has arrived yet; other errors, such as a reset, count as the end too.
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
            return;
        }
    }
    void CloseNow()
    {
        if (m_fd >= 0) ::close(m_fd);
        // Marks the descriptor as gone, so the destructor after an explicit CloseNow does not
        // close a number the system may have given out again.
        m_fd = -1;
    }

    bool connected = false;
    bool ended = false;
    ToolBytes received;

private:
    int m_fd = -1;
};

class AIRemoteToolTest : public ::testing::Test {
protected:
    AIRemoteToolTest()
        : ai([] {},
             [this](int32_t id) -> std::unique_ptr<AIPlayer> {
                 auto player = std::make_unique<ToolAIPlayer>(id);
                 // The raw pointer is kept before ownership passes to the GameAI. The index in
                 // `players` therefore follows the order of creation, not the player id.
                 players.push_back(player.get());
                 return player;
             })
    {}

    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so test runs side by side do not collide;
        // clients ask GetPort for the real one.
        manager = std::make_unique<AIRemoteToolManager>(&ai, 0);
        ASSERT_TRUE(manager->IsListening());
        ASSERT_NE(manager->GetPort(), 0);
    }

    void AddAIPlayer(int32_t id)
    {
        const Player player(id);
        ASSERT_TRUE(ai.CreateAIPlayer(player, 1, nullptr, nullptr));
    }

    // Connects a tool and lets the manager accept it.
    std::unique_ptr<ToolClient> Connect()
    {
        auto client = std::make_unique<ToolClient>(manager->GetPort());
        EXPECT_TRUE(client->connected);
        // Comparing with the count from before lets a test connect several tools in turn. A closed
        // connection must have been dropped by then, or the count would not come out one higher.
        const size_t before = manager->GetConnectionCount();
        for (int i = 0; i < 2000 && manager->GetConnectionCount() == before; ++i) {
            manager->Update();
            // Polling no descriptors is a sleep of one millisecond, which bounds the wait at
            // roughly two seconds.
            if (manager->GetConnectionCount() == before) ::poll(nullptr, 0, 1);
        }
        EXPECT_EQ(manager->GetConnectionCount(), before + 1);
        return client;
    }

    // Updates the manager until the client holds `bytes` bytes or its stream
    // ended; bounded, so a missing reply fails instead of hanging.
    void PumpUntil(ToolClient& client, size_t bytes)
    {
        // A byte count far above what is ever sent, such as 1u << 20, makes this wait for the end
        // of the stream.
        for (int i = 0; i < 2000 && client.received.size() < bytes && !client.ended; ++i) {
            manager->Update();
            client.Drain();
            if (client.received.size() < bytes) ::poll(nullptr, 0, 1);
        }
    }

    // A few frames' worth of updates, for checking that a partial frame
    // brings no reply.
    void PumpIdle(ToolClient& client)
    {
        for (int i = 0; i < 20; ++i) {
            manager->Update();
            ::poll(nullptr, 0, 1);
            client.Drain();
        }
    }

    // Declared before `ai`, whose factory appends to it, and `manager` comes last. Destruction
    // runs in reverse, so the manager goes while the GameAI it points to still exists.
    std::vector<ToolAIPlayer*> players; // owned by `ai`
    GameAI ai;
    std::unique_ptr<AIRemoteToolManager> manager;
};

TEST_F(AIRemoteToolTest, ToolAndGameMessagesGetTheirReplies)
{
    AddAIPlayer(3);
    AddAIPlayer(5);
    struct Case {
        const char* name;
        ToolBytes request;
        ToolBytes reply;
    };
    // The hello reply starts with length 12, 4 for the type and 8 for the payload, so 16 bytes
    // arrive. The player list holds a count of 2 and then ids 3 and 5. In the last case, length 2
    // covers just 0xAA and 0xBB; skipping those 6 bytes in all puts the decoder at the start of
    // the next frame.
    const std::vector<Case> cases = {
        {"hello", ToolFrame(1), {0x0C, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0x10, 0, 0}},
        {"query pause", ToolFrame(19), ToolFrame(20, {0})},
        {"list AI players", ToolFrame(33), ToolFrame(34, ToolJoin({ToolU32(2), ToolU32(3), ToolU32(5)}))},
        {"pause all", ToolFrame(17), ToolFrame(20, {1})},
        {"resume all", ToolFrame(18), ToolFrame(20, {0})},
        {"attach: no reply", ToolJoin({ToolFrame(48, ToolU32(3)), ToolFrame(19)}), ToolFrame(20, {0})},
        {"length below 4 is skipped whole", ToolJoin({{2, 0, 0, 0, 0xAA, 0xBB}, ToolFrame(19)}), ToolFrame(20, {0})},
    };
    // One connection serves the whole table, so the order of cases matters: resuming after the
    // pause is what lets the later queries expect 0 again.
    const std::unique_ptr<ToolClient> client = Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client->received.clear();
        client->Write(c.request);
        PumpUntil(*client, c.reply.size());
        EXPECT_EQ(client->received, c.reply);
        EXPECT_FALSE(client->ended);
    }
}

TEST_F(AIRemoteToolTest, PauseMessagesReachEveryTool)
{
    const std::unique_ptr<ToolClient> first = Connect();
    const std::unique_ptr<ToolClient> second = Connect();
    first->Write(ToolFrame(17));
    // The second tool has sent nothing, so its 9 bytes (8 of header, 1 of state) can only come
    // from the first tool's request. Update serves both connections, whichever client is being
    // drained.
    PumpUntil(*second, 9);
    PumpUntil(*first, 9);
    EXPECT_EQ(first->received, ToolFrame(20, {1}));
    EXPECT_EQ(second->received, ToolFrame(20, {1}));
}

TEST_F(AIRemoteToolTest, ListWithoutAIPlayersHasACountOfZero)
{
    const std::unique_ptr<ToolClient> client = Connect();
    client->Write(ToolFrame(33));
    // The reply is 12 bytes: 8 of header and the 4-byte count.
    PumpUntil(*client, 12);
    EXPECT_EQ(client->received, ToolFrame(34, ToolU32(0)));
}

TEST_F(AIRemoteToolTest, SplitAndJoinedFramesAreHandledWhole)
{
    const std::unique_ptr<ToolClient> client = Connect();
    const ToolBytes hello = ToolFrame(1);
    // The cuts fall inside the length (2), right after it (4) and inside the type (5 and 7).
    // Nothing may be answered until the rest of the 8-byte frame has come.
    for (size_t cut : {size_t{2}, size_t{4}, size_t{5}, size_t{7}}) {
        SCOPED_TRACE(cut);
        client->received.clear();
        client->Write(ToolBytes(hello.begin(), hello.begin() + static_cast<std::ptrdiff_t>(cut)));
        PumpIdle(*client);
        EXPECT_TRUE(client->received.empty());
        client->Write(ToolBytes(hello.begin() + static_cast<std::ptrdiff_t>(cut), hello.end()));
        PumpUntil(*client, 16);
        EXPECT_EQ(client->received.size(), 16u);
    }

    client->received.clear();
    client->Write(ToolJoin({ToolFrame(19), ToolFrame(1), ToolFrame(19)}));
    // The replies have to arrive in the order of the requests, 34 bytes together.
    PumpUntil(*client, 9 + 16 + 9);
    EXPECT_EQ(client->received,
              ToolJoin({ToolFrame(20, {0}), ToolFrame(2, {1, 0, 1, 0, 0, 0x10, 0, 0}), ToolFrame(20, {0})}));
}

TEST_F(AIRemoteToolTest, AttachedAIPlayerGetsOtherMessagesAndReplies)
{
    AddAIPlayer(3);
    AddAIPlayer(5);
    // The second player made, which has id 5.
    ToolAIPlayer& target = *players[1];
    target.reply = ToolFrame(0x77, {9, 8, 7});
    const std::unique_ptr<ToolClient> client = Connect();

    const ToolBytes custom = ToolFrame(0x1234, {1, 2, 3, 4, 5});
    // The attach and the message for the player share one send, so the attachment must already
    // hold when the next frame of the same batch is decoded. The expected reply is 11 bytes, 8 of
    // header and 3 of payload.
    client->Write(ToolJoin({ToolFrame(48, ToolU32(5)), custom}));
    PumpUntil(*client, 11);
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received[0], custom);
    EXPECT_TRUE(players[0]->received.empty());
    EXPECT_EQ(client->received, ToolFrame(0x77, {9, 8, 7}));

    // The game's reply types are not the AI player's.
    client->received.clear();
    // Types 2, 20 and 34 are what the game itself sends. Coming from a tool they reach no player,
    // so the target's count stays at 1.
    client->Write(ToolJoin({ToolFrame(2), ToolFrame(20, {1}), ToolFrame(34, ToolU32(0)), ToolFrame(19)}));
    PumpUntil(*client, 9);
    EXPECT_EQ(client->received, ToolFrame(20, {0}));
    EXPECT_EQ(target.received.size(), 1u);

    // An empty reply sends nothing; an overlong one is refused.
    for (const ToolBytes& reply : {ToolBytes(8, 0), ToolU32(AIRemoteToolConnection::kBufferSize)}) {
        // Eight zero bytes carry length 0 and count as no reply. The other reply claims a length
        // of kBufferSize, which together with its own 4 length bytes would not fit the buffer. The
        // player still receives the message in both rounds, which brings its count from 1 to 3.
        target.reply = reply;
        client->received.clear();
        client->Write(ToolJoin({custom, ToolFrame(19)}));
        PumpUntil(*client, 9);
        EXPECT_EQ(client->received, ToolFrame(20, {0}));
    }
    EXPECT_EQ(target.received.size(), 3u);
}

TEST_F(AIRemoteToolTest, UnknownAttachIdLeavesTheToolDetached)
{
    AddAIPlayer(3);
    const std::unique_ptr<ToolClient> client = Connect();
    // The first attach succeeds; the one to id 99 then also ends that earlier attachment, so type
    // 0x500 reaches no player.
    client->Write(
        ToolJoin({ToolFrame(48, ToolU32(3)), ToolFrame(48, ToolU32(99)), ToolFrame(0x500, {1}), ToolFrame(19)}));
    PumpUntil(*client, 9);
    EXPECT_TRUE(players[0]->received.empty());
    EXPECT_EQ(client->received, ToolFrame(20, {0}));
}

TEST_F(AIRemoteToolTest, FailingMessageIsReportedAndDecodingGoesOn)
{
    AddAIPlayer(3);
    players[0]->throwText = "bad payload";
    const std::unique_ptr<ToolClient> client = Connect();
    // In place before any Update, since the warnings are raised while the frames are decoded.
    db::CaptureSink capture;
    // Two different failures: an attach whose 2-byte payload is too short for an id, and a player
    // that throws. A pause query follows each, so two 9-byte replies show that decoding went on.
    client->Write(
        ToolJoin({ToolFrame(48, {1, 2}), ToolFrame(19), ToolFrame(48, ToolU32(3)), ToolFrame(0x500), ToolFrame(19)}));
    PumpUntil(*client, 18);
    EXPECT_EQ(client->received, ToolJoin({ToolFrame(20, {0}), ToolFrame(20, {0})}));
    EXPECT_TRUE(capture.Contains(
        "Exception thrown in DecodeMessages for AIRemoteToolConnection -- (Buffer too small for UInt32 value.)."));
    EXPECT_TRUE(capture.Contains("Exception thrown in DecodeMessages for AIRemoteToolConnection -- (bad payload)."));
    EXPECT_EQ(players[0]->received.size(), 1u);
}

TEST_F(AIRemoteToolTest, HostileLengthEndsOnlyThatConnection)
{
    std::unique_ptr<ToolClient> hostile = Connect();
    const std::unique_ptr<ToolClient> other = Connect();
    // The second length is the smallest that cannot fit: kBufferSize - 3 plus the 4 length bytes
    // is one byte more than the buffer.
    for (uint32_t length : {uint32_t{0xFFFFFFF0}, uint32_t{AIRemoteToolConnection::kBufferSize - 3}}) {
        SCOPED_TRACE(length);
        hostile->Write(ToolJoin({ToolU32(length), ToolU32(1), ToolBytes(32, 0)}));
        PumpUntil(*hostile, 1u << 20);
        EXPECT_TRUE(hostile->ended);
        manager->Update(); // drops the closed connection
        EXPECT_EQ(manager->GetConnectionCount(), 1u);
        other->Write(ToolFrame(19));
        PumpUntil(*other, 9);
        EXPECT_EQ(other->received, ToolFrame(20, {0}));
        other->received.clear();
        // A new connection for the next round. The Update above has to come first, as Connect
        // expects the count to rise by exactly one.
        hostile = Connect();
    }
}

TEST_F(AIRemoteToolTest, LargestFrameFitsTheBuffer)
{
    AddAIPlayer(3);
    const std::unique_ptr<ToolClient> client = Connect();
    // The payload and the 8 header bytes fill the buffer exactly, the counterpart of the length
    // refused in the test before.
    const ToolBytes big = ToolFrame(0x600, ToolBytes(AIRemoteToolConnection::kBufferSize - 8, 0x5A));
    client->Write(ToolJoin({ToolFrame(48, ToolU32(3)), big, ToolFrame(19)}));
    PumpUntil(*client, 9);
    ASSERT_EQ(players[0]->received.size(), 1u);
    EXPECT_EQ(players[0]->received[0], big);
    EXPECT_EQ(client->received, ToolFrame(20, {0}));
}

TEST_F(AIRemoteToolTest, ClosedPeerOrCloseMessageEndsTheConnection)
{
    for (bool sendClose : {false, true}) {
        SCOPED_TRACE(sendClose);
        const std::unique_ptr<ToolClient> client = Connect();
        if (sendClose) {
            client->Write(ToolFrame(0x7FFFFFFF));
        } else {
            client->CloseNow();
        }
        // The connection count is watched instead of the client, because a client that closed its
        // own socket has nothing left to drain.
        for (int i = 0; i < 2000 && manager->GetConnectionCount() != 0; ++i) {
            manager->Update();
            ::poll(nullptr, 0, 1);
        }
        EXPECT_EQ(manager->GetConnectionCount(), 0u);
    }
}

TEST_F(AIRemoteToolTest, RemovingTheAIPlayerClosesItsTools)
{
    AddAIPlayer(3);
    AddAIPlayer(5);
    const std::unique_ptr<ToolClient> attached = Connect();
    const std::unique_ptr<ToolClient> other = Connect();
    attached->Write(ToolJoin({ToolFrame(48, ToolU32(3)), ToolFrame(19)}));
    other->Write(ToolJoin({ToolFrame(48, ToolU32(5)), ToolFrame(19)}));
    // Waiting for the query replies makes sure that both attaches were decoded before a player is
    // released.
    PumpUntil(*attached, 9);
    PumpUntil(*other, 9);
    attached->received.clear();
    other->received.clear();
    ASSERT_EQ(players.size(), 2u);
    manager->ReleaseAIPlayer(players[0]);
    PumpUntil(*attached, 1u << 20);
    // The close frame must arrive before the stream ends, and nothing else with it.
    EXPECT_EQ(attached->received, ToolFrame(0x7FFFFFFF));
    EXPECT_TRUE(attached->ended);
    EXPECT_EQ(manager->GetConnectionCount(), 1u);
    // The updates made while pumping the first client served this connection as well, so a single
    // drain is enough to show stray bytes.
    other->Drain();
    EXPECT_TRUE(other->received.empty());
}

TEST_F(AIRemoteToolTest, ManagerDestructionSendsTheCloseMessage)
{
    const std::unique_ptr<ToolClient> client = Connect();
    manager.reset();
    // PumpUntil cannot be used here, since it calls Update on the manager that is gone; draining
    // alone must find the close frame and the end.
    for (int i = 0; i < 2000 && !client->ended; ++i) {
        client->Drain();
        if (!client->ended) ::poll(nullptr, 0, 1);
    }
    EXPECT_EQ(client->received, ToolFrame(0x7FFFFFFF));
}

TEST_F(AIRemoteToolTest, GameAIMakesTheProgramsOneManager)
{
    const char* argv[] = {"gravetide", "-useairemotetool"};
    Plat::Options::SetCommandLine(2, argv);
    ASSERT_TRUE(Plat::Options::Setup());
    // The fixture's manager holds the single instance, so a GameAI made with the option set
    // creates none of its own. Once that manager is reset, the next GameAI does.
    ASSERT_EQ(AIRemoteToolManager::Instance(), manager.get());
    {
        GameAI second([] {});
        EXPECT_EQ(second.GetRemoteTool(), nullptr);
    }
    manager.reset();
    EXPECT_EQ(AIRemoteToolManager::Instance(), nullptr);
    {
        db::CaptureSink capture;
        GameAI owner([] {});
        ASSERT_NE(owner.GetRemoteTool(), nullptr);
        EXPECT_EQ(AIRemoteToolManager::Instance(), owner.GetRemoteTool());
        EXPECT_TRUE(capture.Contains("AI RemoteTool enabled with the -useairemotetool parameter"));
    }
    EXPECT_EQ(AIRemoteToolManager::Instance(), nullptr);
    // The options are shared by the whole program, so they are cleared to keep the flag out of
    // later tests.
    Plat::Options::SetCommandLine(0, nullptr);
    Plat::Options::Shutdown();
}

TEST(AIRemoteToolValues, EncodeAndDecode)
{
    uint8_t buffer[16];
    // Encoders return the bytes written, or 0 when the space is too small; four bytes are just
    // enough here.
    EXPECT_EQ(AIRemoteTool::EncodeUInt32(0x01020304, buffer, 3), 0u);
    ASSERT_EQ(AIRemoteTool::EncodeUInt32(0x01020304, buffer, 4), 4u);
    // The least significant byte comes first, so 0x01020304 is stored as 4, 3, 2, 1.
    EXPECT_EQ(ToolBytes(buffer, buffer + 4), (ToolBytes{4, 3, 2, 1}));
    uint32_t value = 0;
    EXPECT_EQ(AIRemoteTool::DecodeUInt32(buffer, 4, value), 4u);
    EXPECT_EQ(value, 0x01020304u);

    bool flag = false;
    EXPECT_EQ(AIRemoteTool::EncodeBool(true, buffer, 0), 0u);
    // A non-zero byte other than 1 also reads as true.
    const uint8_t seven = 7;
    EXPECT_EQ(AIRemoteTool::DecodeBool(&seven, 1, flag), 1u);
    EXPECT_TRUE(flag);

    // 127 and 128 lie on either side of the largest value seven bits can hold. The buffer allows
    // four bytes for the length in front of the text.
    for (size_t size : {size_t{0}, size_t{1}, size_t{127}, size_t{128}, size_t{300}, size_t{20000}}) {
        SCOPED_TRACE(size);
        const std::string text(size, 'q');
        std::vector<uint8_t> out(size + 4);
        const size_t written = AIRemoteTool::EncodeString(text, out.data(), out.size());
        ASSERT_GT(written, size);
        // One byte less than was used must be refused, which shows that the encoder checks the
        // exact size, prefix included.
        EXPECT_EQ(AIRemoteTool::EncodeString(text, out.data(), written - 1), 0u);
        std::string back;
        EXPECT_EQ(AIRemoteTool::DecodeString(out.data(), written, back), written);
        EXPECT_EQ(back, text);
    }
    uint8_t twoHundred[2];
    ASSERT_EQ(AIRemoteTool::EncodeString(std::string(200, 'x'), twoHundred, 2), 0u);
    // An empty string is still written, as a single length byte of 0.
    ASSERT_EQ(AIRemoteTool::EncodeString("", twoHundred, 1), 1u);
    EXPECT_EQ(twoHundred[0], 0);
}

TEST(AIRemoteToolValues, DecodersRejectShortOrBrokenInput)
{
    struct Case {
        const char* expected;
        ToolBytes input;
        int kind; // 0 uint32, 1 bool, 2 string
    };
    // Four length bytes of 0x80 are invalid even though a fifth follows, whereas two of them
    // merely end too early. In the last case the length says 3 but two characters follow.
    const std::vector<Case> cases = {
        {"Buffer too small for UInt32 value.", {1, 2, 3}, 0},
        {"Buffer too small for bool value.", {}, 1},
        {"Invalid string length value.", {0x80, 0x80, 0x80, 0x80, 0}, 2},
        {"Buffer too small for string length value.", {0x80, 0x80}, 2},
        {"Buffer too small for specified size of string.", {3, 'a', 'b'}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        try {
            uint32_t u = 0;
            bool b = false;
            std::string s;
            if (c.kind == 0) AIRemoteTool::DecodeUInt32(c.input.data(), c.input.size(), u);
            if (c.kind == 1) AIRemoteTool::DecodeBool(c.input.data(), c.input.size(), b);
            if (c.kind == 2) AIRemoteTool::DecodeString(c.input.data(), c.input.size(), s);
            // Reached when a decoder accepts the input, so a missing exception fails the case
            // instead of passing unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.expected);
        }
    }
}

} // namespace
