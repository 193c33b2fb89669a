#pragma once
// OnlineService::LoginTokenCalls: the log-on tokens behind the game's
// "Remember me". A signed-in caller asks for a token; later logins may give
// it in place of the password ("/game/login/login" with the token as
// "password"); logging out with forget revokes it. A token is 32 random
// bytes as 64 hex digits, bound to the caller's account and kept only as
// its SHA-256 hash; no token is ever logged.
//
//   /game/login/issueToken  -> [result, token]   (result 0; 1 store failure)
//   /game/login/revokeToken token -> [result]    (0 revoked, 1 no such token
//         of the caller's account)
//   /game/login/logout with "forgetToken": that token is revoked as well.
//
// Thread: the handler's.
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/OnlineService/CallHandler.h"

namespace OnlineService {

class LoginTokenCalls {
public:
    explicit LoginTokenCalls(CallHandler& handler) : m_handler(handler) {}

    static bool IsLoginTokenCall(std::string_view path);
    // The caller is the session's account.
    void Handle(const std::string& path, int64_t accountId, uint64_t sessionSerial, const FormParameters& form,
                const Responder& respond);
    // Logout with forget: revokes the form's "forgetToken" of the account.
    void ForgetOnLogout(int64_t accountId, const FormParameters& form);
    // True when `token` is one the store holds for the account.
    static bool Accepts(OnlineStore& store, int64_t accountId, const std::string& token);

private:
    CallHandler& m_handler;
};

} // namespace OnlineService
