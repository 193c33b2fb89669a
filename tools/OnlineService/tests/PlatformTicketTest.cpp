// The platform ticket's checks: tickets signed here with a key made at test
// time, each with one field wrong, and the strict Base64 reader they come in.
#include <gtest/gtest.h>

#include <functional>

#include "tools/OnlineService/PlatformTicket.h"
#include "tools/OnlineService/tests/TicketSigner.h"

namespace {

using OnlineService::PlatformTicket;
using OnlineService::TicketVerifier;
using onlinetest::TicketFields;
using onlinetest::TicketSigner;

constexpr uint64_t kNow = 1800000000;

TEST(PlatformTicketTest, AcceptsOnlyATicketThatPassesEveryCheck)
{
    const TicketSigner signer, stranger;
    struct Case {
        const char* name;
        std::function<void(TicketFields&)> change;
        std::function<std::string(const std::string& ticket)> mangle; // on the Base64 text; null: none
        const char* reason;                                           // null: accepted
        uint32_t serviceAppId = 480;
        const TicketSigner* by = nullptr; // null: the service's key
    };
    const auto flipByte = [](size_t fromEnd) {
        return [fromEnd](const std::string& text) {
            std::string bytes;
            OnlineService::DecodeBase64(text, bytes);
            bytes[bytes.size() - fromEnd] ^= 1;
            return TicketSigner::Base64(bytes);
        };
    };
    const Case cases[] = {
        {"good", nullptr, nullptr, nullptr},
        {"issued 300 s ago", [](TicketFields& f) { f.issued = kNow - 300; }, nullptr, nullptr},
        {"issued 60 s ahead", [](TicketFields& f) { f.issued = kNow + 60; }, nullptr, nullptr},
        {"any application when the service names none", [](TicketFields& f) { f.appId = 7; }, nullptr, nullptr, 0},
        {"bad signature", nullptr, flipByte(1), "signature does not verify"},
        {"a signed byte changed", nullptr, flipByte(85), "signature does not verify"},
        {"wrong key", nullptr, nullptr, "signature does not verify", 480, &stranger},
        {"wrong block", [](TicketFields& f) { f.data = "GTSV2"; }, nullptr, "service block"},
        {"block too short", [](TicketFields& f) { f.data = "GTSV"; }, nullptr, "service block"},
        {"no block", [](TicketFields& f) { f.data.clear(); }, nullptr, "service block"},
        {"too old", [](TicketFields& f) { f.issued = kNow - 301; }, nullptr, "more than 300 s old"},
        {"from the future", [](TicketFields& f) { f.issued = kNow + 61; }, nullptr, "more than 60 s in the future"},
        {"wrong app", [](TicketFields& f) { f.appId = 481; }, nullptr, "another application"},
        {"wrong magic", [](TicketFields& f) { f.magic = "GTAU"; }, nullptr, "magic or version"},
        {"wrong version", [](TicketFields& f) { f.version = 2; }, nullptr, "magic or version"},
        {"data over 32 bytes", [](TicketFields& f) { f.data = std::string(33, 'x'); }, nullptr, "over 32 bytes"},
        {"a length byte past the data", [](TicketFields& f) { f.dataLength = 6; }, nullptr, "truncated"},
        {"truncated signature", nullptr,
         [](const std::string& text) {
             std::string bytes;
             OnlineService::DecodeBase64(text, bytes);
             return TicketSigner::Base64(bytes.substr(0, bytes.size() - 1));
         },
         "truncated"},
        {"truncated header", nullptr, [](const std::string&) { return TicketSigner::Base64("GTAT\x01"); }, "truncated"},
        {"a byte after the signature", nullptr,
         [](const std::string& text) {
             std::string bytes;
             OnlineService::DecodeBase64(text, bytes);
             return TicketSigner::Base64(bytes + "x");
         },
         "bytes after its signature"},
        {"bad Base64", nullptr, [](const std::string& text) { return "*" + text.substr(1); }, "not Base64"},
        {"Base64 with a line break", nullptr, [](const std::string& text) { return text + "\n"; }, "not Base64"},
        {"no ticket", nullptr, [](const std::string&) { return std::string(); }, "no ticket"},
        {"far too long", nullptr, [](const std::string&) { return std::string(4000, 'A'); }, "not Base64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TicketVerifier verifier;
        std::string reason;
        ASSERT_TRUE(verifier.SetPublicKeyPem(signer.PublicKeyPem(), reason)) << reason;
        verifier.SetAppId(c.serviceAppId);
        TicketFields fields;
        fields.issued = kNow;
        if (c.change) c.change(fields);
        std::string text = (c.by != nullptr ? *c.by : signer).Ticket(fields);
        if (c.mangle) text = c.mangle(text);
        PlatformTicket ticket;
        reason.clear();
        const bool accepted = verifier.Check(text, kNow, ticket, reason);
        if (c.reason == nullptr) {
            EXPECT_TRUE(accepted) << reason;
            EXPECT_EQ(ticket.userId, fields.userId);
            EXPECT_EQ(ticket.appId, fields.appId);
            EXPECT_EQ(ticket.issued, fields.issued);
        } else {
            EXPECT_FALSE(accepted);
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            EXPECT_EQ(ticket.userId, 0u);
            if (text.size() >= 8) {
                EXPECT_EQ(reason.find(text.substr(0, 8)), std::string::npos) << "the log line quotes the ticket";
            }
        }
    }
}

TEST(PlatformTicketTest, KeepsOnlyAnEd25519PublicKey)
{
    // An RSA key and a private key are refused as readily as text.
    EVP_PKEY* rsa = EVP_RSA_gen(2048);
    ASSERT_NE(rsa, nullptr);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, rsa);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const std::string rsaPem(data, size_t(size));
    BIO_free(bio);
    EVP_PKEY_free(rsa);
    struct Case {
        const char* name;
        std::string pem;
        const char* reason;
    };
    const Case cases[] = {
        {"not PEM", "hello", "not a PEM public key"},
        {"an RSA key", rsaPem, "not an Ed25519 public key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TicketVerifier verifier;
        std::string reason;
        EXPECT_FALSE(verifier.SetPublicKeyPem(c.pem, reason));
        EXPECT_FALSE(verifier.HasKey());
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        PlatformTicket ticket;
        EXPECT_FALSE(verifier.Check(TicketSigner().Ticket(TicketFields{}), kNow, ticket, reason));
    }
    TicketVerifier verifier;
    std::string reason;
    EXPECT_FALSE(verifier.LoadPublicKey("/nonexistent/ticket.pem", reason));
    EXPECT_NE(reason.find("cannot read the ticket key"), std::string::npos) << reason;
}

TEST(PlatformTicketTest, Base64IsReadStrictly)
{
    struct Case {
        const char* text;
        bool read;
        const char* bytes;
    };
    const Case cases[] = {
        {"", true, ""},          {"Zg==", true, "f"},        {"Zm8=", true, "fo"},
        {"Zm9v", true, "foo"},   {"Zm9vYg==", true, "foob"}, {"+/+/", true, "\xfb\xff\xbf"},
        {"Zg=", false, ""},      // not a multiple of four
        {"Z===", false, ""},     // three padding characters
        {"Zh==", false, ""},     // bits left over under the padding
        {"Zg==Zg==", false, ""}, // padding before the end
        {"Zm9v\n", false, ""},   // a line break
        {"Zm 9", false, ""},     // a blank
        {"-_-_", false, ""},     // the URL alphabet
        {"*m9v", false, ""},     // an alias some decoders take
        {"Zm=v", false, ""},     // a character after padding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out = "left over";
        EXPECT_EQ(OnlineService::DecodeBase64(c.text, out), c.read);
        EXPECT_EQ(out, c.bytes);
    }
}

} // namespace
