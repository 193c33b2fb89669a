/*
 * Carries LAN announcements over two non-blocking UDP sockets: one bound to the announcement port
 * for receiving, and one opened by the first broadcast for sending. A descriptor of -1 means
 * closed, and both are closed on destruction. Receive yields nothing until Listen has succeeded,
 * while Broadcast works without it as long as the settings name a port. Failures to listen or send
 * are traced once and not again until a success clears the mark, so repeated attempts do not flood
 * the log.
 */
#include "Src/Lobby/LanAnnouncementSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Src/GameSetup/AppConfig.h"

namespace {

// One byte above the largest announcement: a datagram that fills it was
// longer than any announcement can be.
constexpr size_t kLanReceiveBuffer = kLanAnnouncementMaxBytes + 1;

// inet_pton takes dotted IPv4 text only, so a host name fails here. It returns 1 for success, 0
// for malformed text and -1 for an error, hence the exact comparison.
bool ParseIpv4(const std::string& text, in_addr& out)
{
    return inet_pton(AF_INET, text.c_str(), &out) == 1;
}

bool MakeNonBlocking(int fd)
{
    // The current flags are read first because F_SETFL replaces the whole set.
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SetFlagOption(int fd, int option)
{
    const int on = 1;
    return setsockopt(fd, SOL_SOCKET, option, &on, sizeof on) == 0;
}

// Resets the caller's descriptor through the reference, so closing twice is harmless and a reused
// descriptor number is not closed by mistake.
void CloseSocket(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

} // namespace

// Each key is judged on its own: a missing or invalid one keeps its default and leaves the other
// in force.
LanAnnouncementSettings LanAnnouncementSettings::FromLocalIni()
{
    LanAnnouncementSettings settings;
    ConfigFile* ini = AppConfig::GetLocalIni();
    if (ini == nullptr) return settings;
    std::string address;
    if (ini->GetString("lan_broadcast_address", address)) {
        in_addr parsed{};
        if (ParseIpv4(address, parsed)) {
            settings.broadcastAddress = address;
        } else {
            dbTracef("Lobby - ignoring lan_broadcast_address '%s': not an IPv4 address", address.c_str());
        }
    }
    int port = 0;
    if (ini->GetInt("lan_port", port)) {
        // The range check comes before the cast, which would otherwise wrap: 65537 would become
        // port 1.
        if (port >= 1 && port <= 65535) {
            settings.port = static_cast<uint16_t>(port);
        } else {
            dbTracef("Lobby - ignoring lan_port %d: not a port", port);
        }
    }
    return settings;
}

bool IsLoopbackHost(const std::string& host)
{
    if (host == "localhost") return true;
    in_addr parsed{};
    // The whole 127 block counts, not just one address. In host order the first number is the top
    // byte: 0x7F000001 >> 24 is 127.
    return ParseIpv4(host, parsed) && (ntohl(parsed.s_addr) >> 24) == 127;
}

LanAnnouncementSocket::LanAnnouncementSocket(LanAnnouncementSettings settings) : m_settings(std::move(settings)) {}

LanAnnouncementSocket::~LanAnnouncementSocket()
{
    StopListening();
    CloseSocket(m_sender);
}

bool LanAnnouncementSocket::Listen()
{
    if (m_listener >= 0) return true;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // Names the call that failed, for the trace below.
    const char* step = "socket";
    if (fd >= 0) {
        // The options must be set before bind, since address reuse is decided there.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(m_settings.port);
        // Several processes of one machine hear the same announcements.
        if (!SetFlagOption(fd, SO_REUSEADDR) || !SetFlagOption(fd, SO_REUSEPORT)) {
            step = "address reuse";
        } else if (!MakeNonBlocking(fd)) {
            step = "non-blocking mode";
        } else if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            step = "bind";
        } else {
            // With a configured port of 0 the system picks one at bind, so the real port is asked
            // for here; Broadcast falls back on it.
            sockaddr_in bound{};
            socklen_t length = sizeof bound;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
                m_listener = fd;
                m_boundPort = ntohs(bound.sin_port);
                m_listenFailureLogged = false;
                dbTracef("Lobby - listening for LAN games on UDP port %u", static_cast<unsigned>(m_boundPort));
                return true;
            }
            step = "getsockname";
        }
    }
    // Saved first, because close may overwrite errno.
    const int error = errno;
    CloseSocket(fd);
    if (!m_listenFailureLogged) {
        dbTracef("Lobby - cannot listen for LAN games on UDP port %u (%s: %s)", static_cast<unsigned>(m_settings.port),
                 step, std::strerror(error));
        m_listenFailureLogged = true;
    }
    return false;
}

void LanAnnouncementSocket::StopListening()
{
    CloseSocket(m_listener);
    m_boundPort = 0;
}

void LanAnnouncementSocket::Receive(std::vector<LanDatagram>& out, size_t limit)
{
    uint8_t buffer[kLanReceiveBuffer];
    // Skipped datagrams count towards the limit too, so a flood of unusable ones cannot keep the
    // loop running.
    for (size_t taken = 0; m_listener >= 0 && taken < limit; ++taken) {
        sockaddr_in source{};
        socklen_t length = sizeof source;
        const ssize_t got =
            recvfrom(m_listener, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source), &length);
        if (got < 0) return; // nothing more now (or an error the next poll meets again)
        if (static_cast<size_t>(got) >= sizeof buffer || source.sin_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &source.sin_addr, text, sizeof text) == nullptr) continue;
        out.push_back({std::vector<uint8_t>(buffer, buffer + got), text});
    }
}

bool LanAnnouncementSocket::Broadcast(std::span<const uint8_t> bytes, const std::string& target)
{
    const std::string& host = target.empty() ? m_settings.broadcastAddress : target;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The configured port wins over the bound one. When both are 0 there is nowhere to send, and
    // the call fails before a socket is opened.
    const uint16_t port = m_settings.port != 0 ? m_settings.port : m_boundPort;
    address.sin_port = htons(port);
    if (port == 0 || !ParseIpv4(host, address.sin_addr)) return false;
    if (m_sender < 0) {
        m_sender = socket(AF_INET, SOCK_DGRAM, 0);
        // Sending to a broadcast address is refused by the system without SO_BROADCAST. A
        // half-prepared socket is closed again, so the next call starts afresh.
        if (m_sender < 0 || !SetFlagOption(m_sender, SO_BROADCAST) || !MakeNonBlocking(m_sender)) {
            CloseSocket(m_sender);
            return false;
        }
    }
    auto send = [&](const sockaddr_in& to) {
        return sendto(m_sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(bytes.size());
    };
    if (send(address)) {
        m_sendFailureLogged = false;
        return true;
    }
    // Kept from the first attempt, because the direct send below may change errno and the trace
    // should name the original reason.
    const int error = errno;
    if (IsLoopbackHost(host)) {
        // Some containers refuse a loopback broadcast; this machine's own
        // listeners are still reached directly.
        sockaddr_in direct = address;
        direct.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (send(direct)) return true;
    }
    if (!m_sendFailureLogged) {
        dbTracef("Lobby - cannot announce the LAN game to %s:%u (%s)", host.c_str(), static_cast<unsigned>(port),
                 std::strerror(error));
        m_sendFailureLogged = true;
    }
    return false;
}
