#pragma once
// Where the online service lives. Its host names are made from the settings
// block's service name and the service domain: the web-service host
// "<service>.<domain>" (HTTPS, port 443) and the web-page host
// "<service>-web.<domain>" (the single-sign-on page). The domain is
// configuration; a developer or test address replaces the web-service
// address as a whole (for a local server, "https://127.0.0.1:<port>").
//
// Set these before the network manager is created; main thread only.
#include <cstdint>

#include "corvex/internal/core/String.h"

namespace Corvex {

class NetworkManager;
struct NetworkSettings;

inline constexpr const char* kDefaultServiceDomain = "services.gravetide.example";

void SetServiceDomain(const char* domain); // null or empty: the default
NarrowString GetServiceDomain();
// An address "scheme://host[:port]" used instead of the one made from the
// settings block; null or empty removes it.
void SetServiceAddressOverride(const char* address);

// True once an address override or a domain other than the built-in
// placeholder is set: only then does the address name a real service.
bool IsServiceConfigured();
// The same for a manager, which also knows a service named by its
// "-onlineService" option.
bool IsServiceConfigured(const NetworkManager& manager);

// "https://<service>.<domain>:443", or the override.
NarrowString GetServiceAddress(const NetworkSettings& settings);
// The host of GetServiceAddress.
NarrowString GetServiceHostName(const NetworkSettings& settings);
// "<service>-web.<domain>".
NarrowString GetServiceWebHostName(const NetworkSettings& settings);

// The host of an absolute "https://" address (lower case), or false: other
// schemes, user information before the host, or no host at all.
bool GetHttpsAddressHost(const NarrowString& address, NarrowString& host);
// The host (lower case) and port of an absolute "http://" or "https://"
// address; the scheme's port when none is written. False for other
// schemes, user information, no host, or a port that is not 1 to 65535.
bool GetAddressHostAndPort(const NarrowString& address, NarrowString& host, uint16_t& port);

} // namespace Corvex
