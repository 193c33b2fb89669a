// gravetide_relay: the relay server as a program. Listens on 127.0.0.1 (or
// the address given) at the port given (0 or none: a free one), prints
// "gravetide_relay listening on <address>:<port>" once it listens, and runs
// until SIGINT or SIGTERM. SIGUSR1 closes every client connection, as a
// network failure would (tests of reconnection). It runs with the limits of
// RelayServer::Limits as they stand (connections, hello deadline, places,
// bytes left unread).
//
//   gravetide_relay [port [address]]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/RelayServer/RelayServer.h"

int main(int argc, char** argv)
{
    if (argc > 3 || (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::fprintf(stderr, "usage: gravetide_relay [port [address]]\n");
        return 2;
    }
    char* end = nullptr;
    const long port = argc > 1 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc > 1 && (*end != '\0' || port < 0 || port > 65535)) {
        std::fprintf(stderr, "gravetide_relay: bad port %s\n", argv[1]);
        return 2;
    }
    const char* address = argc > 2 ? argv[2] : "127.0.0.1";

    // The signals are taken by sigwait below, not by handlers.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    BattleServer::RelayServer server;
    if (!server.Start(address, static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "gravetide_relay: cannot listen on %s:%ld\n", address, port);
        return 1;
    }
    std::printf("gravetide_relay listening on %s:%u\n", address, unsigned(server.GetPort()));
    std::fflush(stdout);
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) continue;
        if (signal == SIGUSR1) {
            server.DropConnections();
            continue;
        }
        break;
    }
    server.Stop();
    return 0;
}
