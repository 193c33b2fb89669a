#pragma once
// OnlineService::OnlineStore: what the service keeps across restarts
// (accounts and their profiles, telemetry reports; statistics, items, relationships,
// clans and offline messages as the later calls come), behind one
// interface, so that a larger deployment can move it to a database server
// while the service's code stays as it is. SqliteStore is the embedded
// store of one service process.
//
// Names are compared without regard to ASCII case: "Alice" and "alice" are
// one account, and a profile alias belongs to one account at most.
//
// A platform account is bound to one platform user (its 64-bit ID) and has
// no password: it is made at that user's first platform login, named
// "/steam/<decimal ID>" like its one profile, and only a verified platform
// ticket signs in to it.
//
// Every operation reports failure as false with a reason for the log; a
// failed write leaves nothing half-made. Not thread-safe: the service calls
// its store from its one network thread (and before that thread starts).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/OnlineService/ItemRows.h"
#include "tools/OnlineService/PasswordHash.h"
#include "tools/OnlineService/StatsRows.h"

namespace OnlineService {

struct AccountRow {
    int64_t id = -1;
    std::string name;        // UTF-8, as the account was made
    PasswordRecord password; // empty for a platform account
    bool platform = false;   // bound to a platform user (no password login)
    uint64_t platformId = 0;
    std::string metadata; // the account's metadata (Base64 text)
};

// A single-player match the service keeps under its key: the profile that
// made the key, whether it was reported complete, its type, map and lines.
struct SinglePlayerMatchRow {
    std::string key;
    int64_t owner = -1;
    bool complete = false;
    int32_t matchType = -1;
    std::string map;
    std::vector<ReportLine> lines;
};

struct RelationshipRow {
    int64_t otherId = -1;
    int32_t type = 0;
};

struct OfflineMessageRow {
    int64_t id = -1;
    int64_t recipientId = -1;
    int64_t senderId = -1;
    std::string subject; // UTF-8
    std::string body;    // UTF-8
    int64_t time = 0;    // Unix seconds
};

// A clan: its ID, name (UTF-8, unique without regard to ASCII
// case), description and category.
struct ClanRow {
    int64_t id = -1;
    std::string name;
    std::string description;
    int32_t category = -1;
};

// One member of a clan: the profile and its rank (0 the leader).
struct ClanMemberRow {
    int64_t profileId = -1;
    int32_t rank = 0;
};

// A pending offer of membership: the clan, the invited and the inviting profile.
struct ClanOfferRow {
    int64_t clanId = -1;
    int64_t recipientId = -1;
    int64_t senderId = -1;
};

struct ProfileRow {
    int64_t id = -1;
    int64_t accountId = -1;
    std::string alias;       // UTF-8
    int64_t version = 1;     // goes up by one with each change clients see
    std::string metadata;    // the profile's (avatar) metadata, a short text
    std::string displayName; // UTF-8; the platform user's persona name, else empty
};

// What an account's owner tells of themself: the e-mail address (and
// whether it was confirmed), the full name, the country (a platform's
// two-letter code, or empty) and whether they accept offers.
struct AccountDetailsRow {
    std::string email;
    bool emailValidated = false;
    std::string realName;
    std::string country;
    bool spamAllowed = false;
};

// One telemetry report as a client sent it: the game's table name, the
// table's version, the client's sequence number and time offset (ms since
// its start), and the encoded pairs (Base64 text, kept as it came).
struct TelemetryReport {
    std::string table;
    int32_t version = 0;
    int32_t sequence = 0;
    int32_t timeOffset = 0;
    std::string data;
};

// A store whose commits reach the disk in groups: each commit is made at
// once (others see it), but is durable only once a flush that began after it
// has ended. The server holds every answer until the commits made before it
// are durable, and flushes on a thread of its own, so one flush serves all
// the calls that came while the one before it ran.
class CommitFlusher {
public:
    virtual ~CommitFlusher() = default;
    // How many commits have been made so far (the store's thread).
    virtual uint64_t CommitsMade() const = 0;
    // Makes every commit made before the call durable (any thread, one at
    // a time); false, with `reason`, when the disk refused: those commits
    // may be lost.
    virtual bool FlushCommits(std::string& reason) = 0;
    // After a failed flush (the store's thread): the store refuses writes
    // from then on, since what it holds may no longer match the disk.
    virtual void RefuseWritesAfterFailedFlush() = 0;
};

class OnlineStore {
public:
    virtual ~OnlineStore() = default;

    // The store's group commit, or null when each commit is durable as it
    // is made (the default).
    virtual CommitFlusher* GroupCommit() { return nullptr; }

    // The account of that name; false when none (`reason` empty) or on a
    // failure (`reason` says which).
    virtual bool FindAccount(const std::string& name, AccountRow& account, std::string& reason) = 0;
    // A new account with one profile whose alias is the account's name;
    // false when the name or the alias is taken, the name begins with "/"
    // (kept for platform accounts) or the write failed.
    virtual bool AddAccount(const std::string& name, const PasswordRecord& password, AccountRow& account,
                            std::string& reason) = 0;
    // Another profile of an existing account; false when the alias is taken.
    virtual bool AddProfile(int64_t accountId, const std::string& alias, ProfileRow& profile, std::string& reason) = 0;
    // The account's profiles, oldest first.
    virtual bool ListProfiles(int64_t accountId, std::vector<ProfileRow>& profiles, std::string& reason) = 0;
    // The profile of that alias, whoever owns it; false when none.
    virtual bool FindProfile(const std::string& alias, ProfileRow& profile, std::string& reason) = 0;
    // The profile of that ID, whoever owns it; false when none.
    virtual bool FindProfileById(int64_t profileId, ProfileRow& profile, std::string& reason) = 0;

    // The account bound to the platform user, made (with its one profile,
    // both named "/steam/<decimal ID>") when there is none yet. The
    // profile's display name becomes `displayName`, its version going up
    // when that changes. False on a failure (nothing half-made).
    virtual bool FindOrAddPlatformAccount(uint64_t platformId, const std::string& displayName, AccountRow& account,
                                          ProfileRow& profile, std::string& reason) = 0;
    // How many accounts there are (platform accounts among them).
    virtual bool CountAccounts(int64_t& count, std::string& reason) = 0;
    // Keeps the reports, for the account that sent them, in one write; then
    // the oldest reports of all go until at most `keepAtMost` are left.
    virtual bool AddTelemetry(int64_t accountId, const std::vector<TelemetryReport>& reports, int64_t keepAtMost,
                              std::string& reason) = 0;
    // How many telemetry reports are kept.
    virtual bool CountTelemetry(int64_t& count, std::string& reason) = 0;
    // Replaces the account's metadata; false when no such account.
    virtual bool SetAccountMetadata(int64_t accountId, const std::string& metadata, std::string& reason) = 0;
    // Replaces the profile's metadata and raises its version by one;
    // `profile` is then the profile as it now stands. False when none.
    virtual bool SetProfileMetadata(int64_t profileId, const std::string& metadata, ProfileRow& profile,
                                    std::string& reason) = 0;

    // Account management. Names are checked by the caller; a name taken
    // shows as a failed write, so callers look names up first.
    //
    // A new password account with its details and one profile named as the
    // account, in one write.
    virtual bool AddAccountWithDetails(const std::string& name, const PasswordRecord& password,
                                       const AccountDetailsRow& details, AccountRow& account, ProfileRow& profile,
                                       std::string& reason) = 0;
    // Gives a platform account a name and a password (it stays bound to its
    // platform user and keeps its profiles), and the details but the e-mail
    // address (which it keeps).
    virtual bool NamePlatformAccount(int64_t accountId, const std::string& name, const PasswordRecord& password,
                                     const AccountDetailsRow& details, std::string& reason) = 0;
    // Binds the platform user of `fromAccountId` to `toAccountId` in one
    // write: the profiles of the one move to the other (keeping their IDs),
    // and the one is left without a binding or a profile.
    virtual bool MovePlatformBinding(int64_t fromAccountId, int64_t toAccountId, std::string& reason) = 0;
    virtual bool GetAccountDetails(int64_t accountId, AccountDetailsRow& details, std::string& reason) = 0;
    // A new e-mail address, not yet confirmed.
    virtual bool SetAccountEmail(int64_t accountId, const std::string& email, std::string& reason) = 0;
    virtual bool SetAccountPassword(int64_t accountId, const PasswordRecord& password, std::string& reason) = 0;
    virtual bool DeleteProfile(int64_t profileId, std::string& reason) = 0;
    // A new alias, the version up by one; `profile` is then the profile as
    // it now stands.
    virtual bool RenameProfile(int64_t profileId, const std::string& alias, ProfileRow& profile,
                               std::string& reason) = 0;

    // Statistics. A match is added once (false when its ID is known); a
    // profile reports a match once (AddMatchReport false with `reason` empty
    // when it has); CountMatch marks the match counted and writes the
    // players' new rows in one write, and is false (reason empty) when the
    // match was counted already.
    virtual bool AddMatch(const MatchRow& match, std::string& reason) = 0;
    virtual bool FindMatch(uint64_t matchId, MatchRow& match, std::string& reason) = 0;
    virtual bool AddMatchReport(const MatchReportRow& report, std::string& reason) = 0;
    virtual bool ListMatchReports(uint64_t matchId, std::vector<MatchReportRow>& reports, std::string& reason) = 0;
    // The matches with a report that are not counted yet.
    virtual bool ListUncountedMatches(std::vector<MatchRow>& matches, std::string& reason) = 0;
    virtual bool CountMatch(uint64_t matchId, const std::vector<StatsRow>& rows, std::string& reason) = 0;
    // The profile's rows, by match type; a match type it never played has none.
    virtual bool FindStats(int64_t profileId, std::vector<StatsRow>& rows, std::string& reason) = 0;
    // The best `limit` rows of a match type (rating highest first, then
    // profile ID lowest first), and the place (from 1) of one row in it.
    virtual bool ListLeaderboard(int32_t matchType, size_t limit, std::vector<StatsRow>& rows, std::string& reason) = 0;
    virtual bool RankOf(const StatsRow& row, int64_t& rank, std::string& reason) = 0;
    // Grants an achievement at `time` unless granted before; `grantTime` is
    // then the first grant's time.
    virtual bool GrantAchievement(int64_t profileId, int32_t achievementId, int64_t time, int64_t& grantTime,
                                  std::string& reason) = 0;
    virtual bool ListGrants(int64_t profileId, std::vector<GrantRow>& grants, std::string& reason) = 0;

    // Items. The profile's items (by ID) and its locations (by location
    // ID); both empty for a profile that was never given an item.
    virtual bool ListItems(int64_t profileId, std::vector<ItemRow>& items, std::vector<ItemLocationRow>& locations,
                           std::string& reason) = 0;
    // A new item of the definition for the profile in `locationId`
    // (version 1), in one write that first gives the profile `locations`
    // when it has none; false with `reason` empty when that location of the
    // profile is full or it has no such location.
    virtual bool AddItem(int64_t profileId, int32_t definitionId, int32_t locationId,
                         const std::vector<ItemLocationRow>& locations, int64_t time, ItemRow& item,
                         std::string& reason) = 0;
    // The moves in order, in one write: each item of the profile's goes to
    // the location when that is the profile's, neither it nor the item's
    // own is locked, and it holds fewer items than its capacity (a move
    // into the item's own location changes nothing). A moved item's
    // version goes up by one; `changed` holds each moved item once, as it
    // ends. False (nothing written) when the store fails.
    virtual bool MoveItems(int64_t profileId, const std::vector<ItemMove>& moves,
                           std::vector<ItemMoveOutcome>& outcomes, std::vector<ItemRow>& changed,
                           std::string& reason) = 0;
    // Runs `edit` on the profile's items inside one write, committed when
    // it returns true and nothing failed, else rolled back (false with
    // `reason` empty when `edit` declined, the store's reason otherwise).
    virtual bool EditItems(int64_t profileId, const std::function<bool(ItemEdit&)>& edit, std::string& reason) = 0;

    // Relationships: one row per owner and other profile, its type
    // as the client numbers them (1 ignored, 3 friend, 4 request received,
    // 5 request sent); type 0 when there is none.
    virtual bool FindRelationship(int64_t ownerId, int64_t otherId, int32_t& type, std::string& reason) = 0;
    // Type 0 removes the row.
    virtual bool SetRelationship(int64_t ownerId, int64_t otherId, int32_t type, std::string& reason) = 0;
    virtual bool ListRelationships(int64_t ownerId, std::vector<RelationshipRow>& rows, std::string& reason) = 0;

    // Offline messages: each profile's mailbox of messages others left it,
    // oldest first. A message is made with its 64-bit ID and its time
    // (Unix seconds); a delete takes only a message of that recipient
    // (false with `reason` empty when it holds none of that ID).
    virtual bool AddOfflineMessage(OfflineMessageRow& message, std::string& reason) = 0;
    virtual bool ListOfflineMessages(int64_t recipientId, std::vector<OfflineMessageRow>& rows,
                                     std::string& reason) = 0;
    virtual bool DeleteOfflineMessage(int64_t recipientId, int64_t messageId, std::string& reason) = 0;
    virtual bool CountOfflineMessages(int64_t recipientId, int64_t& count, std::string& reason) = 0;
    // Clans. A profile is a member of one clan at most. Creating
    // makes the clan with its founder as the leader (rank 0); `taken` is set
    // (and false answered, `reason` empty) when the name is in use.
    virtual bool CreateClan(ClanRow& clan, int64_t founderId, bool& taken, std::string& reason) = 0;
    // `clan.id` -1 when there is no such clan.
    virtual bool FindClan(int64_t clanId, ClanRow& clan, std::string& reason) = 0;
    // The profile's clan and rank; clan -1 when it is in none.
    virtual bool FindClanOfProfile(int64_t profileId, int64_t& clanId, int32_t& rank, std::string& reason) = 0;
    // In joining order.
    virtual bool ListClanMembers(int64_t clanId, std::vector<ClanMemberRow>& members, std::string& reason) = 0;
    // Adds the profile or changes its rank.
    virtual bool SetClanMember(int64_t clanId, int64_t profileId, int32_t rank, std::string& reason) = 0;
    virtual bool RemoveClanMember(int64_t clanId, int64_t profileId, std::string& reason) = 0;
    // The clan with its members and offers.
    virtual bool DeleteClan(int64_t clanId, std::string& reason) = 0;
    // Adds or renews the offer of the clan to the recipient.
    virtual bool SetClanOffer(const ClanOfferRow& offer, std::string& reason) = 0;
    virtual bool RemoveClanOffer(int64_t clanId, int64_t recipientId, std::string& reason) = 0;
    // The offers the profile received, oldest first.
    virtual bool ListClanOffers(int64_t recipientId, std::vector<ClanOfferRow>& offers, std::string& reason) = 0;
    // Single-player matches by key; `found` false for an unknown key.
    virtual bool FindSinglePlayerMatch(const std::string& key, SinglePlayerMatchRow& row, bool& found,
                                       std::string& reason) = 0;
    // Writes the match over its key in one write. A new match (`created`)
    // is the newest: the owner keeps its `maxPerOwner` newest and the
    // service its `maxTotal` newest, the older ones go.
    virtual bool SaveSinglePlayerMatch(const SinglePlayerMatchRow& row, bool created, size_t maxPerOwner,
                                       size_t maxTotal, std::string& reason) = 0;
    // ---- log-on tokens ("Remember me"): only each token's SHA-256 hash is
    // kept, bound to its account.
    virtual bool AddLoginToken(int64_t accountId, const std::string& tokenHash, int64_t created,
                               std::string& reason) = 0;
    // The account of the hash; -1 for none.
    virtual bool FindLoginToken(const std::string& tokenHash, int64_t& accountId, std::string& reason) = 0;
    // Deletes the hash when it is the account's; `removed` tells whether it was.
    virtual bool RemoveLoginToken(int64_t accountId, const std::string& tokenHash, bool& removed,
                                  std::string& reason) = 0;
    // ---- name suggestions: of `candidates`, in their order, the first
    // `limit` that no account and no profile is named (without regard to
    // ASCII case, as names are compared everywhere); `free` gets them.
    virtual bool FindFreeNames(const std::vector<std::string>& candidates, size_t limit, std::vector<std::string>& free,
                               std::string& reason) = 0;
};

// The name of a platform user's account and profile: "/steam/<decimal ID>".
std::string PlatformName(uint64_t platformId);

} // namespace OnlineService
