#pragma once
// OnlineService::PatchCalls: the update the operator offers the game after
// its log-on. The offer is a small text file (--patch-offer-file), read
// once at start: its first line that is neither blank nor a "#" comment
// holds the version text and, after a tab, the location the game is given:
// the file's web address followed by "#sha256=<digest>&sig=<signature>",
// as the publisher made it with the key only the publisher holds. The
// service only relays it: the game checks digest and signature against the
// public key it was configured with, and the service holds no key at all.
//
//   /game/patch/check version=<the game's version text>
//       -> [0, 1, version, location]  an offer for another version
//       -> [0, 0, "", ""]             none (no offer, or that version)
//
// Bounded: a file of at most 16 KiB; a version of at most 64 bytes of
// clean UTF-8; a location of at most 2,048 printable ASCII characters
// without spaces, starting with "https://" or "http://", or with
// "/patches/<name>" for a file this service serves itself (a name as
// below, the location at most 1,984 characters): the check's answer
// then names it under the service's own address ("http://127.0.0.1:<port>"
// as it listens; nothing is offered while it listens on no one address).
// A file outside the bounds is refused whole, naming the line (never its
// text).
//
// The update files themselves, when the operator gives a folder
// (--patch-folder), are served without a session:
//
//   GET /patches/<name>  -> 200 with the file's bytes, or 404
//
// The name is one of letters, digits, '.', '_' and '-' (not first '.' or
// '-', no "..", at most 255 characters), a regular file directly in the
// folder (a link is not followed) of at most 64 MiB; no query. Each peer's
// downloads share the news calls' rate.
//
// Thread: the handler's.
#include <cstddef>
#include <string>
#include <string_view>

#include "tools/OnlineService/CallHandler.h"

namespace OnlineService {

inline constexpr size_t kMaxPatchOfferFileBytes = 16 * 1024;
inline constexpr size_t kMaxPatchVersionBytes = 64;
inline constexpr size_t kMaxPatchLocationBytes = 2048;
inline constexpr const char* kPatchFilePrefix = "/patches/";
inline constexpr size_t kMaxServedPatchBytes = 64 * 1024 * 1024;
// What a "/patches/" location leaves of the bound for the address put in
// front of it ("https://[<IPv6 address>]:<port>").
inline constexpr size_t kMaxServiceOriginBytes = 64;

// True for a name the patch folder may serve (see above).
bool IsServablePatchName(std::string_view name);

struct PatchOfferEntry {
    std::string version;
    std::string location; // empty: nothing is offered
};

bool ParsePatchOfferFile(std::string_view text, PatchOfferEntry& out, std::string& reason);

class PatchCalls {
public:
    explicit PatchCalls(CallHandler& handler) : m_handler(handler) {}

    static bool IsPatchCall(std::string_view path);
    void Handle(uint64_t sessionSerial, const FormParameters& form, const Responder& respond);

    // A request for a file of the patch folder (its path starts with the
    // prefix, whatever its method).
    static bool IsPatchFileRequest(std::string_view target);
    void ServeFile(const WebRequest& request, const std::string& call, TimePoint now, const Responder& respond);

private:
    CallHandler& m_handler;
};

} // namespace OnlineService
