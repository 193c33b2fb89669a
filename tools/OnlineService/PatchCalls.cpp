/*
 * Turns the operator's offer into the answer of the version check, and sends update files to the
 * peers that fetch them. ParsePatchOfferFile validates the offer's text; Handle takes version and
 * location from the settings, puts the service's address in front of a "/patches/" location and
 * answers through PatchReply. ServeFile works without a session, so it applies its own method and
 * rate checks before it touches the disk. Offer and download share IsServablePatchName, so a name
 * accepted in an offer is also one that ServeFile accepts.
 */
#include "tools/OnlineService/PatchCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/PatchFetchJob.h"
#include "tools/OnlineService/NewsContent.h"

namespace OnlineService {

namespace {

constexpr const char* kPatchCheckPath = "/game/patch/check";

bool PatchLocationIsClean(std::string_view location)
{
    if (location.empty() || location.size() > kMaxPatchLocationBytes) return false;
    if (location.rfind(kPatchFilePrefix, 0) == 0) {
        // Room for the service's address in front, and a name the folder
        // serves.
        if (location.size() > kMaxPatchLocationBytes - kMaxServiceOriginBytes) return false;
        // The name ends at the first '#': "/patches/a.bin#sha256=..." is checked as "a.bin",
        // because a client does not send the fragment when it fetches the file. Without a '#' the
        // whole rest is the name.
        const std::string_view file = location.substr(std::string_view(kPatchFilePrefix).size());
        if (!IsServablePatchName(file.substr(0, file.find('#')))) return false;
    } else if (location.rfind("https://", 0) != 0 && location.rfind("http://", 0) != 0) {
        return false;
    }
    for (char c : location) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned they fail the second. Either way only '!' to '~' pass.
        if (c <= ' ' || c >= 0x7F) return false;
    }
    return true;
}

std::string PatchReply(const PatchOfferEntry* offer)
{
    Corvex::JsonStream::WriteStream stream;
    // The references below bind to this string when there is no offer, so it has to live until the
    // record is written.
    const std::string none;
    const std::string& version = offer != nullptr ? offer->version : none;
    const std::string& location = offer != nullptr ? offer->location : none;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(0) && stream.WriteInt32(offer != nullptr ? 1 : 0) &&
               stream.WriteString(version.data(), static_cast<uint32_t>(version.size())) &&
               stream.WriteString(location.data(), static_cast<uint32_t>(location.size()));
    });
    return std::string(stream.GetData(), stream.GetSize());
}

// The whole file, when it is a regular file of at most `maxBytes` directly
// at `path` (a link is not followed).
bool PatchReadServedFile(const std::string& path, size_t maxBytes, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // The checks use the open descriptor, not the path, so they hold for the very file that is
    // read even if the name is replaced meanwhile. A negative size is ruled out before the cast to
    // unsigned.
    bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
                static_cast<uint64_t>(info.st_size) <= maxBytes;
    if (read) {
        bytes.assign(static_cast<size_t>(info.st_size), '\0');
        size_t done = 0;
        while (read && done < bytes.size()) {
            const ssize_t count = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (count < 0 && errno == EINTR) continue;
            // A count of 0 means the file ended before the size fstat gave. That fails the read,
            // so a shortened file is never sent as if it were whole.
            if (count <= 0) {
                read = false;
            } else {
                done += static_cast<size_t>(count);
            }
        }
    }
    ::close(fd);
    return read;
}

} // namespace

bool IsServablePatchName(std::string_view name)
{
    return Corvex::IsSafePatchFileName(name);
}

bool PatchCalls::IsPatchFileRequest(std::string_view target)
{
    return target.rfind(kPatchFilePrefix, 0) == 0;
}

// Call it only for a target that IsPatchFileRequest accepts: the substr below throws when the
// target is shorter than the prefix.
void PatchCalls::ServeFile(const WebRequest& request, const std::string& call, TimePoint now, const Responder& respond)
{
    const ServiceSettings& settings = m_handler.Settings();
    if (request.method != "GET") {
        m_handler.Refuse(respond, FailureCode::NotPost, call + ": only GET is answered for an update file");
        return;
    }
    // The bucket is taken before the name is looked at, so requests for names that do not exist
    // use up the peer's rate too.
    TokenBucket& bucket = m_handler.m_newsBuckets[request.peer];
    if (!bucket.Take(now, settings.newsCallsPerSecond, settings.newsCallBurst)) {
        m_handler.RefuseRepeated(respond, FailureCode::RateLimited, call + ": too many downloads", now);
        return;
    }
    const std::string_view name = std::string_view(request.target).substr(std::string_view(kPatchFilePrefix).size());
    std::string bytes;
    // A missing folder, a refused name and an unreadable file get the same answer, so the reply
    // does not tell which it was. The name is tested before it is joined to the folder.
    if (settings.patchFolder.empty() || !IsServablePatchName(name) ||
        !PatchReadServedFile((std::filesystem::path(settings.patchFolder) / std::string(name)).string(),
                             kMaxServedPatchBytes, bytes)) {
        m_handler.Refuse(respond, FailureCode::UnknownCall, call + ": no such update file");
        return;
    }
    m_handler.Log(call + ": update file of " + std::to_string(bytes.size()) + " bytes sent");
    WebReply reply;
    reply.contentType = "application/octet-stream";
    reply.body = std::move(bytes);
    respond(std::move(reply));
}

bool ParsePatchOfferFile(std::string_view text, PatchOfferEntry& out, std::string& reason)
{
    out = PatchOfferEntry();
    if (text.size() > kMaxPatchOfferFileBytes) {
        reason = "the file is over " + std::to_string(kMaxPatchOfferFileBytes) + " bytes";
        return false;
    }
    size_t start = 0;
    // The number counts blank and comment lines too, so it matches what an editor shows. When the
    // last line has no newline, start ends up one past the size, which ends the loop.
    for (size_t number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const size_t tab = line.find('\t');
        const std::string_view version = line.substr(0, tab);
        const std::string_view location = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        // A line without a tab has an empty location and is refused here. The first line that gets
        // this far decides: it is taken or fails the file, and later lines are not read.
        if (version.empty() || !IsValidContentText(version, kMaxPatchVersionBytes) || !PatchLocationIsClean(location)) {
            reason = "line " + std::to_string(number) + ": not a version and a web address";
            return false;
        }
        out.version = std::string(version);
        out.location = std::string(location);
        return true;
    }
    return true; // no offer
}

bool PatchCalls::IsPatchCall(std::string_view path)
{
    return path == kPatchCheckPath;
}

void PatchCalls::Handle(uint64_t sessionSerial, const FormParameters& form, const Responder& respond)
{
    PatchOfferEntry offer;
    offer.version = m_handler.Settings().patchVersion;
    offer.location = m_handler.Settings().patchLocation;
    if (offer.location.rfind(kPatchFilePrefix, 0) == 0) {
        // A file of this service's own folder, named by its own address.
        const std::string& origin = m_handler.Settings().serviceOrigin;
        // An empty origin leaves the location empty, which the test below treats as no offer.
        offer.location = origin.empty() ? std::string() : origin + offer.location;
    }
    const std::string* version = form.Find("version");
    // Versions are compared as text, not by order: with "1.2" on offer, "1.1" and "1.3" are both
    // offered it, and so is a game that sends no version.
    const bool offered = !offer.location.empty() && (version == nullptr || *version != offer.version);
    m_handler.Log(std::string(kPatchCheckPath) + " (session " + std::to_string(sessionSerial) +
                  "): " + (offered ? "version " + offer.version + " offered" : "no update offered"));
    WebReply reply;
    reply.body = PatchReply(offered ? &offer : nullptr);
    respond(std::move(reply));
}

} // namespace OnlineService
