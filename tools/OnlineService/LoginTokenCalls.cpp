/*
 * Issues, checks and revokes the tokens that can stand in for a password. A token leaves here as
 * text in the issuing reply, while the store is given only its SHA-256 hash, so each later check
 * or removal hashes the presented text again. Presented tokens are tested for their form before
 * the store is asked. Store failures are logged or count as a refusal, and the reply carries just
 * a result number.
 */
#include "tools/OnlineService/LoginTokenCalls.h"

#include <ctime>
#include <vector>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/SignedDownload.h"
#include "tools/OnlineService/OnlineStore.h"
#include "tools/OnlineService/PasswordHash.h"

namespace OnlineService {

namespace {

constexpr const char* kLoginTokenIssuePath = "/game/login/issueToken";
constexpr const char* kLoginTokenRevokePath = "/game/login/revokeToken";
constexpr size_t kLoginTokenBytes = 32;

std::string LoginTokenText(const Corvex::JsonStream::WriteStream& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

// A null token gives the one-element record [result]; otherwise the record is [result, token].
std::string LoginTokenReply(int32_t result, const std::string* token)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(result) &&
               (token == nullptr || stream.WriteString(token->data(), static_cast<uint32_t>(token->size())));
    });
    return LoginTokenText(stream);
}

// Only well-formed tokens are looked up: 64 lowercase hex digits.
bool LoginTokenIsWellFormed(const std::string& token)
{
    // The hash is taken over the hex text and not over the 32 bytes, so the same digits in upper
    // case would hash to something else. Such a spelling is refused here without a look-up.
    if (token.size() != kLoginTokenBytes * 2) return false;
    for (char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

} // namespace

bool LoginTokenCalls::IsLoginTokenCall(std::string_view path)
{
    return path == kLoginTokenIssuePath || path == kLoginTokenRevokePath;
}

bool LoginTokenCalls::Accepts(OnlineStore& store, int64_t accountId, const std::string& token)
{
    if (!LoginTokenIsWellFormed(token)) return false;
    int64_t owner = -1;
    std::string reason;
    // A failed look-up counts as not accepted, and its reason is dropped. `owner` starts at -1,
    // and the last test keeps an account ID of -1 from matching it.
    return store.FindLoginToken(Corvex::Sha256Hex(token), owner, reason) && owner == accountId && owner >= 0;
}

// Gives the caller no result, so a logout goes on whatever happens to the token. A missing or
// malformed one is passed over silently, and a store failure is only logged.
void LoginTokenCalls::ForgetOnLogout(int64_t accountId, const FormParameters& form)
{
    const std::string* token = form.Find("forgetToken");
    if (token == nullptr || !LoginTokenIsWellFormed(*token)) return;
    bool removed = false;
    std::string reason;
    if (!m_handler.m_store.RemoveLoginToken(accountId, Corvex::Sha256Hex(*token), removed, reason)) {
        m_handler.Log("logout: the token could not be removed: " + reason);
    } else if (removed) {
        m_handler.Log("logout: a log-on token revoked");
    }
}

void LoginTokenCalls::Handle(const std::string& path, int64_t accountId, uint64_t sessionSerial,
                             const FormParameters& form, const Responder& respond)
{
    const std::string who = path + " (session " + std::to_string(sessionSerial) + ")";
    WebReply reply;
    std::string reason;
    if (path == kLoginTokenIssuePath) {
        std::vector<uint8_t> bytes;
        // An empty token marks that no random bytes were had; the test below then skips the store,
        // and the log line picks its wording by it.
        const std::string token = RandomBytes(kLoginTokenBytes, bytes) ? HexText(bytes) : std::string();
        const std::time_t now = std::time(nullptr);
        if (token.empty() ||
            !m_handler.m_store.AddLoginToken(accountId, Corvex::Sha256Hex(token), static_cast<int64_t>(now), reason)) {
            m_handler.Log(who + ": no token made: " + (token.empty() ? "no random bytes" : reason));
            reply.body = LoginTokenReply(1, nullptr);
        } else {
            m_handler.Log(who + ": a log-on token issued");
            // The one time the token's text is sent. Since the store was given its hash, the text
            // cannot be read back later, and a client that loses it needs a new token.
            reply.body = LoginTokenReply(0, &token);
        }
        respond(std::move(reply));
        return;
    }
    // Revoking: only a token of the caller's own account goes.
    const std::string* token = form.Find("token");
    bool removed = false;
    // This branch is entered only when the store fails. A missing or malformed token skips the
    // store and leaves `removed` false, so these cases and a store failure all answer 1.
    if (token != nullptr && LoginTokenIsWellFormed(*token) &&
        !m_handler.m_store.RemoveLoginToken(accountId, Corvex::Sha256Hex(*token), removed, reason)) {
        m_handler.Log(who + ": the token could not be removed: " + reason);
    }
    if (removed) m_handler.Log(who + ": a log-on token revoked");
    reply.body = LoginTokenReply(removed ? 0 : 1, nullptr);
    respond(std::move(reply));
}

} // namespace OnlineService
