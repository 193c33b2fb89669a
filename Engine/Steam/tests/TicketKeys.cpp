/*
 * Makes Ed25519 key pairs as PEM text and reads signed tickets back into their fields, through
 * OpenSSL. The OpenSSL objects are held in unique_ptrs with the small deleters below, so an early
 * return frees what was made so far. ReadTicket settles the layout first, then the signature, and
 * fills the fields last, so a refused ticket leaves `out` as it was.
 */
#include "Engine/Steam/tests/TicketKeys.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "Engine/Steam/SteamStandIn.h"

namespace SteamTickets {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Copies the text out, because the bytes belong to the BIO and go when it is freed.
std::string BioText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

// The byte at `at` is the lowest: 0x34, 0x12 give 0x1234. Each byte is widened before the shift,
// which reaches 56 bits for a count of 8.
uint64_t GetLittleEndian(const std::vector<uint8_t>& bytes, size_t at, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint64_t(bytes[at + i]) << (8 * i);
    return value;
}

} // namespace

TicketKeyPair MakeTicketKeyPair()
{
    TicketKeyPair pair;
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    // Null makes EVP_PKEY_keygen allocate the key; `key` takes ownership of it below.
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) return pair;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(raw);
    std::unique_ptr<BIO, BioFree> priv(BIO_new(BIO_s_mem())), pub(BIO_new(BIO_s_mem()));
    if (!priv || !pub || PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1)
        return pair;
    // Filled only after both writes succeeded, so a pair never holds one text without the other.
    pair.privatePem = BioText(priv.get());
    pair.publicPem = BioText(pub.get());
    return pair;
}

bool ReadTicket(const std::vector<uint8_t>& ticket, const std::string& publicPem, TicketFields& out)
{
    using SteamStandIn::kTicketHeaderSize;
    using SteamStandIn::kTicketSignatureSize;
    if (ticket.size() < kTicketHeaderSize + kTicketSignatureSize) return false;
    // Byte 25 is the data's length; the ticket must end exactly where the signature after that
    // data ends.
    const size_t n = ticket[25];
    if (n > SteamStandIn::kMaxTicketData || ticket.size() != kTicketHeaderSize + n + kTicketSignatureSize) return false;
    if (ticket[0] != 'G' || ticket[1] != 'T' || ticket[2] != 'A' || ticket[3] != 'T') return false;

    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicPem.data(), static_cast<int>(publicPem.size())));
    std::unique_ptr<EVP_PKEY, PkeyFree> key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, hence the null type.
    if (!key || !md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // The signature covers header and data together, so a changed length byte or field fails too.
    const size_t signedSize = kTicketHeaderSize + n;
    if (EVP_DigestVerify(md.get(), ticket.data() + signedSize, kTicketSignatureSize, ticket.data(), signedSize) != 1)
        return false;

    out.version = ticket[4];
    out.steamId = GetLittleEndian(ticket, 5, 8);
    out.appId = static_cast<uint32_t>(GetLittleEndian(ticket, 13, 4));
    out.issueTime = GetLittleEndian(ticket, 17, 8);
    out.data.assign(ticket.begin() + kTicketHeaderSize, ticket.begin() + static_cast<std::ptrdiff_t>(signedSize));
    return true;
}

} // namespace SteamTickets
