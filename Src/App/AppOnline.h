#pragma once
// The shell's calls into the online services: the account listener that
// lives from the end of the global start-up to the global shutdown, logins,
// and leaving the current match. Every call is safe while the online-services
// manager does not exist (it is made by the start-up step "Corvex Network"):
// it then does nothing and answers false.
#include <cstdint>
#include <string>

namespace AppOnline {

void CreateAccountListener();
void DestroyAccountListener();
bool HasAccountListener();

// Starts a login with the mode (2 once at process start, 0 from the
// keep-alive).
void RequestLogin(int mode);
void RequestLogout();
bool IsLoginRunning();
bool IsLogoutRunning();
bool IsLoggedIn();

// The match interface.
bool IsMatchCurrent();
bool IsJoiningOrHosting();
void LeaveMatch(int reason, const char* tag);

// Delivers the online services' events (once a frame).
void DispatchEvents();
// Waits until the peer sessions have an event for DispatchEvents or
// `maxMilliseconds` passed; false at once without the online services.
bool WaitForSessionEvents(uint32_t maxMilliseconds);

} // namespace AppOnline

namespace AppOnline {

// Whether the online-services manager exists.
bool IsAvailable();
// Whether it names a real service (the "-onlineService" option, or an
// address or domain set): without one no request leaves the machine, so
// the keep-alive's logins would only fail.
bool IsServiceConfigured();

// The application's version record for matching against other players.
struct OwnVersion {
    std::string modName;
    std::string modDllFile;
    std::string modVersion;
    uint32_t appBinaryCrc = 0;
    uint32_t dataCrc = 0;
    uint32_t modDllCrc = 0;
    bool devMode = false;
};
void SetOwnVersion(const OwnVersion& version);

} // namespace AppOnline
