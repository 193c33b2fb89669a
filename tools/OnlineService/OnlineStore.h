#pragma once
// OnlineService::OnlineStore: what the service keeps across restarts
// (accounts and their profiles now; statistics, items, relationships,
// clans and offline messages as the later calls come), behind one
// interface, so that a larger deployment can move it to a database server
// while the service's code stays as it is. SqliteStore is the embedded
// store of one service process.
//
// Names are compared without regard to ASCII case: "Alice" and "alice" are
// one account, and a profile alias belongs to one account at most.
//
// Every operation reports failure as false with a reason for the log; a
// failed write leaves nothing half-made. Not thread-safe: the service calls
// its store from its one network thread (and before that thread starts).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/OnlineService/PasswordHash.h"

namespace OnlineService {

struct AccountRow {
    int64_t id = -1;
    std::string name; // UTF-8, as the account was made
    PasswordRecord password;
};

struct ProfileRow {
    int64_t id = -1;
    int64_t accountId = -1;
    std::string alias; // UTF-8
    int64_t version = 1;
};

class OnlineStore {
public:
    virtual ~OnlineStore() = default;

    // The account of that name; false when none (`reason` empty) or on a
    // failure (`reason` says which).
    virtual bool FindAccount(const std::string& name, AccountRow& account, std::string& reason) = 0;
    // A new account with one profile whose alias is the account's name;
    // false when the name or the alias is taken or the write failed.
    virtual bool AddAccount(const std::string& name, const PasswordRecord& password, AccountRow& account,
                            std::string& reason) = 0;
    // Another profile of an existing account; false when the alias is taken.
    virtual bool AddProfile(int64_t accountId, const std::string& alias, ProfileRow& profile, std::string& reason) = 0;
    // The account's profiles, oldest first.
    virtual bool ListProfiles(int64_t accountId, std::vector<ProfileRow>& profiles, std::string& reason) = 0;
    // The profile of that alias, whoever owns it; false when none.
    virtual bool FindProfile(const std::string& alias, ProfileRow& profile, std::string& reason) = 0;
};

} // namespace OnlineService
