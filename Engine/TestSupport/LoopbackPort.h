#pragma once
// A loopback UDP port that nothing uses right now, for tests and benchmarks
// that start a process listening on a port it is told: the system's pick
// for a socket bound to port 0 on 127.0.0.1, free again once the socket is
// closed (0 when none could be had).
int FreeLoopbackUdpPort();
