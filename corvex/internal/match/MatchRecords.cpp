/*
 * Turns a match member's record into bytes and back, and checks the text of a match address. Write
 * and Read are equally strict: both refuse over-long fields and game version bytes outside
 * printable ASCII. FitGameVersion prepares a text beforehand so that its version passes Write.
 * Write, Read and ParseMatchAddress set their result only after the last check has passed.
 */
#include "corvex/internal/match/MatchRecords.h"

#include <cstring>

#include "corvex/internal/session/NetworkAddress.h"

namespace Corvex {

namespace {

// Longest address text worth reading ("255.255.255.255:65535" is 21).
constexpr size_t kMaxAddressText = 64;

void PutLittle(NetworkArray<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.PushBack(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t GetLittle(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint64_t{bytes[i]} << (8 * i);
    return value;
}

bool IsCarriedVersionByte(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

} // namespace

std::string MatchMemberRecord::FitGameVersion(const std::string& text)
{
    std::string fitted = text.substr(0, kMaxGameVersionLength);
    for (char& c : fitted) {
        if (!IsCarriedVersionByte(static_cast<uint8_t>(c))) c = '?';
    }
    return fitted;
}

bool MatchMemberRecord::Write(NetworkArray<uint8_t>& out) const
{
    if (alias.size() > kMaxAliasLength || gameVersion.size() > kMaxGameVersionLength) return false;
    for (const char c : gameVersion) {
        if (!IsCarriedVersionByte(static_cast<uint8_t>(c))) return false;
    }
    // Built in a separate array, so `out` changes only once the whole record stands.
    NetworkArray<uint8_t> bytes;
    bytes.PushBack(kVersion);
    PutLittle(bytes, static_cast<uint64_t>(profileId), 8);
    bytes.PushBack(observer ? 1 : 0);
    PutLittle(bytes, alias.size(), 2);
    for (char16_t unit : alias) PutLittle(bytes, unit, 2);
    bytes.PushBack(static_cast<uint8_t>(gameVersion.size()));
    for (const char c : gameVersion) bytes.PushBack(static_cast<uint8_t>(c));
    out = bytes;
    return true;
}

bool MatchMemberRecord::Read(const uint8_t* bytes, uint32_t length)
{
    // At least 13 bytes must be there, so the flags at offset 9 and the alias length at 10 and 11
    // can be read before the alias is measured.
    if (bytes == nullptr || length < kFixedSize || bytes[0] != kVersion) return false;
    const uint8_t flags = bytes[9];
    if ((flags & ~1u) != 0) return false;
    const uint32_t aliasLength = static_cast<uint32_t>(GetLittle(bytes + 10, 2));
    // This check also puts the version's length byte, at 12 + 2 * aliasLength, inside the buffer
    // before it is read.
    if (aliasLength > kMaxAliasLength || length < kFixedSize + 2 * aliasLength) return false;
    const uint32_t versionAt = 12 + 2 * aliasLength; // its length byte
    const uint32_t versionLength = bytes[versionAt];
    // The length must match exactly, so trailing bytes are refused: 3 alias units and a 5-byte
    // version make 13 + 6 + 5 = 24 bytes.
    if (versionLength > kMaxGameVersionLength || length != kFixedSize + 2 * aliasLength + versionLength) return false;
    for (uint32_t i = 0; i < versionLength; ++i) {
        if (!IsCarriedVersionByte(bytes[versionAt + 1 + i])) return false;
    }
    std::u16string name;
    name.reserve(aliasLength);
    for (uint32_t i = 0; i < aliasLength; ++i) {
        name.push_back(static_cast<char16_t>(GetLittle(bytes + 12 + 2 * i, 2)));
    }
    profileId = static_cast<int64_t>(GetLittle(bytes + 1, 8));
    observer = (flags & 1u) != 0;
    alias = std::move(name);
    gameVersion.assign(reinterpret_cast<const char*>(bytes + versionAt + 1), versionLength);
    return true;
}

bool ParseMatchAddress(const char* text, std::string& out, std::string& why)
{
    if (text == nullptr || *text == '\0') {
        why = "no address given";
        return false;
    }
    // Looks at no more than 65 bytes, enough to tell that a text is too long without searching for
    // its end.
    const size_t length = ::strnlen(text, kMaxAddressText + 1);
    if (length > kMaxAddressText) {
        why = "the address is too long";
        return false;
    }
    std::string address(text, length);
    static constexpr char kLocalHost[] = "localhost:";
    // The size less one leaves out the terminator, so the ten characters of the prefix are
    // compared. Only the name is replaced: "localhost:6112" keeps its port.
    if (address.compare(0, sizeof(kLocalHost) - 1, kLocalHost) == 0) {
        address = "127.0.0.1:" + address.substr(sizeof(kLocalHost) - 1);
    }
    uint32_t host = 0;
    uint16_t port = 0;
    if (!Address::Parse(address.c_str(), static_cast<uint32_t>(address.size()), host, port)) {
        why = "'" + std::string(text, length) + "' is not host:port (an IPv4 address or localhost, and a port)";
        return false;
    }
    if (port == 0) {
        why = "port 0 names no host";
        return false;
    }
    out = address;
    return true;
}

} // namespace Corvex
