/*
 * Covers the chain from key to trusted program: Ed25519 signatures and hex helpers, the text form
 * of a manifest, and the TrustStore that looks up executables by digest or path. A manifest is
 * written with a signature file beside it, and the store answers from the directory it was given.
 * Two questions are kept apart: whether the signature holds, without which the manifest is
 * ignored, and whether its key is trusted for the team it names, which decides the trusted flag.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/crypto/Crypto.hpp"
#include "platform/base/Files.hpp"
#include "platform/crypto/TrustManifest.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class TrustManifestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/velmora-trust-XXXXXX";
        dir = ::mkdtemp(tmpl);
        key = generateEd25519KeyPair();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Builds a manifest with one executable that names the fixture's public key. The digest is raw
    // bytes, not hex, and the result is not signed yet.
    Manifest manifest(std::string team, std::string digest) {
        return Manifest{
            std::move(team), key.publicKey, {{"net.example.tool", digest, "/opt/tool", false}}};
    }

    std::string dir;
    Ed25519KeyPair key;
    std::string digest = sha256("program bytes");
};

TEST(Crypto, Ed25519SignsAndVerifies) {
    auto pair = generateEd25519KeyPair();
    auto sig = ed25519Sign(pair.privateKey, "message");
    ASSERT_TRUE(sig);
    EXPECT_EQ(ed25519PublicKey(pair.privateKey), pair.publicKey);
    EXPECT_TRUE(ed25519Verify(pair.publicKey, "message", *sig));
    EXPECT_FALSE(ed25519Verify(pair.publicKey, "messagE", *sig));
    // A new key pair differs from the first one, so its public key must not accept the signature.
    EXPECT_FALSE(ed25519Verify(generateEd25519KeyPair().publicKey, "message", *sig));
    EXPECT_EQ(toHex(sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Upper and lower case digits may be mixed. An odd number of digits or a character outside the
    // hex range fails as a whole.
    EXPECT_EQ(fromHex("0aFf"), std::string("\x0a\xff", 2));
    EXPECT_FALSE(fromHex("abc"));
    EXPECT_FALSE(fromHex("zz"));
}

TEST_F(TrustManifestTest, EncodesAndDecodes) {
    Manifest m = manifest("K8RW2TF417", digest);
    // The second entry has no path and sets the store flag, so the optional field and the flag are
    // both seen to survive the round trip.
    m.executables.push_back({"net.example.store", sha256("x"), std::nullopt, true});
    auto back = decodeManifest(encodeManifest(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->team, "K8RW2TF417");
    EXPECT_EQ(back->publicKey, key.publicKey);
    ASSERT_EQ(back->executables.size(), 2u);
    EXPECT_EQ(back->executables[0].sha256, digest);
    EXPECT_EQ(back->executables[0].path, "/opt/tool");
    EXPECT_TRUE(back->executables[1].appStore);
    EXPECT_FALSE(back->executables[1].path);

    EXPECT_FALSE(decodeManifest("{}"));
    EXPECT_FALSE(decodeManifest("not json"));
    std::string text = encodeManifest(m);
    // The searched text is 12 characters long and depends on the encoder's spacing. If it were not
    // found, replace() would throw instead of changing anything.
    text.replace(text.find("\"version\": 1"), 12, "\"version\": 2");
    EXPECT_FALSE(decodeManifest(text));
}

TEST_F(TrustManifestTest, OnlyATrustedKeyVouchesForItsTeam) {
    ASSERT_TRUE(writeSignedManifest(dir + "/a.manifest.json", manifest("K8RW2TF417", digest),
                                    key.privateKey));
    TrustStore trusted({{"K8RW2TF417", key.publicKey}}, {dir});
    auto entry = trusted.byDigest(digest);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->trusted);
    EXPECT_EQ(entry->team, "K8RW2TF417");
    EXPECT_EQ(entry->identifier, "net.example.tool");
    EXPECT_TRUE(trusted.byPath("/opt/tool"));
    EXPECT_FALSE(trusted.byDigest(sha256("other bytes")));

    // The same manifest where the key is not trusted: known, but vouched for by nobody.
    TrustStore untrusted({}, {dir});
    // The entry must still be found; the missing trust shows only in its flag.
    ASSERT_TRUE(untrusted.byDigest(digest));
    EXPECT_FALSE(untrusted.byDigest(digest)->trusted);

    // A key trusted for one team cannot speak for another.
    TrustStore otherTeam({{"OTHERTEAM1", key.publicKey}}, {dir});
    EXPECT_FALSE(otherTeam.byDigest(digest)->trusted);
}

TEST_F(TrustManifestTest, AlteredManifestsAreIgnoredAndChangesAreSeen) {
    std::string path = dir + "/a.manifest.json";
    // The store is made while the directory is still empty and is kept for the whole test, so each
    // lookup below also checks that it notices what has changed on disk.
    TrustStore store({{"K8RW2TF417", key.publicKey}}, {dir});
    EXPECT_FALSE(store.byDigest(digest));

    ASSERT_TRUE(writeSignedManifest(path, manifest("K8RW2TF417", digest), key.privateKey));
    EXPECT_TRUE(store.byDigest(digest));  // rescanned: the directory changed

    // One more executable slipped into the signed text: the signature no longer holds.
    std::string other = sha256("smuggled");
    auto text = *readFile(path);
    auto at = text.find(toHex(digest));
    // A 32-byte digest is 64 hex digits, and the new one has the same length. The text therefore
    // stays a well-formed manifest, and only the signature, left as it was, can give the change
    // away.
    text.replace(at, 64, toHex(other));
    ASSERT_TRUE(writeFileAtomically(path, text));
    EXPECT_FALSE(store.byDigest(other));
    // The manifest's earlier, good content is not remembered either.
    EXPECT_FALSE(store.byDigest(digest));

    // A signature made with another key, even naming the trusted key inside, fails too.
    auto intruder = generateEd25519KeyPair();
    // The text names the trusted public key while the signature beside it is made with the other
    // private key, so it cannot verify against the key named inside.
    Manifest forged = manifest("K8RW2TF417", other);
    std::string forgedText = encodeManifest(forged);
    ASSERT_TRUE(writeFileAtomically(path, forgedText));
    // The signature is stored as hex text in a file with the manifest's path plus ".sig".
    ASSERT_TRUE(
        writeFileAtomically(path + ".sig", toHex(*ed25519Sign(intruder.privateKey, forgedText))));
    EXPECT_FALSE(store.byDigest(other));
}

}  // namespace
}  // namespace velmora
