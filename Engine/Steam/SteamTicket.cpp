// The stand-in's application tickets: the signing key (a setting) and the
// signed layout of SteamStandIn.h. The only file of the stand-in that
// includes OpenSSL.
#include "Engine/Steam/SteamStandIn.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "Engine/Debug/Debug.h"

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The key given last; the environment's file is read once while none is.
struct KeyState {
    std::mutex mutex;
    KeyPtr key;
    bool environmentRead = false;
};

KeyState& Keys()
{
    static KeyState state;
    return state;
}

KeyPtr ReadPrivateKey(const std::string& pem)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

// Under the state's lock.
EVP_PKEY* CurrentKey(KeyState& state)
{
    if (state.key || state.environmentRead) return state.key.get();
    state.environmentRead = true;
    const char* path = std::getenv(SteamStandIn::kTicketKeyVariable);
    if (path == nullptr || *path == 0) return nullptr;
    std::ifstream file(path, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    state.key = ReadPrivateKey(pem);
    // The path is the player's setting, not a secret; the key never shows.
    if (!state.key) dbTracef("STEAM -- No Ed25519 private key in the ticket key file %s", path);
    return state.key.get();
}

void PutLittleEndian(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

namespace SteamStandIn {

bool SetTicketSigningKey(const std::string& pem)
{
    KeyState& state = Keys();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.key.reset();
    state.environmentRead = false;
    if (pem.empty()) return true;
    state.key = ReadPrivateKey(pem);
    // Set by hand: the environment is not consulted while it holds.
    state.environmentRead = true;
    return state.key != nullptr;
}

bool HasTicketSigningKey()
{
    KeyState& state = Keys();
    std::lock_guard<std::mutex> hold(state.mutex);
    return CurrentKey(state) != nullptr;
}

std::vector<uint8_t> MakeTicket(uint64_t steamId, uint32_t appId, uint64_t issueTime, const uint8_t* data, size_t size)
{
    if (size > kMaxTicketData || (size > 0 && data == nullptr)) return {};
    KeyState& state = Keys();
    std::lock_guard<std::mutex> hold(state.mutex);
    EVP_PKEY* key = CurrentKey(state);
    if (key == nullptr) return {};

    std::vector<uint8_t> ticket = {'G', 'T', 'A', 'T', 1};
    PutLittleEndian(ticket, steamId, 8);
    PutLittleEndian(ticket, appId, 4);
    PutLittleEndian(ticket, issueTime, 8);
    ticket.push_back(static_cast<uint8_t>(size));
    if (size > 0) ticket.insert(ticket.end(), data, data + size);

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    size_t signatureSize = kTicketSignatureSize;
    const size_t signedSize = ticket.size();
    ticket.resize(signedSize + kTicketSignatureSize);
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), ticket.data() + signedSize, &signatureSize, ticket.data(), signedSize) != 1 ||
        signatureSize != kTicketSignatureSize) {
        dbTracef("STEAM -- Could not sign the application ticket");
        return {};
    }
    return ticket;
}

} // namespace SteamStandIn
