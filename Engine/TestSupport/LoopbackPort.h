#pragma once
// A loopback port that nothing uses right now, for UDP or TCP, for tests and
// benchmarks that start a process listening on a port it is told: the
// system's pick for a UDP socket bound to port 0 on 127.0.0.1 that a TCP
// socket can be bound to as well, free again once both sockets are closed
// (0 when none could be had). The relay and the service listen on TCP: a
// port free for UDP alone may be held by a TCP connection of another test.
int FreeLoopbackUdpPort();
