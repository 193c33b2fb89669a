#pragma once
// The UDP side of the LAN announcements: a listening socket on the
// announcement port, shared with every other process of this machine that
// listens there (address and port reuse), and a broadcasting one. Nothing
// here blocks: the lobby polls once a frame on the main thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Src/Lobby/LanAnnouncement.h"

struct LanAnnouncementSettings {
    // Where announcements go (a broadcast address, dotted IPv4) and the port
    // they go to and are heard on; port 0 listens on a port the system
    // picks (tests), which GetPort then answers.
    std::string broadcastAddress = "255.255.255.255";
    uint16_t port = kLanAnnouncementPort;

    // The defaults, with the user's Local.ini "lan_broadcast_address" and
    // "lan_port" where present and valid (a bad value is logged and left
    // at its default).
    static LanAnnouncementSettings FromLocalIni();
};

struct LanDatagram {
    std::vector<uint8_t> bytes;
    std::string sourceAddress; // dotted IPv4
};

class LanAnnouncementSocket {
public:
    explicit LanAnnouncementSocket(LanAnnouncementSettings settings);
    ~LanAnnouncementSocket();
    LanAnnouncementSocket(const LanAnnouncementSocket&) = delete;
    LanAnnouncementSocket& operator=(const LanAnnouncementSocket&) = delete;

    // Starts listening; false (and a log line the first time in a row)
    // when the port cannot be had. Listening already answers true.
    bool Listen();
    void StopListening();
    bool IsListening() const { return m_listener >= 0; }
    // The port listened on, 0 while not listening.
    uint16_t GetPort() const { return m_boundPort; }

    // Appends what has arrived, at most `limit` datagrams; datagrams larger
    // than an announcement can be are dropped unread.
    void Receive(std::vector<LanDatagram>& out, size_t limit);

    // Broadcasts one datagram to `target` (dotted IPv4; empty: the
    // settings' broadcast address) on the announcement port. A loopback
    // broadcast that the system refuses goes to 127.0.0.1 instead. False
    // when it could not be sent.
    bool Broadcast(std::span<const uint8_t> bytes, const std::string& target = {});

    const LanAnnouncementSettings& GetSettings() const { return m_settings; }

private:
    LanAnnouncementSettings m_settings;
    int m_listener = -1;
    int m_sender = -1;
    uint16_t m_boundPort = 0;
    bool m_listenFailureLogged = false;
    bool m_sendFailureLogged = false;
};

// Whether the text is a dotted IPv4 address of the loopback network
// (127.0.0.0/8) or "localhost".
bool IsLoopbackHost(const std::string& host);
