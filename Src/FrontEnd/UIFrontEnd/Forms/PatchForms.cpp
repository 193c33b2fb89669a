/*
 * Takes a patch offer from its location text to a checked file on disk, in two screens. The list
 * form checks the location, shows its address and on OK hands the same text to the download form,
 * which checks it again, builds a path in the patch folder and asks the lobby to fetch the file.
 * Progress and completion return as lobby events, and the file is kept only when its digest
 * matches the offer. Each form registers with the lobby when its screen opens and leaves when it
 * closes, so the download screen is opened before StartDownload is called.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/PatchForms.h"

#include <cstdio>
#include <filesystem>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MultiplayerMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/Lobby/LobbyEvents.h"

namespace {

constexpr uint32_t kPatchTitle = 22130;
constexpr uint32_t kPatchNotInstalledText = 22132;
constexpr uint32_t kPatchSavedText = 22133;
constexpr uint32_t kPatchRefusedText = 22134;
constexpr uint32_t kPatchProgressText = 23140;
constexpr uint32_t kPatchProgressUnknownText = 23141;
constexpr int32_t kPatchButtonOk = UIMessageBox::Button_Ok;

// Shared by both forms; listeningTo is the caller's own member, updated here so that its
// destructor knows whether there is still a lobby to leave.
void PatchListen(Lobby::LobbyListener* listener, Lobby*& listeningTo, bool active)
{
    Lobby* lobby = GetMultiplayerLobby();
    if (!active) {
        // A lobby replaced meanwhile took its listeners with it.
        if (listeningTo != nullptr && listeningTo == lobby) listeningTo->RemoveListener(listener);
        listeningTo = nullptr;
        return;
    }
    // Without a lobby the form is simply not registered; the next activation tries again.
    if (lobby == nullptr) return;
    lobby->AddListener(listener);
    listeningTo = lobby;
}

std::u16string PatchNumber(int32_t value)
{
    char16_t buffer[16] = {};
    Localizer::ConvertNumber2Localized("%d", value, buffer);
    return buffer;
}

void PatchBackToMainMenu()
{
    // The open screens are closed and flushed first, so that the main menu does not come up among
    // them.
    DeactivateAllScreensAndFlush();
    ActivateScreenByName("MainMenu", 0);
}

void PatchShowMessage(const LocString& text)
{
    // Without a message box the text is dropped, and the callers carry on as if it had been shown.
    if (UIMessageBox* box = GetMessageBox()) {
        box->SetTitleLoc(kPatchTitle);
        box->SetMessage(text.text);
        box->ShowButtons(kPatchButtonOk);
    }
}

} // namespace

GameSpyPatchListForm::GameSpyPatchListForm()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    // With no screen nothing is bound, so OnActivate is not called from one and the form does not
    // register with the lobby.
    if (screen == nullptr) return;
    m_list.Bind(screen, "listBoxStats");
    m_ok.Bind(screen, "btnOK");
    m_cancel.Bind(screen, "btnCancel");
    m_ok.BindButtonClicked([this](const std::string&) { OnOk(); });
    m_cancel.BindButtonClicked([this](const std::string&) { OnCancel(); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
}

GameSpyPatchListForm::~GameSpyPatchListForm()
{
    // The form can be destroyed while its screen is still open, so it leaves the lobby here as
    // well. The comparison keeps it from calling a lobby that has been replaced.
    if (m_listeningTo != nullptr && m_listeningTo == GetMultiplayerLobby()) m_listeningTo->RemoveListener(this);
    UnbindAndUnloadScreen(kScreenName);
}

void GameSpyPatchListForm::OnLobbyEvent(const LobbyOutputEvent&) {}

void GameSpyPatchListForm::OnActivate(bool active)
{
    PatchListen(this, m_listeningTo, active);
}

bool GameSpyPatchListForm::SetPatchUrl(const std::u16string& location)
{
    m_list.DeleteAllItems();
    // Cleared before the check, so a refused offer leaves nothing of an earlier one behind: the
    // list is empty, OK is disabled and OnOk finds no location.
    m_location.clear();
    PatchOffer offer;
    const PatchOfferCheck check = CheckPatchOffer(location, offer);
    m_ok.SetEnabled(check == PatchOfferCheck::Accepted);
    if (check != PatchOfferCheck::Accepted) {
        dbTracef("FE -- patch offer refused (%d)", static_cast<int>(check));
        return false;
    }
    // Keeps the location as received and not the parsed offer, because StartDownload parses and
    // checks it again for itself.
    m_location = location;
    m_list.AddItem("", offer.address, UI::TextListBox::NULLITEMDATA, false);
    return true;
}

void GameSpyPatchListForm::OnOk()
{
    if (m_location.empty()) return;
    DeactivateScreenByName(kScreenName);
    // Activation comes before StartDownload because the screen's activation handler registers for
    // the progress events and zeroes m_received.
    ActivateScreenByName(GameSpyPatchDownloadForm::kScreenName, 0);
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    if (auto* download = frontEnd != nullptr ? frontEnd->GetFormAs<GameSpyPatchDownloadForm>() : nullptr) {
        download->StartDownload(m_location);
    }
}

void GameSpyPatchListForm::OnCancel()
{
    PatchBackToMainMenu();
}

GameSpyPatchDownloadForm::GameSpyPatchDownloadForm()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    m_ok.Bind(screen, "btnOK");
    m_percent.Bind(screen, "lblPercent");
    m_ok.BindButtonClicked([this](const std::string&) { OnOk(); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
}

GameSpyPatchDownloadForm::~GameSpyPatchDownloadForm()
{
    if (m_listeningTo != nullptr && m_listeningTo == GetMultiplayerLobby()) m_listeningTo->RemoveListener(this);
    UnbindAndUnloadScreen(kScreenName);
}

void GameSpyPatchDownloadForm::OnActivate(bool active)
{
    if (active) m_received = 0;
    PatchListen(this, m_listeningTo, active);
}

void GameSpyPatchDownloadForm::StartDownload(const std::u16string& location)
{
    // Emptied first, so that after a refusal below OnComplete finds no path and ignores a
    // completion event.
    m_localPath.clear();
    m_address.clear();
    // Also fills m_offer, which supplies the file name and address below and the digest data when
    // the download is complete.
    if (CheckPatchOffer(location, m_offer) != PatchOfferCheck::Accepted) {
        dbTracef("FE -- patch download refused: the offer does not check");
        PatchShowMessage(Localizer::GetString(kPatchRefusedText));
        return;
    }
    // The alias names the patch folder, and ConvertFromAlias rewrites the string in place:
    // "patch:a.exe" becomes a real path for writing. If that fails, the player gets the "not
    // installed" text.
    std::string path = "patch:" + m_offer.fileName;
    if (!FilePath::ConvertFromAlias(path, FilePath::Mode_Write)) {
        dbTracef("FE -- patch download refused: no patch folder");
        PatchShowMessage(Localizer::GetString(kPatchNotInstalledText));
        return;
    }
    m_address = m_offer.address;
    m_localPath = path;
    // Held in a local so that the pointer passed to the event stays valid throughout the call.
    const std::u16string widePath = Localizer::String2LocString(path).text;
    PostToMultiplayerLobby(LobbyInputEvent_PatchDownload(m_address.c_str(), widePath.c_str()));
}

void GameSpyPatchDownloadForm::OnLobbyEvent(const LobbyOutputEvent& event)
{
    switch (event.GetCode()) {
    case LOE_Download_Progress: {
        const auto& progress = static_cast<const LobbyOutputEvent_Download_Progress&>(event);
        OnProgress(progress.done, progress.total);
        return;
    }
    case LOE_Download_Complete:
        OnComplete(static_cast<const LobbyOutputEvent_Download_Complete&>(event).success);
        return;
    default: return;
    }
}

void GameSpyPatchDownloadForm::OnProgress(int32_t received, int32_t total)
{
    m_received = received;
    m_total = total;
    // A total of zero or less means the size is not known, so only the received amount is shown.
    // Otherwise both numbers go into the text as they are, for example 512 and 2048, with no
    // percentage worked out.
    if (total <= 0) {
        m_percent.SetText(Localizer::FormatText(kPatchProgressUnknownText, PatchNumber(received)));
    } else {
        m_percent.SetText(Localizer::FormatText(kPatchProgressText, PatchNumber(received), PatchNumber(total)));
    }
}

void GameSpyPatchDownloadForm::OnComplete(bool success)
{
    dbTracef("Lobby - patch download complete %d", success ? 1 : 0);
    // A failed download, or a completion when no download was accepted, ends here with only the
    // trace above.
    if (!success || m_localPath.empty()) return;
    // Checked before the player hears of the file. One that does not match is deleted, so that it
    // cannot be found in the folder and run later.
    if (!CheckPatchDigest(m_localPath, m_offer)) {
        dbTracef("FE -- the downloaded patch does not match its digest; removed");
        std::remove(m_localPath.c_str());
        PatchShowMessage(Localizer::GetString(kPatchRefusedText));
        return;
    }
    // The player finds it by its whole path: the game's working folder is
    // no place a player knows.
    std::error_code noPath;
    // The error-code form reports a failure without throwing; the path is then used as it was
    // converted.
    std::filesystem::path whole = std::filesystem::absolute(m_localPath, noPath);
    if (noPath) whole = m_localPath;
    // Tidies the text only, without looking at the disk: "C:/Game/./Patch/../Patch/a.exe" becomes
    // "C:/Game/Patch/a.exe", with the platform's own separators.
    const std::string shown = whole.lexically_normal().string();
    dbTracef("FE -- patch saved to (%s); the game does not start it", shown.c_str());
    PatchShowMessage(Localizer::FormatText(kPatchSavedText, Localizer::String2LocString(shown).text));
}

void GameSpyPatchDownloadForm::OnOk()
{
    PatchBackToMainMenu();
}
