/*
 * Forwards the shell's online calls to the account, match and advertisement interfaces of the
 * process's network manager. The functions look the manager up afresh through one helper and skip
 * the work when it is null. The only state kept here is the account listener, which must be
 * created after the manager exists and destroyed before it goes.
 */
#include "Src/App/AppOnline.h"

#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/ServiceAddress.h"
#include "Src/Lobby/CorvexListeners.h"

#include <memory>

namespace AppOnline {
namespace {

// The account listener of the process: created after the global start-up,
// deleted before the global shutdown (while the online manager exists).
std::unique_ptr<CorvexAccountListener>& AccountListenerSlot()
{
    // Built on first use and handed out by reference, so create, destroy and the query share one
    // owner.
    static std::unique_ptr<CorvexAccountListener> listener;
    return listener;
}

Corvex::NetworkManager* Manager()
{
    return Corvex::NetworkManager::Instance();
}

} // namespace

bool IsAvailable()
{
    return Manager() != nullptr;
}

bool IsServiceConfigured()
{
    auto* manager = Manager();
    return manager != nullptr && Corvex::IsServiceConfigured(*manager);
}

void CreateAccountListener()
{
    // A listener registers with the manager's dispatcher: without a manager
    // there is nothing to listen to.
    if (!Manager()) return;
    // On a repeated call the new listener is constructed before the assignment deletes the old
    // one, so both exist for a moment.
    AccountListenerSlot() = std::make_unique<CorvexAccountListener>();
}

void DestroyAccountListener()
{
    // Does nothing on an empty slot, so RunMain may call it even when no manager let a listener be
    // made.
    AccountListenerSlot().reset();
}

bool HasAccountListener()
{
    return AccountListenerSlot() != nullptr;
}

void RequestLogin(int mode)
{
    if (auto* manager = Manager()) manager->GetAccountInterface().PlatformLogin(mode);
}

void RequestLogout()
{
    if (auto* manager = Manager()) manager->GetAccountInterface().Logout();
}

bool IsLoginRunning()
{
    auto* manager = Manager();
    return manager && manager->GetAccountInterface().IsLoggingIn();
}

bool IsLogoutRunning()
{
    auto* manager = Manager();
    // False also means no manager, so a loop waiting for the logout to end cannot hang on a
    // missing one.
    return manager && manager->GetAccountInterface().IsLoggingOut();
}

bool IsLoggedIn()
{
    auto* manager = Manager();
    return manager && manager->GetAccountInterface().IsLoggedIn();
}

bool IsMatchCurrent()
{
    auto* manager = Manager();
    return manager && manager->GetMatchInterface().IsConnected();
}

bool IsJoiningOrHosting()
{
    auto* manager = Manager();
    return manager && manager->GetMatchInterface().IsHostingOrJoining();
}

void LeaveMatch(int reason, const char* tag)
{
    // Only the low eight bits of the reason are passed on: 257 arrives as 1. A null tag becomes
    // empty text.
    if (auto* manager = Manager())
        manager->GetMatchInterface().Disconnect(static_cast<uint8_t>(reason), tag ? tag : "");
}

void DispatchEvents()
{
    if (auto* manager = Manager()) manager->DispatchEvents();
}

bool WaitForSessionEvents(uint32_t maxMilliseconds)
{
    auto* manager = Manager();
    return manager != nullptr && manager->WaitForSessionEvents(maxMilliseconds);
}

void SetOwnVersion(const OwnVersion& version)
{
    auto* manager = Manager();
    // The record is dropped, not kept for later, so it must be set again once a manager exists.
    if (!manager) return;
    Corvex::AppVersionInfo info;
    info.modName = version.modName;
    info.modDllFile = version.modDllFile;
    info.modVersion = version.modVersion;
    info.exeCrc = version.appBinaryCrc;
    info.dataCrc = version.dataCrc;
    info.modDllCrc = version.modDllCrc;
    info.devMode = version.devMode;
    manager->GetAdvertisementInterface().SetOwnVersion(info);
}

} // namespace AppOnline
