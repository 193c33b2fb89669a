#pragma once
// The internet lobby's side of the patch download form: LIE_PatchDownload
// fetches the offered file through the online client (a bounded download
// job, corvex/internal/core/PatchFetchJob.h) and answers with
// LOE_Download_Progress as bytes arrive and one LOE_Download_Complete.
//
// The local path must be a file of safe characters (letters, digits, '.',
// '_' and '-', not first '.', no "..") directly in the patch folder (the
// real path of "patch:<name>"); any other path, an address that is not a
// web address with a path, or no online client ends at once in a failed
// completion. A download under way makes a second one fail; the cancel
// event stops the reports (the fetch runs out on its own). The file is
// never run.
//
// The handler also answers the lobby library's patch check from the online
// service ("/game/patch/check" with the game's version): one service for
// all handlers, registered as the library's patch service while any of them
// lives unless another service was registered before. Without an online client no check starts (the
// lobby answers "no patch" at once). Main thread only.
#include <memory>
#include <string>

#include "Engine/GameSpy/GSPatcher.h"
#include "Src/Lobby/LobbyGameSpy.h"

class OnlinePatchCheckService final : public GSPatcher::Service {
public:
    OnlinePatchCheckService();
    ~OnlinePatchCheckService() override;
    bool StartCheck(int32_t productId, const std::u16string& version, int32_t distributionId) override;
    void CancelCheck() override;

private:
    // Shared with the check's callback; replaced when a check is dropped.
    std::shared_ptr<bool> m_live;
};

class GameSpyPatchFetchHandler final : public LobbyGameSpy::GameSpyHandler {
public:
    explicit GameSpyPatchFetchHandler(Lobby& lobby);
    ~GameSpyPatchFetchHandler() override;
    void HandleInputEvent(const LobbyInputEvent& event) override;
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }

    bool IsFetching() const { return m_fetchJob != -1; }
    // True when `path` is "patch:<safe name>" turned into its real path.
    static bool IsPatchFolderFile(const std::string& path);

private:
    void Start(const std::u16string& address, const std::u16string& localPath);

    // Shared with the running fetch's callbacks; emptied when the handler
    // goes or the download is cancelled.
    std::shared_ptr<GameSpyPatchFetchHandler*> m_self;
    int32_t m_fetchJob = -1; // the download under way
};
