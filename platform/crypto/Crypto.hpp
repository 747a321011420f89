#pragma once

#include <optional>
#include <string>
#include <string_view>

// Digests and Ed25519 signatures over byte strings (OpenSSL underneath).
namespace velmora {

// Raw 32-byte SHA-256 digest.
std::string sha256(std::string_view bytes);

// Lower-case hexadecimal text of a byte string, two digits per byte.
std::string toHex(std::string_view bytes);
// Bytes of a hexadecimal text (either case); nothing when it is not hexadecimal of even length.
std::optional<std::string> fromHex(std::string_view hex);

struct Ed25519KeyPair {
    std::string privateKey;  // raw 32-byte seed
    std::string publicKey;   // raw 32 bytes
};

Ed25519KeyPair generateEd25519KeyPair();
// The public half of a raw private key; nothing when the key is unusable.
std::optional<std::string> ed25519PublicKey(std::string_view privateKey);
// A 64-byte signature; nothing when the key is unusable.
std::optional<std::string> ed25519Sign(std::string_view privateKey, std::string_view message);
bool ed25519Verify(std::string_view publicKey, std::string_view message,
                   std::string_view signature);

}  // namespace velmora
