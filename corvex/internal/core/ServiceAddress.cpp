#include "corvex/internal/core/ServiceAddress.h"

#include <cctype>
#include <cstring>
#include <string>

#include "corvex/internal/core/NetworkManager.h"

namespace Corvex {

namespace {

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

std::string ServiceName(const NetworkSettings& settings)
{
    return std::string(settings.serviceName, strnlen(settings.serviceName, sizeof settings.serviceName));
}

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

} // namespace Corvex
