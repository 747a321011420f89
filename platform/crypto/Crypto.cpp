/*
 * Wraps OpenSSL's EVP calls so that keys, digests and signatures go in and out as raw byte
 * strings, with hex conversion beside them. Key and context handles sit in unique_ptrs, so each
 * early return or throw frees them. Signing and deriving a public key both start from
 * privateKeyFrom(), whose null result becomes nullopt for the caller, while hashing and key
 * generation report failure by throwing.
 */
#include "platform/crypto/Crypto.hpp"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace velmora {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// The view need not end in a null byte, since each OpenSSL call is also given its length.
const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

KeyPtr privateKeyFrom(std::string_view raw) {
    // An Ed25519 private key is a 32-byte seed; any other length gives null before OpenSSL is
    // asked.
    if (raw.size() != 32) return nullptr;
    return KeyPtr(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytesOf(raw), raw.size()));
}

// Returns an empty string on failure, which ed25519PublicKey() recognises by its length.
std::string rawPublic(EVP_PKEY* key) {
    std::string out(32, '\0');
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    size_t len = out.size();
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &len) != 1)
        return {};
    out.resize(len);
    return out;
}

}  // namespace

std::string sha256(std::string_view bytes) {
    std::string out(32, '\0');
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(out.data()), &len,
                   EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("sha256 failed");
    return out;
}

std::string toHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Read as unsigned, so 0xAF splits into 10 and 15 and gives "af"; a negative char would index
    // outside the digits.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Empty text is valid and gives an empty string, so callers that need a fixed length must check
// the size themselves.
std::optional<std::string> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For "7f" the digits are 7 and 15, and 7 * 16 + 15 = 127.
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

Ed25519KeyPair generateEd25519KeyPair() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* raw = nullptr;
    // The order matters: keygen needs an initialised context, and raw holds a key to own only
    // after it succeeds.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        throw std::runtime_error("Ed25519 key generation failed");
    KeyPtr key(raw);
    Ed25519KeyPair pair;
    pair.privateKey.assign(32, '\0');
    size_t len = pair.privateKey.size();
    if (EVP_PKEY_get_raw_private_key(
            key.get(), reinterpret_cast<unsigned char*>(pair.privateKey.data()), &len) != 1 ||
        len != 32)
        throw std::runtime_error("Ed25519 key export failed");
    pair.publicKey = rawPublic(key.get());
    return pair;
}

std::optional<std::string> ed25519PublicKey(std::string_view privateKey) {
    KeyPtr key = privateKeyFrom(privateKey);
    if (!key) return std::nullopt;
    std::string pub = rawPublic(key.get());
    if (pub.size() != 32) return std::nullopt;
    return pub;
}

std::optional<std::string> ed25519Sign(std::string_view privateKey, std::string_view message) {
    KeyPtr key = privateKeyFrom(privateKey);
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return std::nullopt;
    // The digest argument is null because Ed25519 does its own hashing and accepts no separate
    // digest.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    std::string sig(64, '\0');
    size_t len = sig.size();
    // Ed25519 signs the whole message in one call; it has no form that takes the message piece by
    // piece.
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                       bytesOf(message), message.size()) != 1)
        return std::nullopt;
    sig.resize(len);
    return sig;
}

bool ed25519Verify(std::string_view publicKey, std::string_view message,
                   std::string_view signature) {
    // Wrong lengths are an ordinary false, the same answer as a signature that does not match.
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    KeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytesOf(publicKey),
                                           publicKey.size()));
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!key || !ctx) return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // The result can be 0 for a mismatch or another value for an error, so only exactly 1 counts
    // as verified.
    return EVP_DigestVerify(ctx.get(), bytesOf(signature), signature.size(), bytesOf(message),
                            message.size()) == 1;
}

}  // namespace velmora
