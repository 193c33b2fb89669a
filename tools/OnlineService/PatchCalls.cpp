#include "tools/OnlineService/PatchCalls.h"

#include "corvex/internal/core/JsonStream.h"
#include "tools/OnlineService/NewsContent.h"

namespace OnlineService {

namespace {

constexpr const char* kPatchCheckPath = "/game/patch/check";

bool PatchLocationIsClean(std::string_view location)
{
    if (location.empty() || location.size() > kMaxPatchLocationBytes) return false;
    if (location.rfind("https://", 0) != 0 && location.rfind("http://", 0) != 0) return false;
    for (char c : location) {
        if (c <= ' ' || c >= 0x7F) return false;
    }
    return true;
}

std::string PatchReply(const PatchOfferEntry* offer)
{
    Corvex::JsonStream::WriteStream stream;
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

} // namespace

bool ParsePatchOfferFile(std::string_view text, PatchOfferEntry& out, std::string& reason)
{
    out = PatchOfferEntry();
    if (text.size() > kMaxPatchOfferFileBytes) {
        reason = "the file is over " + std::to_string(kMaxPatchOfferFileBytes) + " bytes";
        return false;
    }
    size_t start = 0;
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
    const std::string* version = form.Find("version");
    const bool offered = !offer.location.empty() && (version == nullptr || *version != offer.version);
    m_handler.Log(std::string(kPatchCheckPath) + " (session " + std::to_string(sessionSerial) +
                  "): " + (offered ? "version " + offer.version + " offered" : "no update offered"));
    WebReply reply;
    reply.body = PatchReply(offered ? &offer : nullptr);
    respond(std::move(reply));
}

} // namespace OnlineService
