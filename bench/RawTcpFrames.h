#pragma once
// The raw-TCP reference of the relay benchmarks: one plain TCP connection
// on 127.0.0.1 carrying the same relay frames, written one send each and
// cut by the same frame reader, so the only difference from ours is the
// relay itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corvex/internal/session/BattleServerRelay.h"

namespace benchraw {

class RawTcpFrames {
public:
    // `count` frames of `size` bytes per Stream().
    RawTcpFrames(uint32_t size, uint32_t count) : m_count(count)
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
        std::vector<uint8_t> packet(size, 0x5A);
        Corvex::RelayFrame::Append(m_frame, packet.data(), packet.size());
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
        for (uint32_t i = 0; i < m_count; ++i) {
            size_t sent = 0;
            while (sent < m_frame.size()) {
                const ssize_t n =
                    ::send(m_writer, m_frame.data() + sent, m_frame.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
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
        uint8_t buffer[16 * 1024];
        const ssize_t got = ::recv(m_reader, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0) return;
        m_frames.Feed(buffer, static_cast<size_t>(got));
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        while (m_frames.Next(bytes, length) == Corvex::RelayFrame::Reader::Result::kFrame) ++m_received;
    }

    uint32_t m_count;
    int m_writer = -1;
    int m_reader = -1;
    std::vector<uint8_t> m_frame;
    Corvex::RelayFrame::Reader m_frames;
    uint64_t m_received = 0;
};

} // namespace benchraw
