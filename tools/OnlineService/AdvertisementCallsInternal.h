#pragma once
// What the advertisement calls' source files share: the readers of an
// advertisement's form parameters and the record a reply carries
// (AdvertisementCalls.cpp defines them; the host, join and observe calls
// in AdvertisementCalls_Join.cpp use them too).
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/JsonStream.h"
#include "tools/OnlineService/AdvertisementCalls.h"

namespace OnlineService::advertisementcalls {

// The texts of an advertisement, in bytes of UTF-8.
inline constexpr size_t kMaxPasswordBytes = 256;
// A match password lives in memory for the match's life only, and every
// update hashes it again on the one network thread: a salted PBKDF2 of few
// rounds keeps it out of memory in the clear without stalling the calls
// (guesses are bounded by the session's call rate).
inline constexpr uint32_t kMatchPasswordIterations = 1000;

std::string JsonText(const Corvex::JsonStream::WriteStream& stream);
void Answer(const Responder& respond, std::string body);
std::string ResultReply(int32_t result);
Corvex::WideString WideOf(const std::string& utf8);
// At most `maxBytes` of well-formed UTF-8 without control characters, so
// that it comes back unchanged through the client's wide strings.
bool IsCleanText(const std::string& text, size_t maxBytes);
bool ReadFlag(const std::string* text, bool& value);
// A match ID: a positive signed 64-bit decimal.
bool ReadMatchId(const std::string* text, uint64_t& id);
// The seven version fields under their names: mixed case in the searches,
// lower case in an update, a host, a join and an observe.
bool ReadVersion(const FormParameters& form, bool lowerCase, AdvertisedVersion& version);
// The 24 advertisement parameters but "advertisementid" (and the two the
// service ignores, "flags" and "currentPlayers"): false when one is missing
// or malformed, or "ownerid" and "hostid" differ. The password comes back
// in the clear in `password`, for the caller to keep salted.
bool ReadAdvertisementFields(const FormParameters& form, AdvertisedMatch& match, std::string& password);
// The record a reply carries, its members among it.
Corvex::WWAdvertisement RecordOf(const AdvertisedMatch& match);
// The members that session joined leave the match (not its host); false
// when it had joined none.
bool RemoveJoinedMembers(AdvertisedMatch& match, uint64_t serial);

// A decimal as the client writes one: digits (with "-" where the type
// allows), no leading zero, nothing else, within the type.
template <typename Number>
bool ReadDecimal(const std::string* text, Number& value)
{
    if (text == nullptr || text->empty()) return false;
    const std::string_view digits = text->front() == '-' ? std::string_view(*text).substr(1) : *text;
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return error == std::errc() && end == text->data() + text->size();
}

} // namespace OnlineService::advertisementcalls
