#pragma once
// OnlineService::PresenceCalls: the presence context and property calls and
// the user-status look-up, under "/game/relationship/". Every call acts for
// the caller's selected profile (a call without one is refused with 403).
//
//   /game/relationship/setPresenceContext   contextID, contextvalueID -> [result]
//   /game/relationship/setPresenceProperty  presencepropertyID -> [result]
//   /game/relationship/getUserStatus        profileIDs ("[id,...]", at most
//         kMaxLookedUp) -> [0, [[profileID, online, presence type,
//         [[contextID, value]...], [propertyID...]]...]] in the order asked
//
// Results: 0 kept; 2 refused (the profile holds kMaxValues contexts or
// properties already). The values live in memory while the profile's
// session does. Anyone may learn whether a profile is online; its presence
// type, contexts and properties only the profile itself and its friends
// see (anyone else gets the type 1 while online and no values).
//
// Thread: the handler's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/StatsCalls.h"

namespace OnlineService {

class PresenceCalls {
public:
    static constexpr size_t kMaxValues = 32;
    static constexpr size_t kMaxLookedUp = 64;

    explicit PresenceCalls(CallHandler& handler) : m_handler(handler) {}

    static bool IsPresenceCall(std::string_view path);
    void Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form,
                const Responder& respond);

private:
    CallHandler& m_handler;
};

} // namespace OnlineService
