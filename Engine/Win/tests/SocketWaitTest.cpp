#include "Engine/Win/SocketWait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Two UDP sockets on 127.0.0.1 that send to each other.
struct SocketPair {
    SocketPair()
    {
        for (int& side : sides) {
            side = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(::bind(side, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        }
        sockaddr_in at{};
        socklen_t size = sizeof at;
        EXPECT_EQ(::getsockname(sides[1], reinterpret_cast<sockaddr*>(&at), &size), 0);
        EXPECT_EQ(::connect(sides[0], reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    }
    ~SocketPair()
    {
        for (int side : sides) ::close(side);
    }
    int sides[2] = {-1, -1};
};

// A minute: only a wait that misses its wake-up or its datagram runs into it.
constexpr uint32_t kNever = 60000;

TEST(SocketWaitTest, AWakeFromAnotherThreadEndsTheWaitAndIsUsedUp)
{
    Win::SocketWait wait;
    ASSERT_TRUE(wait.CanWake());
    SocketPair pair;
    std::thread waker([&] { wait.Wake(); });
    EXPECT_EQ(wait.Wait(&pair.sides[1], 1, kNever), Win::SocketWait::kWoken);
    waker.join();
    // Used up: the next wait runs to its time.
    EXPECT_EQ(wait.Wait(&pair.sides[1], 1, 1), 0u);
}

TEST(SocketWaitTest, WakesBeforeTheWaitAreNotLostAndCountAsOne)
{
    Win::SocketWait wait;
    wait.Wake();
    wait.Wake();
    EXPECT_EQ(wait.Wait(nullptr, 0, kNever), Win::SocketWait::kWoken);
    EXPECT_EQ(wait.Wait(nullptr, 0, 0), 0u);
}

TEST(SocketWaitTest, ADatagramEndsTheWaitUntilItIsRead)
{
    Win::SocketWait wait;
    SocketPair pair;
    // A skipped entry and a socket that stays quiet beside the one that
    // receives.
    const int watched[] = {-1, pair.sides[0], pair.sides[1]};
    EXPECT_EQ(wait.Wait(watched, 3, 1), 0u);
    const char datagram[] = "tick";
    ASSERT_EQ(::send(pair.sides[0], datagram, sizeof datagram, 0), ssize_t(sizeof datagram));
    EXPECT_EQ(wait.Wait(watched, 3, kNever), Win::SocketWait::kReadable);
    // Readiness is the socket's: it lasts until the datagram is read.
    EXPECT_EQ(wait.Wait(watched, 3, kNever), Win::SocketWait::kReadable);
    char buffer[16];
    EXPECT_EQ(::recv(pair.sides[1], buffer, sizeof buffer, 0), ssize_t(sizeof datagram));
    EXPECT_EQ(wait.Wait(watched, 3, 1), 0u);
    // Both at once.
    ASSERT_EQ(::send(pair.sides[0], datagram, sizeof datagram, 0), ssize_t(sizeof datagram));
    wait.Wake();
    EXPECT_EQ(wait.Wait(watched, 3, kNever), Win::SocketWait::kReadable | Win::SocketWait::kWoken);
}

// Which sockets are readable, by their place in the caller's list (skipped
// entries keep their place), from a wait and from a look without waiting.
TEST(SocketWaitTest, ReadinessIsReportedPerSocket)
{
    Win::SocketWait wait;
    SocketPair first;
    SocketPair second;
    const int watched[] = {first.sides[1], -1, second.sides[1]};
    uint32_t ready = 99;
    EXPECT_EQ(wait.Wait(watched, 3, 1, &ready), 0u);
    EXPECT_EQ(ready, 0u);
    EXPECT_EQ(Win::SocketWait::ReadableNow(watched, 3), 0u);

    const char datagram[] = "tick";
    ASSERT_EQ(::send(second.sides[0], datagram, sizeof datagram, 0), ssize_t(sizeof datagram));
    EXPECT_EQ(wait.Wait(watched, 3, kNever, &ready), Win::SocketWait::kReadable);
    EXPECT_EQ(ready, 0b100u);
    EXPECT_EQ(Win::SocketWait::ReadableNow(watched, 3), 0b100u);
    ASSERT_EQ(::send(first.sides[0], datagram, sizeof datagram, 0), ssize_t(sizeof datagram));
    wait.Wake();
    EXPECT_EQ(wait.Wait(watched, 3, kNever, &ready), Win::SocketWait::kReadable | Win::SocketWait::kWoken);
    EXPECT_EQ(ready, 0b101u);
    // A wake alone: no socket.
    char buffer[16];
    ASSERT_EQ(::recv(first.sides[1], buffer, sizeof buffer, 0), ssize_t(sizeof datagram));
    ASSERT_EQ(::recv(second.sides[1], buffer, sizeof buffer, 0), ssize_t(sizeof datagram));
    wait.Wake();
    EXPECT_EQ(wait.Wait(watched, 3, kNever, &ready), Win::SocketWait::kWoken);
    EXPECT_EQ(ready, 0u);
}

} // namespace
