#pragma once
// Checks of a file the game downloads on the online service's word: the
// lowercase hex SHA-256 digest of its bytes, and an Ed25519 signature over
// a short text naming it, made with the publisher's private key and checked
// with the public key the game was configured with (PEM texts,
// SubjectPublicKeyInfo and PKCS#8). No key is built in. Any thread.
#include <string>
#include <string_view>

namespace Corvex {

// 64 lowercase hex digits.
std::string Sha256Hex(std::string_view bytes);
// The same of a file's bytes; empty when it cannot be read.
std::string Sha256HexOfFile(const std::string& path);
// True only when `publicPem` is an Ed25519 public key and `signature` (64
// raw bytes) signs `message` with it.
bool VerifyEd25519(const std::string& publicPem, std::string_view message, std::string_view signature);
// The 64-byte signature of `message` with an Ed25519 private key; empty
// when the key is not one.
std::string SignEd25519(const std::string& privatePem, std::string_view message);

struct Ed25519KeyPair {
    std::string privatePem;
    std::string publicPem;
};
// A fresh key pair for a publisher; both empty when none could be made.
Ed25519KeyPair MakeEd25519KeyPair();

} // namespace Corvex
