#pragma once
// The patch forms. When the patch check after an online log-on reports an
// update, the patch list form ("GamespyPatchList", entry 37 of the front
// end's table) shows its address; OK opens the download form
// ("GameSpyPatchDownLoad", entry 38), which asks the lobby to fetch the
// file into the patch folder (LIE_PatchDownload) and shows the lobby's
// progress reports. Cancel on the list, and OK on the download form, go
// back to the main menu (a running download is not withdrawn).
//
// Only an update that passes CheckPatchOffer (PatchOffer.h) is listed or
// fetched: its signature checks with the configured key and its name is
// one of safe characters, so it is saved inside the patch folder under
// that name. A finished download whose digest differs is deleted and
// refused. The game never starts the file: the form tells the player where
// it was saved, to install it after leaving the game.
//
// Both forms listen to the application's lobby while their screens are
// active. They bind their widgets when the front end makes them; the
// destructors unbind the screens' handlers and unload them. Main thread
// only.
#include <cstdint>
#include <string>

#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/PatchOffer.h"
#include "Src/Lobby/Lobby.h"

class GameSpyPatchListForm final : public Lobby::LobbyListener, public FrontEndForm {
public:
    static constexpr const char* kScreenName = "GamespyPatchList";

    GameSpyPatchListForm();
    ~GameSpyPatchListForm() override;

    void OnLobbyEvent(const LobbyOutputEvent& event) override;
    // The patch check's location text: listed (and OK usable) only when the
    // offer passes its checks. False when it was refused.
    bool SetPatchUrl(const std::u16string& location);
    const std::u16string& GetPatchUrl() const { return m_location; }

    void OnActivate(bool active);

private:
    void OnOk();
    void OnCancel();

    UI::TextListBox m_list;
    UI::Button m_ok;
    UI::Button m_cancel;
    std::u16string m_location; // empty when refused
    Lobby* m_listeningTo = nullptr;
};

class GameSpyPatchDownloadForm final : public Lobby::LobbyListener, public FrontEndForm {
public:
    static constexpr const char* kScreenName = "GameSpyPatchDownLoad";

    GameSpyPatchDownloadForm();
    ~GameSpyPatchDownloadForm() override;

    void OnLobbyEvent(const LobbyOutputEvent& event) override;
    // Checks the offer again and asks the lobby to fetch it into the patch
    // folder; a refused offer shows why and sends nothing.
    void StartDownload(const std::u16string& location);

    // The real path the file is saved at (empty before a download starts).
    const std::string& GetLocalPath() const { return m_localPath; }
    int32_t GetReceived() const { return m_received; }
    int32_t GetTotal() const { return m_total; }

    void OnActivate(bool active);

private:
    void OnProgress(int32_t received, int32_t total);
    void OnComplete(bool success);
    void OnOk();

    UI::Button m_ok;
    UI::TextLabel m_percent;
    PatchOffer m_offer;
    std::u16string m_address;
    std::string m_localPath;
    int32_t m_total = -1;
    int32_t m_received = 0;
    Lobby* m_listeningTo = nullptr;
};
