#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Vendor trust manifests: a JSON list of executables (identifier, SHA-256, path) for one team,
// with a detached Ed25519 signature over the file's exact bytes in "<manifest>.sig" (hex text).
//
//   {"format":"velmoravpn-trust-manifest","version":1,"team":"K8RW2TF417","key":"<hex>",
//    "executables":[{"identifier":"...","sha256":"<hex>","path":"/abs/path",
//                    "distribution":"developerID"}]}
//
// "key" names the signing key; a manifest counts for its team only when that key is one the
// system trusts for that team. A manifest signed by its own untrusted key vouches for nothing
// more than an ad hoc signature would.
namespace velmora {

inline constexpr std::string_view kManifestFormat = "velmoravpn-trust-manifest";
inline constexpr std::string_view kManifestSuffix = ".manifest.json";
inline constexpr std::string_view kSignatureSuffix = ".sig";

struct ManifestExecutable {
    std::string identifier;
    std::string sha256;  // raw 32 bytes
    std::optional<std::string> path;
    bool appStore = false;  // "distribution": "appStore"; otherwise "developerID"
};

struct Manifest {
    std::string team;
    std::string publicKey;  // raw 32 bytes
    std::vector<ManifestExecutable> executables;
};

std::string encodeManifest(const Manifest& manifest);
// Nothing for text that is not a well-formed manifest.
std::optional<Manifest> decodeManifest(std::string_view text);

// Writes "<path>" and "<path>.sig" (each through a temporary file and a rename). False on failure.
bool writeSignedManifest(const std::string& path, const Manifest& manifest,
                         std::string_view privateKey);

// The SHA-256 of a file's bytes; nothing when it cannot be read.
std::optional<std::string> sha256OfFile(const std::string& path);

struct TrustedKey {
    std::string team;
    std::string publicKey;  // raw 32 bytes
};

// What a manifest says about one executable.
struct TrustEntry {
    std::string identifier;
    std::string team;
    bool trusted = false;  // signed by a key trusted for the team
    bool appStore = false;
};

// The manifests found in a few directories, checked against the trusted keys.
class TrustStore {
  public:
    // What the manifests say at one moment.
    class Index {
      public:
        // The entry listing these SHA-256 bytes; trusted entries win over ad hoc ones.
        std::optional<TrustEntry> byDigest(std::string_view sha256) const;
        // The entry that claims this path, whatever its digest.
        std::optional<TrustEntry> byPath(std::string_view path) const;

      private:
        friend class TrustStore;
        void add(const Manifest& manifest, bool trusted);
        std::map<std::string, TrustEntry, std::less<>> byDigest_;
        std::map<std::string, TrustEntry, std::less<>> byPath_;
    };

    TrustStore(std::vector<TrustedKey> keys, std::vector<std::string> manifestDirs);

    // The current index; the directories are read again when any manifest file in them was
    // added, removed or replaced since the last look.
    std::shared_ptr<const Index> current();

    std::optional<TrustEntry> byDigest(std::string_view sha256) {
        return current()->byDigest(sha256);
    }
    std::optional<TrustEntry> byPath(std::string_view path) { return current()->byPath(path); }

  private:
    std::string stateOfDirs() const;
    void load(Index& index, const std::string& dir) const;

    std::mutex mutex_;
    std::vector<TrustedKey> keys_;
    std::vector<std::string> dirs_;
    std::string seen_;
    std::shared_ptr<const Index> index_;
};

}  // namespace velmora
