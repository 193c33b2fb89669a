/*
 * Answers the calls that advertise, find, change and leave matches, out of m_matches, which is
 * ordered by match ID. Handle picks a method by the path; the method reads the form, refuses what
 * is malformed or another session's, and otherwise answers with a JSON record that starts with a
 * result number. Update builds a whole new entry and stores it once it has passed the checks,
 * while the smaller calls go through OwnedMatch and change the entry in place. A match first seen
 * as started is also handed to the handler's match records, once. The end of a session takes its
 * matches away.
 */
#include "tools/OnlineService/AdvertisementCalls.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/JsonStream.h"
#include "tools/OnlineService/AdvertisementCallsInternal.h"
#include "tools/OnlineService/CallHandlerInternal.h"
#include "tools/OnlineService/KeyLists.h"

namespace OnlineService {

namespace advertisementcalls {

// The bounds of what one session may advertise and the service keeps.
constexpr size_t kMaxPerSession = 4;
// Also bounds the walks over all matches that CountOwnedBy, FindObservable and OnSessionEnded
// make.
constexpr size_t kMaxAdvertisements = 4096;
// A find reply lists at most this many matches (the lowest IDs first).
constexpr size_t kMaxListed = 1000;
// A list by match type, which every player in the lobby asks for every few
// seconds, at most this many: more than a lobby shows, and a busy service
// would spend its time writing the lists. Each list starts after the last
// match the one before it listed, so every match is listed in turn.
constexpr size_t kMaxListedByType = 100;
// The keys of a search: a party's players, or match IDs and names.
constexpr size_t kMaxPlayers = 16;
constexpr size_t kMaxKeys = 100;
// The texts of an advertisement, in bytes of UTF-8.
constexpr size_t kMaxNameBytes = 256;
// A hosted game's options and win conditions as its host advertises them.
constexpr size_t kMaxOptionsBytes = 4096;
constexpr size_t kMaxVersionTextBytes = 256;
constexpr size_t kMaxSlotTextBytes = 4096;
constexpr int32_t kMaxMatchPlayers = 16;

// The state of a started match.
constexpr int32_t kStarted = 1;

// The results the calls answer (the client reads -1 to 4, and -1 to 1 for
// stopObserving).
constexpr int32_t kDone = 0;
constexpr int32_t kUnknownMatch = 1; // updateState, updatePlatformLobbyID, stopObserving, leave
// The same number as kUnknownMatch. Update makes an entry for an unknown ID instead of answering
// that it is unknown, so 1 has one meaning there.
constexpr int32_t kNoRoom = 1;       // update: the session's or the service's bound reached
constexpr int32_t kIdRecorded = 2;   // update: the ID is a match recorded before
constexpr int32_t kStoreFailed = -1;

// Copies by length, so the body does not depend on a terminator.
std::string JsonText(const Corvex::JsonStream::WriteStream& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

// Sends an ordinary reply with a body. Results such as kNoRoom or kUnknownMatch go out this way
// too; malformed calls and those on another session's match go through m_handler.Refuse instead.
void Answer(const Responder& respond, std::string body)
{
    WebReply reply;
    reply.body = std::move(body);
    respond(std::move(reply));
}

// A record with the result as its one element, the same element that the search replies put before
// their lists.
std::string ResultReply(int32_t result)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] { return stream.WriteInt32(result); });
    return JsonText(stream);
}

// The outcome of the conversion is not reported, so texts should have passed IsCleanText first,
// which tries the same conversion.
Corvex::WideString WideOf(const std::string& utf8)
{
    Corvex::WideString wide;
    Corvex::NarrowString(utf8.data(), static_cast<uint32_t>(utf8.size())).ToWide(wide);
    return wide;
}

// Accepts text of at most maxBytes bytes (not characters) without control characters, tabs and
// line ends included. Well-formed UTF-8 is shown by a round trip: the text is converted to wide
// characters and back and must come out byte for byte the same. Empty text passes the length and
// control checks.
bool IsCleanText(const std::string& text, size_t maxBytes)
{
    if (text.size() > maxBytes) return false;
    for (const char c : text) {
        // Plain char may be signed: the byte 0xC3 would then be negative, count as below 0x20, and
        // every non-ASCII name would be refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    Corvex::WideString wide;
    Corvex::NarrowString back;
    if (!Corvex::NarrowString(text.data(), static_cast<uint32_t>(text.size())).ToWide(wide) || !wide.ToUtf8(back))
        return false;
    return std::string_view(back.Data(), back.Length()) == text;
}

// Takes exactly "0" or "1"; "true", "01" and an empty text are refused, and `value` is then left
// as it was.
bool ReadFlag(const std::string* text, bool& value)
{
    if (text == nullptr || (*text != "0" && *text != "1")) return false;
    value = *text == "1";
    return true;
}

// A match ID: a positive signed 64-bit decimal (the client's IDs are
// signed on its side).
bool ReadMatchId(const std::string* text, uint64_t& id)
{
    int64_t value = 0;
    if (!ReadDecimal(text, value) || value <= 0) return false;
    // The value is positive here, so the cast keeps it, and the ID can go back into the signed
    // fields of a reply unchanged.
    id = static_cast<uint64_t>(value);
    return true;
}

// Reads the fields that must be equal for two clients to see each other's matches. The searches
// spell the names in mixed case and the advertisement in lower case, hence lowerCase. All seven
// are required. On failure `version` may be partly filled, so a caller must drop it.
bool ReadVersion(const FormParameters& form, bool lowerCase, AdvertisedVersion& version)
{
    const auto field = [&](const char* mixed, const char* lower) { return form.Find(lowerCase ? lower : mixed); };
    const std::string* modName = field("modName", "modname");
    const std::string* modVersion = field("modVersion", "modversion");
    const std::string* modDllFile = field("modDLLFile", "moddllfile");
    if (modName == nullptr || modVersion == nullptr || modDllFile == nullptr) return false;
    // All three texts are checked before any is copied, with the null check above done first since
    // they are dereferenced here.
    for (const std::string* text : {modName, modVersion, modDllFile}) {
        if (!IsCleanText(*text, kMaxVersionTextBytes)) return false;
    }
    version.modName = *modName;
    version.modVersion = *modVersion;
    version.modDllFile = *modDllFile;
    return ReadDecimal(field("modDLLChecksum", "moddllchecksum"), version.modDllChecksum) &&
           ReadDecimal(field("dataChecksum", "datachecksum"), version.dataChecksum) &&
           ReadDecimal(field("appBinaryChecksum", "appbinarychecksum"), version.appBinaryChecksum) &&
           ReadFlag(field("cheatsEnabled", "cheatsenabled"), version.cheatsEnabled);
}

// The record a reply carries. The elements the client does not use carry:
// the third ID the automatch poll, the text the mod's name, the count the
// members, the first flag whether cheats are on, the value the match type
// and the second flag whether the match is arbitrated. Each member is
// [match ID, profile ID, 0, its personal stat group (the profile's ID), 0, 0].
Corvex::WWAdvertisement RecordOf(const AdvertisedMatch& match)
{
    Corvex::WWAdvertisement record;
    // IDs that came through ReadMatchId are at most 2^63 - 1, so they fit the signed field.
    record.advertisementId = static_cast<int64_t>(match.id);
    record.platformLobbyId = match.platformLobbyId;
    record.thirdId = match.automatchPollId;
    record.hostProfileId = match.hostProfile;
    record.text = WideOf(match.version.modName);
    record.state = match.state;
    record.name = WideOf(match.name);
    record.listed = match.visible;
    record.mapName = WideOf(match.mapName);
    record.options = WideOf(match.options);
    // Tells players that a password is asked for; the salted password kept in the match is not put
    // in the record.
    record.passworded = match.passworded;
    record.maxPlayers = match.maxPlayers;
    // Taken from the same list as the loop below, so the count and the members written agree.
    record.count = static_cast<int32_t>(match.members.size());
    record.slotText = WideOf(match.slotInfo);
    record.flag1 = match.version.cheatsEnabled;
    record.value = match.matchType;
    record.flag2 = match.arbitrated;
    for (const int64_t profile : match.members) {
        Corvex::WWMatchMember member;
        member.firstId = static_cast<int64_t>(match.id);
        member.profileId = profile;
        member.memberValue = 0;
        member.statGroupId = profile;
        member.value1 = 0;
        member.value2 = 0;
        record.members.PushBack(member);
    }
    return record;
}

// Reads everything an update carries except the match ID, which the caller reads. Numbers and
// flags are written into `match` while they are checked, texts after all of them passed, so a
// false return can leave `match` half filled. The clear password goes out on its own and is not
// put into `match`.
bool ReadAdvertisementFields(const FormParameters& form, AdvertisedMatch& match, std::string& password)
{
    int64_t owner = -1, host = -1;
    const std::string* name = form.Find("description");
    const std::string* mapName = form.Find("mapname");
    const std::string* options = form.Find("options");
    const std::string* clear = form.Find("password");
    const std::string* slotInfo = form.Find("slotinfo");
    // The order matters: each text is tested for null before it is dereferenced, maxPlayers is
    // read before its range of 1 to 16 is checked, and owner and host are compared last, when both
    // have been read.
    const bool valid =
        ReadDecimal(form.Find("state"), match.state) && ReadDecimal(form.Find("ownerid"), owner) &&
        ReadDecimal(form.Find("hostid"), host) && ReadFlag(form.Find("visible"), match.visible) &&
        ReadFlag(form.Find("passworded"), match.passworded) && ReadDecimal(form.Find("maxplayers"), match.maxPlayers) &&
        match.maxPlayers >= 1 && match.maxPlayers <= kMaxMatchPlayers &&
        ReadDecimal(form.Find("automatchPoll_id"), match.automatchPollId) &&
        ReadDecimal(form.Find("matchtype"), match.matchType) && ReadFlag(form.Find("arbitrated"), match.arbitrated) &&
        ReadVersion(form, true, match.version) && name != nullptr && IsCleanText(*name, kMaxNameBytes) &&
        mapName != nullptr && IsCleanText(*mapName, kMaxNameBytes) && options != nullptr &&
        IsCleanText(*options, kMaxOptionsBytes) && clear != nullptr && IsCleanText(*clear, kMaxPasswordBytes) &&
        slotInfo != nullptr && IsCleanText(*slotInfo, kMaxSlotTextBytes) && owner == host;
    if (!valid) return false;
    match.hostProfile = owner;
    match.name = *name;
    match.mapName = *mapName;
    match.options = *options;
    match.slotInfo = *slotInfo;
    password = *clear;
    return true;
}

} // namespace advertisementcalls

namespace ac = advertisementcalls;

AdvertisementCalls::AdvertisementCalls(CallHandler& handler) : m_handler(handler) {}

// Compares the whole path, case included. Handle treats a path it does not know as a leave, so a
// path added here needs its own branch there, or calling it could remove the caller's match.
bool AdvertisementCalls::IsAdvertisementCall(std::string_view path)
{
    static const std::string_view kPaths[] = {"/game/advertisement/findAdvertisements",
                                              "/game/advertisement/findObservableAdvertisements",
                                              "/game/advertisement/update",
                                              "/game/advertisement/updateState",
                                              "/game/advertisement/updatePlatformLobbyID",
                                              "/game/advertisement/stopObserving",
                                              "/game/advertisement/leave",
                                              "/game/advertisement/host",
                                              "/game/advertisement/join",
                                              "/game/advertisement/startObserving"};
    return std::find(std::begin(kPaths), std::end(kPaths), path) != std::end(kPaths);
}

void AdvertisementCalls::Handle(const std::string& path, const StatsCaller& caller, const FormParameters& form,
                                const Responder& respond)
{
    // The start of the log lines and refusals for this call, so they can be traced to a session.
    const std::string who = path + " (session " + std::to_string(caller.serial) + ")";
    // Needs a path that starts with the prefix: "/game/advertisement/host" gives "host". A path
    // shorter than the prefix would make substr throw, so paths are to pass IsAdvertisementCall
    // first.
    const std::string call = path.substr(std::string_view(kAdvertisementPrefix).size());
    if (call == "findAdvertisements") {
        Find(caller, form, who, respond);
    } else if (call == "findObservableAdvertisements") {
        FindObservable(caller, form, who, respond);
    } else if (call == "update") {
        Update(caller, form, who, respond);
    } else if (call == "updateState") {
        UpdateState(caller, form, who, respond);
    } else if (call == "updatePlatformLobbyID") {
        UpdatePlatformLobbyId(caller, form, who, respond);
    } else if (call == "stopObserving") {
        // Gets the serial alone, since stopping needs neither ownership nor a selected profile.
        StopObserving(caller.serial, form, who, respond);
    } else if (call == "host") {
        Host(caller, form, who, respond);
    } else if (call == "join") {
        Join(caller, form, who, respond);
    } else if (call == "startObserving") {
        StartObserving(caller, form, who, respond);
    } else {
        Leave(caller, form, who, respond);
    }
}

// Takes away what an ended session leaves behind: first the matches it owns, whoever else is in
// them, then its places in the matches of others.
void AdvertisementCalls::OnSessionEnded(uint64_t serial)
{
    for (auto it = m_matches.begin(); it != m_matches.end();) {
        if (it->second.ownerSerial == serial) {
            m_handler.Log("advertisement " + std::to_string(it->first) + " removed: its session ended");
            // erase returns the next entry; stepping on from the erased one would be undefined.
            // The log line comes before, as it still reads the entry's ID.
            it = m_matches.erase(it);
        } else {
            ++it;
        }
    }
    // By now the matches left all belong to other sessions.
    DropMemberships(serial);
}

// Counted afresh on each call, so there is no counter to keep in step with the places that add and
// remove matches.
size_t AdvertisementCalls::CountOwnedBy(uint64_t serial) const
{
    return static_cast<size_t>(std::count_if(m_matches.begin(), m_matches.end(), [serial](const auto& entry) {
        return entry.second.ownerSerial == serial;
    }));
}

// Two searches in one call, told apart by matchType_id: -1 looks up the IDs in match_ids, 0 or
// more lists open matches of that type. Both return only matches whose version equals the
// caller's. The lists of profiles, groups and races describe the same party and must be of equal
// length; that length is the party's size when room is checked below.
void AdvertisementCalls::Find(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                              const Responder& respond)
{
    (void)caller;
    int32_t key = 0;
    AdvertisedVersion version;
    std::vector<int64_t> profiles, groups, races, matchIds;
    std::string reason;
    const std::string* profileText = form.Find("profile_ids");
    const std::string* groupText = form.Find("statGroup_ids");
    const std::string* raceText = form.Find("race_ids");
    if (!ac::ReadDecimal(form.Find("matchType_id"), key) || key < -1 || !ac::ReadVersion(form, false, version) ||
        profileText == nullptr || groupText == nullptr || raceText == nullptr ||
        !ParseIdList(*profileText, ac::kMaxPlayers, profiles, reason) ||
        !ParseIdList(*groupText, ac::kMaxPlayers, groups, reason) ||
        !ParseIdList(*raceText, ac::kMaxPlayers, races, reason) || groups.size() != profiles.size() ||
        races.size() != profiles.size()) {
        m_handler.Refuse(respond, FailureCode::BadRequest,
                         who + ": no valid matchType_id, players or version fields" +
                             (reason.empty() ? std::string() : " (" + reason + ")"));
        return;
    }
    // May be left out. A search by ID without it is valid and finds nothing, while match_ids
    // together with a match type is refused.
    const std::string* idText = form.Find("match_ids");
    if (idText != nullptr && (key != -1 || !ParseIdList(*idText, ac::kMaxKeys, matchIds, reason))) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": match_ids only by ID, as a list of IDs");
        return;
    }
    NetworkArray<Corvex::WWAdvertisement> found;
    if (key == -1) {
        // By ID: invitations lead here, so hidden and started matches are
        // found too. Each ID looked up (ascending, as the list goes), not
        // every match of a busy service scanned for a few.
        const std::set<int64_t> wanted(matchIds.begin(), matchIds.end());
        // The set has dropped repeats, so "7, 3, 7" answers match 3 and then match 7, once each.
        for (const int64_t id : wanted) {
            if (found.Count() >= ac::kMaxListed) break;
            // IDs are kept unsigned; cast without this check, -1 would be looked up as 2^64 - 1.
            if (id < 0) continue;
            const auto match = m_matches.find(static_cast<uint64_t>(id));
            if (match != m_matches.end() && match->second.version == version) {
                found.PushBack(ac::RecordOf(match->second));
            }
        }
    } else {
        // By match type: the open, visible matches with room for the whole
        // party, from where the last list by type ended, in ID order.
        std::vector<const AdvertisedMatch*> listed;
        // Starts at the first ID above the last one listed, which need not exist any more. With
        // IDs 10, 50 and 70 and a last listed ID of 50, the walk goes 70, 10, 50.
        auto at = m_matches.upper_bound(m_listedByTypeThrough);
        // Counting the matches looked at ends the walk after one full round, wherever it began.
        // With no matches the body does not run, so the wrap to begin() below always finds an
        // entry to read.
        for (size_t looked = 0; looked < m_matches.size() && listed.size() < ac::kMaxListedByType; ++looked, ++at) {
            if (at == m_matches.end()) at = m_matches.begin();
            const AdvertisedMatch& match = at->second;
            // Worked out signed and held at 0 or more: an update may lower maxPlayers below the
            // members present, and 4 - 5 as a size_t would be an enormous room. With 8 places and
            // 6 members there is room for 2, so a party of 3 does not see the match.
            const size_t room = static_cast<size_t>(std::max<int64_t>(
                0, static_cast<int64_t>(match.maxPlayers) - static_cast<int64_t>(match.members.size())));
            if (!(match.version == version) || match.matchType != key || !match.visible ||
                match.state == ac::kStarted || room < profiles.size())
                continue;
            listed.push_back(&match);
        }
        // Moves on only when the list is full; a shorter one has looked at every match, so nothing
        // was left over. This must come before the sort, since back() is the last match of the
        // walk and not the highest ID. The position is shared by all callers and match types.
        if (listed.size() == ac::kMaxListedByType) m_listedByTypeThrough = listed.back()->id;
        // A walk that wrapped holds the higher IDs first, such as 70, 10, 50, and is put back in
        // ID order here. The pointers stay good because m_matches is not changed in between.
        std::sort(listed.begin(), listed.end(),
                  [](const AdvertisedMatch* a, const AdvertisedMatch* b) { return a->id < b->id; });
        for (const AdvertisedMatch* match : listed) found.PushBack(ac::RecordOf(*match));
    }
    // No ratings: the client hands them on unread.
    const NetworkArray<Corvex::PlayerRatingInfo> ratings;
    Corvex::JsonStream::WriteStream stream;
    // The client reads by position: the result, then the matches, then the ratings, which are
    // written as an empty list and not left out.
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(ac::kDone) && Corvex::WriteWWAdvertisementArray(stream, found) &&
               Corvex::WritePlayerRatingInfoArray(stream, ratings);
    });
    // No line: players list matches every few seconds, and a line a call
    // would cost a busy service more than the answer.
    ac::Answer(respond, ac::JsonText(stream));
}

// Lists started, visible matches of the caller's version, narrowed by at most one filter: profile
// IDs, aliases or a match type. Aliases are turned into profile IDs first, so both player filters
// end in the same test of the members. Without a filter all such matches count, up to kMaxListed.
void AdvertisementCalls::FindObservable(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                                        const Responder& respond)
{
    (void)caller;
    const std::string* profileText = form.Find("profile_ids");
    const std::string* aliasText = form.Find("avatarAliases");
    const std::string* typeText = form.Find("matchType_id");
    AdvertisedVersion version;
    std::vector<int64_t> profiles;
    std::vector<std::string> aliases;
    int32_t matchType = -1;
    std::string reason;
    // Each comparison adds 1 for a filter that was sent, even an empty one, so two filters give 2
    // and the call is refused.
    const int given = (profileText != nullptr) + (aliasText != nullptr) + (typeText != nullptr);
    bool valid = given <= 1 && ac::ReadVersion(form, false, version);
    if (valid && profileText != nullptr) valid = ParseIdList(*profileText, ac::kMaxKeys, profiles, reason);
    if (valid && aliasText != nullptr) valid = ParseNameList(*aliasText, ac::kMaxKeys, aliases, reason);
    // Unlike in Find, -1 has no meaning here and is refused; a search over all types leaves the
    // parameter out.
    if (valid && typeText != nullptr) valid = ac::ReadDecimal(typeText, matchType) && matchType >= 0;
    if (!valid) {
        m_handler.Refuse(respond, FailureCode::BadRequest,
                         who + ": one filter at most, and valid version fields" +
                             (reason.empty() ? std::string() : " (" + reason + ")"));
        return;
    }
    // Aliases name profiles; those that name none are left out.
    for (const std::string& alias : aliases) {
        ProfileRow row;
        if (IsValidClientName(alias) && m_handler.m_store.FindProfile(alias, row, reason)) profiles.push_back(row.id);
    }
    const std::set<int64_t> wanted(profiles.begin(), profiles.end());
    // Goes by whether a filter was sent, not by whether it named anyone. Aliases that lead to no
    // profile thus give an empty list; a test for an empty `wanted` would list every match
    // instead.
    const bool byPlayers = profileText != nullptr || aliasText != nullptr;
    NetworkArray<Corvex::WWAdvertisement> found;
    for (const auto& [id, match] : m_matches) {
        if (found.Count() >= ac::kMaxListed) break;
        // A match can be watched once it has started.
        if (!(match.version == version) || match.state != ac::kStarted || !match.visible) continue;
        if (typeText != nullptr && match.matchType != matchType) continue;
        // One wanted player among the members is enough.
        if (byPlayers && std::none_of(match.members.begin(), match.members.end(),
                                      [&](int64_t member) { return wanted.count(member) != 0; })) {
            continue;
        }
        found.PushBack(ac::RecordOf(match));
    }
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(
        true, [&] { return stream.WriteInt32(ac::kDone) && Corvex::WriteWWAdvertisementArray(stream, found); });
    m_handler.Log(who + ": " + std::to_string(found.Count()) + " observable advertisements");
    ac::Answer(respond, ac::JsonText(stream));
}

// Finds the match named by `parameter` and makes sure the calling session owns it. On a null
// return the call has already been answered or refused, so the caller must return without
// responding again. The pointer leads into m_matches and is good until that entry is erased.
AdvertisedMatch* AdvertisementCalls::OwnedMatch(const StatsCaller& caller, const FormParameters& form,
                                                const char* parameter, const std::string& who, int32_t unknownResult,
                                                const Responder& respond)
{
    uint64_t id = 0;
    if (!ac::ReadMatchId(form.Find(parameter), id)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid " + parameter);
        return nullptr;
    }
    const auto found = m_matches.find(id);
    // An ordinary result and not a refusal: a match can go at any time with its session or its
    // host's leave, and a late call for it is no malformed one.
    if (found == m_matches.end()) {
        m_handler.Log(who + ": no advertisement " + std::to_string(id));
        ac::Answer(respond, ac::ResultReply(unknownResult));
        return nullptr;
    }
    // Ownership goes by session, not by profile, so the same player in a new session does not own
    // the match of the old one.
    if (found->second.ownerSerial != caller.serial) {
        m_handler.Refuse(respond, FailureCode::NotCallers,
                         who + ": advertisement " + std::to_string(id) + " is another session's");
        return nullptr;
    }
    return &found->second;
}

// Makes an advertisement or replaces one the caller owns. The new entry is put together in `next`,
// and m_matches is touched after the last check, so a call that fails midway leaves the old
// advertisement whole.
void AdvertisementCalls::Update(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                                const Responder& respond)
{
    AdvertisedMatch next;
    std::string password;
    if (!ac::ReadMatchId(form.Find("advertisementid"), next.id) || !ac::ReadAdvertisementFields(form, next, password)) {
        m_handler.Refuse(respond, FailureCode::BadRequest,
                         who + ": a parameter of the advertisement is missing or "
                               "malformed");
        return;
    }
    // The host is the caller's own selected profile, and stays the same.
    const int64_t owner = next.hostProfile;
    // A negative selectedProfile means that none is selected; it is tested on its own so that a
    // negative hostid in the form cannot match it.
    if (caller.selectedProfile < 0 || owner != caller.selectedProfile) {
        m_handler.Refuse(respond, FailureCode::NotCallers, who + ": the host is not the session's selected profile");
        return;
    }
    const auto found = m_matches.find(next.id);
    // Both the session and the host must be the same as before. A session that has since selected
    // another profile therefore cannot take its earlier match over under the new one.
    if (found != m_matches.end() &&
        (found->second.ownerSerial != caller.serial || found->second.hostProfile != owner)) {
        m_handler.Refuse(respond, FailureCode::NotCallers,
                         who + ": advertisement " + std::to_string(next.id) + " is another session's");
        return;
    }
    next.ownerSerial = caller.serial;
    // The password is kept salted only, for the join's check.
    if (!password.empty() && !HashPassword(password, ac::kMatchPasswordIterations, next.password)) {
        m_handler.Log(who + ": could not keep the match's password");
        ac::Answer(respond, ac::ResultReply(ac::kStoreFailed));
        return;
    }
    if (found == m_matches.end()) {
        // Until the host call comes, an update of an unknown ID makes the
        // advertisement: never over the bounds, nor with the ID of a match
        // the statistics know (its players' reports would mix).
        if (CountOwnedBy(caller.serial) >= ac::kMaxPerSession || m_matches.size() >= ac::kMaxAdvertisements) {
            // Reached for new IDs alone: a session's fifth match ends here, while updates of
            // existing matches still pass on a full service.
            m_handler.Log(who + ": no room for another advertisement");
            ac::Answer(respond, ac::ResultReply(ac::kNoRoom));
            return;
        }
        MatchRow known;
        std::string reason;
        // There are three outcomes: true means the ID is taken, false with an empty reason that it
        // is free, and false with a reason that the lookup failed.
        if (m_handler.m_store.FindMatch(next.id, known, reason)) {
            m_handler.Log(who + ": advertisement " + std::to_string(next.id) + " is a recorded match's ID");
            ac::Answer(respond, ac::ResultReply(ac::kIdRecorded));
            return;
        }
        // A failed lookup must not pass for a free ID, or the new match could share the ID of a
        // recorded one.
        if (!reason.empty()) {
            m_handler.Log(who + ": could not look up match " + std::to_string(next.id) + ": " + reason);
            ac::Answer(respond, ac::ResultReply(ac::kStoreFailed));
            return;
        }
        // A new match starts with its host as the one member, so with maxPlayers 8 it has room for
        // 7 more.
        next.members = {owner};
        m_handler.Log(who + ": advertisement " + std::to_string(next.id) + " made by profile " + std::to_string(owner));
    } else {
        // What the update does not carry stays.
        next.members = found->second.members;
        // The password is not among the things carried over: the one in this update counts, and an
        // empty one leaves the match without the earlier password.
        next.joined = found->second.joined;
        next.observers = found->second.observers;
        next.platformLobbyId = found->second.platformLobbyId;
        // Without this, the next update of a started match would have it recorded a second time.
        next.recorded = found->second.recorded;
        m_handler.Log(who + ": advertisement " + std::to_string(next.id) + " updated");
    }
    // Makes the entry or finds the old one, which is then replaced as a whole. `next` is moved
    // from here, so what follows works on `stored`.
    AdvertisedMatch& stored = m_matches[next.id];
    stored = std::move(next);
    // An update can carry the started state itself, without an updateState call. It takes the
    // stored entry, as the recorded flag has to be kept there.
    RecordIfStarted(stored);
    ac::Answer(respond, ac::ResultReply(ac::kDone));
}

void AdvertisementCalls::UpdateState(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                                     const Responder& respond)
{
    bool started = false;
    // Checked before OwnedMatch, which may answer the call itself; the other way round, an unknown
    // match with a bad state could be responded to twice.
    if (!ac::ReadFlag(form.Find("state"), started)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid state");
        return;
    }
    AdvertisedMatch* match = OwnedMatch(caller, form, "advertisementid", who, ac::kUnknownMatch, respond);
    if (match == nullptr) return;
    // A started match may go back to 0 and be found by type again. Its recorded flag stays, so a
    // second start is not recorded anew.
    match->state = started ? ac::kStarted : 0;
    m_handler.Log(who + ": advertisement " + std::to_string(match->id) + (started ? " started" : " not started"));
    // The client gets kDone even if the recording fails; the failure goes to the log.
    RecordIfStarted(*match);
    ac::Answer(respond, ac::ResultReply(ac::kDone));
}

void AdvertisementCalls::UpdatePlatformLobbyId(const StatsCaller& caller, const FormParameters& form,
                                               const std::string& who, const Responder& respond)
{
    uint32_t lobby = 0;
    const std::string* lobbyText = form.Find("platformlobbyID");
    // Read into 32 bits without sign, and before the match is looked up, so that a malformed call
    // gets one refusal and changes nothing.
    if (!ac::ReadDecimal(lobbyText, lobby)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid platformlobbyID");
        return;
    }
    // This call names the match "matchID", where the others use "advertisementid".
    AdvertisedMatch* match = OwnedMatch(caller, form, "matchID", who, ac::kUnknownMatch, respond);
    if (match == nullptr) return;
    // Kept across later updates, which do not carry it, and sent with the match in search replies.
    match->platformLobbyId = lobby;
    m_handler.Log(who + ": advertisement " + std::to_string(match->id) + " has a platform lobby");
    ac::Answer(respond, ac::ResultReply(ac::kDone));
}

void AdvertisementCalls::StopObserving(uint64_t serial, const FormParameters& form, const std::string& who,
                                       const Responder& respond)
{
    // Done for a match that is advertised, whether or not the caller was
    // among its observers (the client stops as it leaves a match view).
    uint64_t id = 0;
    if (!ac::ReadMatchId(form.Find("advertisementid"), id)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": no valid advertisementid");
        return;
    }
    const auto found = m_matches.find(id);
    const bool known = found != m_matches.end();
    // Erasing a serial that is not there does nothing, so a repeated stop is answered with kDone
    // as well.
    if (known) found->second.observers.erase(serial);
    m_handler.Log(who + ": advertisement " + std::to_string(id) + (known ? " no longer observed" : " unknown"));
    ac::Answer(respond, ac::ResultReply(known ? ac::kDone : ac::kUnknownMatch));
}

// Has two meanings, by who calls: a session that joined gives up its places, the owner takes the
// match down for everyone. A session that is neither falls through to OwnedMatch and is refused;
// an unknown ID gets kUnknownMatch.
void AdvertisementCalls::Leave(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                               const Responder& respond)
{
    // A member that joined leaves the match, which stays; the host's leave
    // takes the advertisement away.
    uint64_t joinedId = 0;
    // A malformed ID is not refused here, since OwnedMatch below reads the same parameter again
    // and does so.
    if (ac::ReadMatchId(form.Find("advertisementid"), joinedId)) {
        const auto found = m_matches.find(joinedId);
        // Ownership is tested first, so a host goes on to the removal below and is not merely
        // taken off the members.
        if (found != m_matches.end() && found->second.ownerSerial != caller.serial &&
            ac::RemoveJoinedMembers(found->second, caller.serial)) {
            m_handler.Log(who + ": left advertisement " + std::to_string(joinedId));
            ac::Answer(respond, ac::ResultReply(ac::kDone));
            return;
        }
    }
    AdvertisedMatch* match = OwnedMatch(caller, form, "advertisementid", who, ac::kUnknownMatch, respond);
    if (match == nullptr) return;
    // Copied because `match` points into the entry that is erased next, and the log line still
    // needs the ID.
    const uint64_t id = match->id;
    m_matches.erase(id);
    m_handler.Log(who + ": advertisement " + std::to_string(id) + " removed: its host left");
    ac::Answer(respond, ac::ResultReply(ac::kDone));
}

// Hands a match to the handler's records the first time it is seen as started, with the members it
// has at that moment. Update and UpdateState both call it after storing the state; for a match not
// started or already recorded it does nothing.
void AdvertisementCalls::RecordIfStarted(AdvertisedMatch& match)
{
    if (match.state != ac::kStarted || match.recorded) return;
    // Set before the attempt, so a failed recording is logged once and not tried again at each
    // later update.
    match.recorded = true;
    const auto& clock = m_handler.Settings().stats.clock;
    // A clock in the settings takes the place of the system's time when one is set.
    const int64_t now = clock ? clock() : static_cast<int64_t>(std::time(nullptr));
    std::string reason;
    if (m_handler.RecordMatch(match.id, match.members, now, reason)) return;
    m_handler.Log("advertisement " + std::to_string(match.id) + " could not be recorded as a match: " + reason);
}

} // namespace OnlineService
