/*
 * Turns the lobby's patch download events into at most one running fetch job, and the job's
 * reports into output events. HandleInputEvent passes a download to Start, which checks the path
 * before any job begins. The same code answers the lobby library's patch checks through one
 * service object that the handlers share and count. Callbacks of both kinds hold only a weak
 * reference to a small shared flag or pointer, so a report that comes after a cancel or after its
 * owner has gone posts nothing.
 */
#include "Src/Lobby/GameSpyPatchFetch.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Src/Lobby/LobbyEvents.h"
#include "corvex/internal/core/PatchFetchJob.h"

namespace {

// Counted in UTF-16 units before conversion, not in bytes: a single unit can take three bytes, so
// an accepted text can grow to 12288 bytes.
constexpr size_t kPatchFetchMaxText = 4096;

// UTF-16 to UTF-8; empty for an unpaired surrogate or an overlong text.
std::string PatchFetchUtf8(const char16_t* text)
{
    std::string out;
    if (text == nullptr) return out;
    const std::u16string wide(text);
    if (wide.size() > kPatchFetchMaxText) return {};
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return {};
            // Joins a surrogate pair and moves i on to its second half, so the loop does not meet
            // that half alone and reject the text. 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600, written by the last branch below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return {};
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace

namespace {

// One patch check service for every internet lobby: a lobby is replaced by
// the next one made while it still lives (TellanApp::CreateLobby), and a
// service of the lobby's own would go with the old one, leaving the new one
// without a check. It stays registered while any handler lives.
OnlinePatchCheckService& PatchFetchSharedCheck()
{
    static OnlinePatchCheckService service;
    return service;
}

// Handlers alive now. When a new lobby's handler is made before the old one goes, the count runs
// 1, 2, 1 and the registration survives the change.
int g_patchFetchHandlers = 0;

} // namespace

GameSpyPatchFetchHandler::GameSpyPatchFetchHandler(Lobby& lobby)
    : GameSpyHandler(lobby), m_self(std::make_shared<GameSpyPatchFetchHandler*>(this))
{
    ++g_patchFetchHandlers;
    if (GSPatcher::GetService() == nullptr) GSPatcher::RegisterService(&PatchFetchSharedCheck());
}

GameSpyPatchFetchHandler::~GameSpyPatchFetchHandler()
{
    *m_self = nullptr;
    // The count drops whichever service is registered, but only the shared one is taken out; a
    // service registered by other code stays in place.
    if (--g_patchFetchHandlers == 0 && GSPatcher::GetService() == &PatchFetchSharedCheck()) {
        GSPatcher::RegisterService(nullptr);
    }
}

OnlinePatchCheckService::OnlinePatchCheckService() : m_live(std::make_shared<bool>(true)) {}

OnlinePatchCheckService::~OnlinePatchCheckService()
{
    *m_live = false;
}

bool OnlinePatchCheckService::StartCheck(int32_t productId, const std::u16string& version, int32_t distributionId)
{
    (void)productId;
    (void)distributionId;
    const std::string text = PatchFetchUtf8(version.c_str());
    if (text.size() > Corvex::kMaxPatchVersionLength) return false;
    std::weak_ptr<bool> live = m_live;
    return Corvex::StartPatchCheck(
        Corvex::NarrowString(text.c_str()),
        [live](bool available, const Corvex::NarrowString& offered, const Corvex::NarrowString& location) {
            // The lock fails once the flag has been replaced or the service has gone; the value
            // test covers a flag that something else still holds.
            const auto alive = live.lock();
            if (!alive || !*alive) return;
            // Both are ASCII or UTF-8 of the service's bounded texts; the
            // forms check the offer themselves.
            std::u16string wideVersion;
            std::u16string wideLocation;
            // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended:
            // 0xE9 becomes 0x00E9, not 0xFFE9, where char is signed.
            for (uint32_t i = 0; i < offered.Length(); ++i)
                wideVersion.push_back(static_cast<unsigned char>(offered.c_str()[i]));
            for (uint32_t i = 0; i < location.Length(); ++i)
                wideLocation.push_back(static_cast<unsigned char>(location.c_str()[i]));
            GSPatcher::Answer(available, wideVersion, wideLocation);
        });
}

// Switches off callbacks that hold the current flag, then installs a new one for the next
// StartCheck. Without the new flag, the answer to a later check would be dropped too.
void OnlinePatchCheckService::CancelCheck()
{
    *m_live = false;
    m_live = std::make_shared<bool>(true);
}

// Takes the part after the last '/', checks it as a file name, builds the real path of "patch:"
// plus that name and asks for an exact match. A correct name in another folder or in a subfolder
// therefore fails, as its text differs from the converted path.
bool GameSpyPatchFetchHandler::IsPatchFolderFile(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!Corvex::IsSafePatchFileName(name)) return false;
    std::string expected = "patch:" + name;
    return FilePath::ConvertFromAlias(expected, FilePath::Mode_Write) && expected == path;
}

void GameSpyPatchFetchHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    if (event.GetCode() == LIE_PatchDownloadCancel) {
        if (m_fetchJob != -1) {
            *m_self = nullptr;
            // The old pointer is emptied before the job is cancelled, so a callback made during
            // the cancel posts nothing. The new one is needed because the next Start captures
            // m_self. No completion is posted for a cancelled download.
            m_self = std::make_shared<GameSpyPatchFetchHandler*>(this);
            // The download ends here: a cancelled update never lands in
            // the patch folder.
            Corvex::CancelPatchFetch(m_fetchJob);
            m_fetchJob = -1;
        }
        return;
    }
    if (event.GetCode() != LIE_PatchDownload) return;
    const auto& download = static_cast<const LobbyInputEvent_PatchDownload&>(event);
    Start(download.address != nullptr ? download.address : u"",
          download.localPath != nullptr ? download.localPath : u"");
}

void GameSpyPatchFetchHandler::Start(const std::u16string& address, const std::u16string& localPath)
{
    if (m_fetchJob != -1) {
        dbTracef("Lobby - patch download refused: one is under way");
        PostOutputEvent(LobbyOutputEvent_Download_Complete(false));
        return;
    }
    std::string url = PatchFetchUtf8(address.c_str());
    // What follows "#" is the offer's checks, never sent to a web server.
    const size_t fragment = url.find('#');
    // Cuts from the '#' itself: "a.zip#x" becomes "a.zip".
    if (fragment != std::string::npos) url.resize(fragment);
    const std::string path = PatchFetchUtf8(localPath.c_str());
    if (!IsPatchFolderFile(path)) {
        dbTracef("Lobby - patch download refused: the file is not one of the patch folder");
        PostOutputEvent(LobbyOutputEvent_Download_Complete(false));
        return;
    }
    std::weak_ptr<GameSpyPatchFetchHandler*> self = m_self;
    m_fetchJob = Corvex::StartPatchFetch(
        url, path, Corvex::kMaxPatchBytes,
        [self](int32_t received, int32_t total) {
            const auto alive = self.lock();
            if (alive && *alive != nullptr)
                (*alive)->PostOutputEvent(LobbyOutputEvent_Download_Progress(received, total));
        },
        [self](bool success) {
            const auto alive = self.lock();
            if (!alive || *alive == nullptr) return;
            (*alive)->m_fetchJob = -1;
            (*alive)->PostOutputEvent(LobbyOutputEvent_Download_Complete(success));
        });
    // No job was made, so the failure is posted from here to close the request.
    if (m_fetchJob == -1) {
        dbTracef("Lobby - patch download refused: no online client or no web address");
        PostOutputEvent(LobbyOutputEvent_Download_Complete(false));
    }
}
