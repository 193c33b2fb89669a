#pragma once
// The raw-TCP reference of the relay benchmarks: one plain TCP connection
// on 127.0.0.1 carrying the same relay frames, written in groups as ours
// writes them (BattleServerRelay writes what a pass queued in one send)
// and cut by the same frame reader, so the only difference from ours is the
// relay itself. NoiseBytes gives both sides the same payload, one that
// does not compress: a constant fill would let the session's game-data
// packing shrink 1 KiB to a few bytes while the reference carries it all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corvex/internal/session/BattleServerRelay.h"

namespace benchraw {

// `size` bytes of a fixed pseudo-random sequence (xorshift64*).
inline std::vector<uint8_t> NoiseBytes(size_t size, uint64_t seed = 0x9E3779B97F4A7C15ull)
{
    std::vector<uint8_t> bytes(size);
    uint64_t state = seed | 1;
    for (uint8_t& byte : bytes) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        byte = static_cast<uint8_t>((state * 0x2545F4914F6CDD1Dull) >> 56);
    }
    return bytes;
}

class RawTcpFrames {
public:
    // `count` frames carrying `packet` per Stream(), `framesPerWrite` in
    // each send.
    RawTcpFrames(const std::vector<uint8_t>& packet, uint32_t count, uint32_t framesPerWrite)
        : m_count(count), m_framesPerWrite(framesPerWrite > 0 ? framesPerWrite : 1)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
            std::abort();
        }
        m_writer = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(m_writer, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) std::abort();
        m_reader = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        const int one = 1;
        ::setsockopt(m_writer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (uint32_t i = 0; i < m_framesPerWrite; ++i)
            Corvex::RelayFrame::Append(m_frames, packet.data(), packet.size());
        m_frameSize = m_frames.size() / m_framesPerWrite;
    }
    ~RawTcpFrames()
    {
        ::close(m_writer);
        ::close(m_reader);
    }
    RawTcpFrames(const RawTcpFrames&) = delete;
    RawTcpFrames& operator=(const RawTcpFrames&) = delete;

    // Writes the frames and returns once the reader has cut them all.
    void Stream()
    {
        const uint64_t target = m_received + m_count;
        for (uint32_t i = 0; i < m_count; i += m_framesPerWrite) {
            const size_t size = m_frameSize * std::min(m_framesPerWrite, m_count - i);
            size_t sent = 0;
            while (sent < size) {
                const ssize_t n = ::send(m_writer, m_frames.data() + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                } else {
                    Read();
                }
            }
        }
        while (m_received < target) Read();
    }

private:
    void Read()
    {
        // Read as BattleServerRelay reads: up to 64 KiB at a time.
        m_buffer.resize(64 * 1024);
        const ssize_t got = ::recv(m_reader, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
        if (got <= 0) return;
        m_cutter.Feed(m_buffer.data(), static_cast<size_t>(got));
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        while (m_cutter.Next(bytes, length) == Corvex::RelayFrame::Reader::Result::kFrame) ++m_received;
    }

    uint32_t m_count;
    uint32_t m_framesPerWrite;
    int m_writer = -1;
    int m_reader = -1;
    std::vector<uint8_t> m_frames; // one write's frames
    size_t m_frameSize = 0;
    std::vector<uint8_t> m_buffer;
    Corvex::RelayFrame::Reader m_cutter;
    uint64_t m_received = 0;
};

} // namespace benchraw
