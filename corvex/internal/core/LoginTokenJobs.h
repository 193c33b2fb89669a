#pragma once
// The log-on token calls behind the account forms' "Remember me": one
// request job each on the manager's call driver, needing a signed-in
// account, that hands its reply to a callback instead of an event.
//
//   "/game/login/issueToken"               -> [result, token]
//   "/game/login/revokeToken" token=<token> -> [result]
//
// A token is a secret of the player's: the issue reply is marked secret
// (logs show its length only), and the revoke request is emptied once its
// call ends. A token longer than kMaxLoginTokenLength or holding anything
// but letters and digits is not taken (the reply reads as result -1).
//
// Main thread only (the manager's call driver).
#include <cstdint>
#include <functional>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

inline constexpr const char* kIssueLoginTokenPath = "/game/login/issueToken";
inline constexpr const char* kRevokeLoginTokenPath = "/game/login/revokeToken";
inline constexpr uint32_t kMaxLoginTokenLength = 128;

// The reply of either call; `token` only for the issue call. result 0 is
// success; resultCode carries the call layer's failure (-3 timed out...).
struct LoginTokenReply : ResultInfo {
    int32_t result = -1;
    NarrowString token;
};

using LoginTokenDone = std::function<void(const LoginTokenReply& reply)>;

// Readers of the two replies (also the fuzz harness's).
bool ReadIssueLoginTokenReply(JsonStream::ReadStream& stream, LoginTokenReply& reply);
bool ReadRevokeLoginTokenReply(JsonStream::ReadStream& stream, LoginTokenReply& reply);

class WorldwideLoginTokenAsync final : public AsyncJob, public WorldwideAsyncJob {
public:
    using AsyncJob::operator new;
    using AsyncJob::operator delete;

    // An empty `token` issues one; otherwise that token is revoked.
    WorldwideLoginTokenAsync(const NarrowString& token, LoginTokenDone done);
    bool Run() override;

private:
    bool m_issue;
    bool m_started = false;
    LoginTokenDone m_done;
};

// Start the calls on the current manager's call driver; false (and no
// callback) when there is no manager or the token to revoke is empty.
bool StartIssueLoginToken(LoginTokenDone done);
bool StartRevokeLoginToken(const NarrowString& token, LoginTokenDone done);

} // namespace Corvex
