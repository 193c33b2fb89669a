#pragma once
// Shared by the session tests: a fixture that gives the session heap an
// allocator for the test and checks that every block went back, log
// look-ups for NetworkLog lines (which start with a time stamp), and a
// message for any channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/session/NetworkMessage.h"

class SessionHeapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new Corvex::StandardMemoryAccessor));
        m_sessionBlocks = GetSessionAllocationCount();
    }
    void TearDown() override
    {
        EXPECT_EQ(GetSessionAllocationCount(), m_sessionBlocks) << "session heap blocks leaked";
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
    }

private:
    int32_t m_sessionBlocks = 0;
};

// How many captured lines end with `message` (NetworkLog puts the time first).
inline size_t CountLogged(const db::CaptureSink& capture, const std::string& message)
{
    size_t count = 0;
    for (const std::string& line : capture.Texts()) {
        if (line.size() >= message.size() && line.compare(line.size() - message.size(), message.size(), message) == 0) {
            ++count;
        }
    }
    return count;
}

inline bool Logged(const db::CaptureSink& capture, const std::string& message)
{
    return CountLogged(capture, message) > 0;
}

// A payload on any channel, as the game or the lobby would send it.
class ChannelMessage final : public Corvex::NetworkMessage {
public:
    ChannelMessage(uint8_t channel, const std::string& text) : m_channel(channel)
    {
        data.Assign(text.begin(), text.end());
    }
    uint8_t GetChannel() const override { return m_channel; }

private:
    uint8_t m_channel;
};
