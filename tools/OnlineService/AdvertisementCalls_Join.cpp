// Hosting, joining and observing an advertised match: the service makes the
// host's advertisement, admits joiners to it and lets others watch it once
// it runs; each reply names the relay that carries the match's game.
#include <algorithm>
#include <cstring>

#include "tools/OnlineService/AdvertisementCalls.h"
#include "tools/OnlineService/AdvertisementCallsInternal.h"
#include "tools/OnlineService/CallHandlerInternal.h"

namespace OnlineService {

namespace joincalls {

using namespace advertisementcalls;

// The results the three calls answer; the client maps the join's 2, 5 to
// 12 and 15 to its own join results and takes any other refusal as one.
constexpr int32_t kDone = 0;
constexpr int32_t kNoRelay = 1;     // the service was given no relay
constexpr int32_t kNoSuchMatch = 2; // join, observe: not advertised (or gone with its host)
// Host and join: the session's 4 matches or the service's 4,096 reached;
// join: the match has no room left.
constexpr int32_t kNoRoom = 4;
// Join: the joiner's version fields differ, by the first field found (the
// client's codes): cheats 5, mod name 6, mod version 7, application
// checksum 8, DLL name 9, DLL checksum 10, data checksum 11.
constexpr int32_t kCheatsDiffer = 5;
constexpr int32_t kModNameDiffers = 6;
constexpr int32_t kModVersionDiffers = 7;
constexpr int32_t kAppChecksumDiffers = 8;
constexpr int32_t kDllNameDiffers = 9;
constexpr int32_t kDllChecksumDiffers = 10;
constexpr int32_t kDataChecksumDiffers = 11;
constexpr int32_t kWrongPassword = 12;
constexpr int32_t kStarted = 13; // join: the match runs already
constexpr int32_t kInvalidRace = 15;
constexpr int32_t kFailed = -1; // host: the password could not be kept
// Observe (the client keeps 11 to 14 for its own outcomes).
constexpr int32_t kNotStarted = 3;
constexpr int32_t kVersionDiffers = 4;
constexpr int32_t kObserveWrongPassword = 5;
constexpr int32_t kTooManyObservers = 6;

constexpr size_t kMaxPerSession = 4;
constexpr size_t kMaxAdvertisements = 4096;
constexpr size_t kMaxObservers = 16;
// The races a player may pick: -1 (chosen later, in the match) or 0 to 31.
constexpr int32_t kRaceCount = 32;
constexpr int32_t kStateStarted = 1;

// What a host or joiner says of itself: read, checked, and not kept (its
// statistics group is its profile's own, its party joins member by member).
struct PlayerFields {
    int64_t statGroup = -1;
    int32_t race = -1;
    int32_t team = -1;
    int64_t party = -1;
};

bool ReadPlayerFields(const FormParameters& form, PlayerFields& player)
{
    return ReadDecimal(form.Find("statgroup"), player.statGroup) && ReadDecimal(form.Find("race"), player.race) &&
           ReadDecimal(form.Find("team"), player.team) && ReadDecimal(form.Find("party"), player.party);
}

bool IsValidRace(int32_t race)
{
    return race >= -1 && race < kRaceCount;
}

// The first of the seven fields that differs, as the client's code; 0 when
// they are the same.
int32_t VersionMismatch(const AdvertisedVersion& match, const AdvertisedVersion& joiner)
{
    if (match.cheatsEnabled != joiner.cheatsEnabled) return kCheatsDiffer;
    if (match.modName != joiner.modName) return kModNameDiffers;
    if (match.modVersion != joiner.modVersion) return kModVersionDiffers;
    if (match.appBinaryChecksum != joiner.appBinaryChecksum) return kAppChecksumDiffers;
    if (match.modDllFile != joiner.modDllFile) return kDllNameDiffers;
    if (match.modDllChecksum != joiner.modDllChecksum) return kDllChecksumDiffers;
    if (match.dataChecksum != joiner.dataChecksum) return kDataChecksumDiffers;
    return kDone;
}

// Whether the password opens the match: always when it has none; else
// the salted check, whose comparison takes the same time for any guess.
bool PasswordOpens(const AdvertisedMatch& match, const std::string& password)
{
    return match.password.hash.empty() || VerifyPassword(match.password, password);
}

NetworkArray<Corvex::WWMatchMember> MembersOf(const AdvertisedMatch* match)
{
    return match == nullptr ? NetworkArray<Corvex::WWMatchMember>() : RecordOf(*match).members;
}

// [result, advertisement ID, text, relay host, relay port, members]
std::string HostReply(int32_t result, uint64_t id, const std::string& relayHost, uint16_t relayPort,
                      const AdvertisedMatch* match)
{
    const NetworkArray<Corvex::WWMatchMember> members = MembersOf(match);
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(result) && stream.WriteUInt64(id) && stream.WriteWString(Corvex::WideString()) &&
               stream.WriteString(relayHost.data(), static_cast<uint32_t>(relayHost.size())) &&
               stream.WriteUInt16(relayPort) &&
               stream.WriteRecordArray(members,
                                       [&](const Corvex::WWMatchMember& member) { return member.WriteJson(stream); });
    });
    return JsonText(stream);
}

// [result, text, relay host, relay port, members]
std::string JoinReply(int32_t result, const std::string& relayHost, uint16_t relayPort, const AdvertisedMatch* match)
{
    const NetworkArray<Corvex::WWMatchMember> members = MembersOf(match);
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(result) && stream.WriteWString(Corvex::WideString()) &&
               stream.WriteString(relayHost.data(), static_cast<uint32_t>(relayHost.size())) &&
               stream.WriteUInt16(relayPort) &&
               stream.WriteRecordArray(members,
                                       [&](const Corvex::WWMatchMember& member) { return member.WriteJson(stream); });
    });
    return JsonText(stream);
}

// [result, relay host, relay port, connections, match ID, items]: no
// connection records (the relay carries the match) and no items.
std::string ObserveReply(int32_t result, const std::string& relayHost, uint16_t relayPort, uint64_t id)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(result) &&
               stream.WriteString(relayHost.data(), static_cast<uint32_t>(relayHost.size())) &&
               stream.WriteUInt16(relayPort) && stream.WriteRecord(true, [] { return true; }) &&
               stream.WriteUInt64(id) && stream.WriteRecord(true, [] { return true; });
    });
    return JsonText(stream);
}

} // namespace joincalls

namespace advertisementcalls {

bool RemoveJoinedMembers(AdvertisedMatch& match, uint64_t serial)
{
    bool removed = false;
    for (auto it = match.joined.begin(); it != match.joined.end();) {
        if (it->second != serial) {
            ++it;
            continue;
        }
        const int64_t profile = it->first;
        // The host stays a member whatever it joined as.
        if (profile != match.hostProfile) {
            match.members.erase(std::remove(match.members.begin(), match.members.end(), profile), match.members.end());
        }
        it = match.joined.erase(it);
        removed = true;
    }
    return removed;
}

} // namespace advertisementcalls

namespace ac = advertisementcalls;
namespace jc = joincalls;

uint64_t AdvertisementCalls::NewMatchId()
{
    // Drawn at random, so that one match's ID tells nothing of another's.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::vector<uint8_t> bytes;
        if (!RandomBytes(sizeof(uint64_t), bytes)) return 0;
        uint64_t id = 0;
        std::memcpy(&id, bytes.data(), sizeof id);
        id &= 0x7FFF'FFFF'FFFF'FFFFull; // the client's IDs are signed on its side
        MatchRow known;
        std::string reason;
        if (id == 0 || m_matches.count(id) != 0 || m_handler.m_store.FindMatch(id, known, reason) || !reason.empty()) {
            continue;
        }
        return id;
    }
    return 0;
}

void AdvertisementCalls::DropMemberships(uint64_t serial)
{
    for (auto& [id, match] : m_matches) {
        if (ac::RemoveJoinedMembers(match, serial)) {
            m_handler.Log("advertisement " + std::to_string(id) + ": a member left, its session ended");
        }
        match.observers.erase(serial);
    }
}

void AdvertisementCalls::Host(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                              const Responder& respond)
{
    const ServiceSettings& settings = m_handler.Settings();
    AdvertisedMatch next;
    std::string password;
    int64_t askedId = 0;
    jc::PlayerFields player;
    // The ID the client sends is its own placeholder: the service picks it.
    if (!ac::ReadDecimal(form.Find("advertisementid"), askedId) || !ac::ReadAdvertisementFields(form, next, password) ||
        !jc::ReadPlayerFields(form, player)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": a parameter of the match is missing or malformed");
        return;
    }
    if (caller.selectedProfile < 0 || next.hostProfile != caller.selectedProfile) {
        m_handler.Refuse(respond, FailureCode::NotCallers, who + ": the host is not the session's selected profile");
        return;
    }
    const auto answer = [&](int32_t result, uint64_t id, const AdvertisedMatch* match) {
        ac::Answer(respond, jc::HostReply(result, id, settings.relayHost, settings.relayPort, match));
    };
    if (settings.relayHost.empty()) {
        m_handler.Log(who + ": no relay to host a match on");
        answer(jc::kNoRelay, 0, nullptr);
        return;
    }
    if (!jc::IsValidRace(player.race)) {
        m_handler.Log(who + ": the host's race is not one of the game's");
        answer(jc::kInvalidRace, 0, nullptr);
        return;
    }
    if (CountOwnedBy(caller.serial) >= jc::kMaxPerSession || m_matches.size() >= jc::kMaxAdvertisements) {
        m_handler.Log(who + ": no room for another advertisement");
        answer(jc::kNoRoom, 0, nullptr);
        return;
    }
    next.id = NewMatchId();
    if (next.id == 0 || (!password.empty() && !HashPassword(password, ac::kMatchPasswordIterations, next.password))) {
        m_handler.Log(who + ": the random generator failed");
        answer(jc::kFailed, 0, nullptr);
        return;
    }
    next.ownerSerial = caller.serial;
    next.members = {next.hostProfile};
    AdvertisedMatch& stored = m_matches[next.id];
    stored = std::move(next);
    m_handler.Log(who + ": advertisement " + std::to_string(stored.id) + " hosted by profile " +
                  std::to_string(stored.hostProfile) + (stored.password.hash.empty() ? "" : ", with a password"));
    RecordIfStarted(stored);
    answer(jc::kDone, stored.id, &stored);
}

void AdvertisementCalls::Join(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                              const Responder& respond)
{
    const ServiceSettings& settings = m_handler.Settings();
    uint64_t id = 0;
    AdvertisedVersion version;
    jc::PlayerFields player;
    const std::string* password = form.Find("password");
    if (!ac::ReadMatchId(form.Find("advertisementid"), id) || password == nullptr ||
        password->size() > ac::kMaxPasswordBytes || !jc::ReadPlayerFields(form, player) ||
        !ac::ReadVersion(form, true, version)) {
        m_handler.Refuse(respond, FailureCode::BadRequest, who + ": a parameter of the join is missing or malformed");
        return;
    }
    if (caller.selectedProfile < 0) {
        m_handler.Refuse(respond, FailureCode::NotCallers, who + ": no profile selected");
        return;
    }
    const int64_t profile = caller.selectedProfile;
    const std::string whom = who + ": profile " + std::to_string(profile) + " and advertisement " + std::to_string(id);
    const auto answer = [&](int32_t result, const AdvertisedMatch* match) {
        ac::Answer(respond, jc::JoinReply(result, settings.relayHost, settings.relayPort, match));
    };
    const auto refuse = [&](int32_t result, const std::string& why) {
        m_handler.Log(whom + ": not joined, " + why);
        answer(result, nullptr);
    };
    if (settings.relayHost.empty()) return refuse(jc::kNoRelay, "no relay");
    const auto found = m_matches.find(id);
    // A host whose session ended took its advertisement along.
    if (found == m_matches.end()) return refuse(jc::kNoSuchMatch, "not advertised");
    AdvertisedMatch& match = found->second;
    if (match.state == jc::kStateStarted) return refuse(jc::kStarted, "the match has started");
    if (const int32_t mismatch = jc::VersionMismatch(match.version, version); mismatch != jc::kDone)
        return refuse(mismatch, "another version");
    // Checked before anything else is told of the match's members or room.
    if (!jc::PasswordOpens(match, *password)) return refuse(jc::kWrongPassword, "wrong password");
    if (!jc::IsValidRace(player.race)) return refuse(jc::kInvalidRace, "not a race of the game");
    const bool member = std::find(match.members.begin(), match.members.end(), profile) != match.members.end();
    if (!member) {
        const size_t joinedBySession =
            static_cast<size_t>(std::count_if(m_matches.begin(), m_matches.end(), [&](const auto& entry) {
                return std::any_of(entry.second.joined.begin(), entry.second.joined.end(),
                                   [&](const auto& joined) { return joined.second == caller.serial; });
            }));
        if (static_cast<int64_t>(match.members.size()) >= match.maxPlayers)
            return refuse(jc::kNoRoom, "the match is full");
        if (joinedBySession >= jc::kMaxPerSession) return refuse(jc::kNoRoom, "the session joined 4 matches");
        match.members.push_back(profile);
        match.joined[profile] = caller.serial;
    }
    // A member asking again (its reply lost) is answered as it was.
    m_handler.Log(whom + (member ? ": a member already" : ": joined"));
    answer(jc::kDone, &match);
}

void AdvertisementCalls::StartObserving(const StatsCaller& caller, const FormParameters& form, const std::string& who,
                                        const Responder& respond)
{
    const ServiceSettings& settings = m_handler.Settings();
    uint64_t id = 0;
    AdvertisedVersion version;
    const std::string* password = form.Find("password");
    if (!ac::ReadMatchId(form.Find("advertisementid"), id) || password == nullptr ||
        password->size() > ac::kMaxPasswordBytes || !ac::ReadVersion(form, true, version)) {
        m_handler.Refuse(respond, FailureCode::BadRequest,
                         who + ": a parameter of the observe is missing or malformed");
        return;
    }
    if (caller.selectedProfile < 0) {
        m_handler.Refuse(respond, FailureCode::NotCallers, who + ": no profile selected");
        return;
    }
    const std::string whom = who + ": advertisement " + std::to_string(id);
    const auto answer = [&](int32_t result) {
        ac::Answer(respond, jc::ObserveReply(result, settings.relayHost, settings.relayPort, result == 0 ? id : 0));
    };
    const auto refuse = [&](int32_t result, const std::string& why) {
        m_handler.Log(whom + ": not observed, " + why);
        answer(result);
    };
    if (settings.relayHost.empty()) return refuse(jc::kNoRelay, "no relay");
    const auto found = m_matches.find(id);
    // What the observable search does not list cannot be watched either.
    if (found == m_matches.end() || !found->second.visible) return refuse(jc::kNoSuchMatch, "not listed");
    AdvertisedMatch& match = found->second;
    if (jc::VersionMismatch(match.version, version) != jc::kDone) return refuse(jc::kVersionDiffers, "another version");
    if (match.state != jc::kStateStarted) return refuse(jc::kNotStarted, "the match has not started");
    if (!jc::PasswordOpens(match, *password)) return refuse(jc::kObserveWrongPassword, "wrong password");
    if (match.observers.count(caller.serial) == 0 && match.observers.size() >= jc::kMaxObservers)
        return refuse(jc::kTooManyObservers, "it has 16 observers");
    match.observers.insert(caller.serial);
    m_handler.Log(whom + ": observed by profile " + std::to_string(caller.selectedProfile));
    answer(jc::kDone);
}

} // namespace OnlineService
