#pragma once
// Control of the Steam stand-in, for tests and the loopback harness: which
// identity a "running" Steam client reports, and callbacks to deliver.
//
// Switching Steam on also writes what a running client leaves in the
// registry (Win::Registry, current user, key
// "Software\\Valve\\Steam\\ActiveProcess": the string "SteamClientDll" and
// the DWORD "pid" of this process), so a running check that reads those
// values sees a live client. Switching it off sets "pid" to 0 (no process).
#include <cstddef>
#include <cstdint>
#include <string>

struct SteamIdentity {
    uint64_t steamId = 0; // a CSteamID value
    std::string personaName;
    uint32_t appId = 0;
    std::string country; // two letters
    bool loggedOn = true;
};

namespace SteamStandIn {

inline constexpr const char* kActiveProcessKey = "Software\\Valve\\Steam\\ActiveProcess";

// A client with this identity is running from now on. False when the
// registry values could not be written (the client then counts as running
// all the same).
bool SetRunning(const SteamIdentity& identity);
// Back to the default: no client. Ends a session SteamAPI_Init began.
void SetNotRunning();
bool IsRunning();
void SetLoggedOn(bool loggedOn);

// Queues a callback of that id with a copy of its data; delivered by the
// next SteamAPI_RunCallbacks to every receiver registered for the id.
void PostCallback(int callbackId, const void* data, size_t size);
size_t GetQueuedCallbackCount();

// What a running client reports as a warning: handed to the installed
// warning hook at once. False when no hook is installed.
bool EmitWarning(int severity, const char* text);

} // namespace SteamStandIn
