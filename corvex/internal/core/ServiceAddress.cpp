/*
 * Builds the addresses and host names of the online service and takes addresses apart into host
 * and port. The domain and the override are two process-wide strings, changed by the setters and
 * read on each call, so a result follows the latest setting. Both parsers share AuthorityHost, and
 * the public ones clear their outputs before parsing, so a refused address leaves no old host
 * behind.
 */
#include "corvex/internal/core/ServiceAddress.h"

#include <cctype>
#include <cstring>
#include <string>

#include "corvex/internal/core/NetworkManager.h"

namespace Corvex {

namespace {

// A function-local static is built at its first use, so a setter may run during static
// initialisation elsewhere.
std::string& ServiceDomain()
{
    static std::string domain = kDefaultServiceDomain;
    return domain;
}

std::string& ServiceAddressOverride()
{
    static std::string address;
    return address;
}

// The name may fill its whole array with no terminating zero; strnlen stops at the array's end.
std::string ServiceName(const NetworkSettings& settings)
{
    return std::string(settings.serviceName, strnlen(settings.serviceName, sizeof settings.serviceName));
}

// `prefix` must be lower case, since the text alone is lowered. A text shorter than the prefix
// fails at its terminating zero.
bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix != 0; ++text, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    }
    return true;
}

// The authority of "scheme://authority/...", without a port; false when
// user information precedes the host or the host is empty.
bool AuthorityHost(const char* afterScheme, NarrowString& host)
{
    // For "Host.Example:8080/path" the authority is "Host.Example:8080" and the host
    // "host.example".
    const size_t authorityLength = std::strcspn(afterScheme, "/?#");
    const std::string authority(afterScheme, authorityLength);
    if (authority.find('@') != std::string::npos) return false;
    std::string name = authority.substr(0, authority.find(':'));
    if (name.empty()) return false;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    host = name.c_str();
    return true;
}

} // namespace

void SetServiceDomain(const char* domain)
{
    ServiceDomain() = domain != nullptr && *domain != 0 ? domain : kDefaultServiceDomain;
}

NarrowString GetServiceDomain()
{
    return NarrowString(ServiceDomain().c_str());
}

void SetServiceAddressOverride(const char* address)
{
    ServiceAddressOverride() = address != nullptr ? address : "";
}

bool IsServiceConfigured()
{
    // The domain is compared by content: setting the default's own text still counts as not
    // configured.
    return !ServiceAddressOverride().empty() || ServiceDomain() != kDefaultServiceDomain;
}

bool IsServiceConfigured(const NetworkManager& manager)
{
    const char* address = nullptr;
    return (manager.FindOption("-onlineService", &address) && address != nullptr && *address != 0) ||
           IsServiceConfigured();
}

NarrowString GetServiceAddress(const NetworkSettings& settings)
{
    // The override is returned as written; no scheme or port is added.
    if (!ServiceAddressOverride().empty()) return NarrowString(ServiceAddressOverride().c_str());
    const std::string address = "https://" + ServiceName(settings) + "." + ServiceDomain() + ":443";
    return NarrowString(address.c_str());
}

NarrowString GetServiceHostName(const NetworkSettings& settings)
{
    const NarrowString address = GetServiceAddress(settings);
    const char* text = address.c_str();
    const char* scheme = std::strstr(text, "://");
    NarrowString host;
    // An override without "://" is read from its start. A refused address leaves the host as
    // constructed.
    AuthorityHost(scheme != nullptr ? scheme + 3 : text, host);
    return host;
}

NarrowString GetServiceWebHostName(const NetworkSettings& settings)
{
    const std::string host = ServiceName(settings) + "-web." + ServiceDomain();
    return NarrowString(host.c_str());
}

bool GetHttpsAddressHost(const NarrowString& address, NarrowString& host)
{
    host.Clear();
    if (!StartsWithNoCase(address.c_str(), "https://")) return false;
    return AuthorityHost(address.c_str() + 8, host);
}

bool GetAddressHostAndPort(const NarrowString& address, NarrowString& host, uint16_t& port)
{
    host.Clear();
    port = 0;
    const char* text = address.c_str();
    uint32_t schemePort = 0;
    if (StartsWithNoCase(text, "https://")) {
        text += 8;
        schemePort = 443;
    } else if (StartsWithNoCase(text, "http://")) {
        text += 7;
        schemePort = 80;
    } else {
        return false;
    }
    const std::string authority(text, std::strcspn(text, "/?#"));
    const size_t colon = authority.find(':');
    uint32_t value = schemePort;
    if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) return false;
        value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        if (value == 0 || value > 65535) return false;
    }
    // The port is written after the host is accepted, so it stays 0 on failure.
    if (!AuthorityHost(text, host)) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

} // namespace Corvex
