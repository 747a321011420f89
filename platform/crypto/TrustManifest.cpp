/*
 * Writes and reads signed JSON manifests and keeps an index of what they say. Each lookup through
 * the store takes a text fingerprint of the directories and, when it differs from the last one,
 * loads the manifests again: read, decode, verify with the manifest's own key, then mark as
 * trusted if its team and key are a configured pair. Callers share an index that is not changed
 * after it is published, so an old one stays usable while a newer one replaces it. The mutex
 * guards the fingerprint and the current index.
 */
#include "platform/crypto/TrustManifest.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/crypto/Crypto.hpp"
#include "platform/base/Files.hpp"

namespace velmora {
namespace {

using nlohmann::ordered_json;

// The length is tested first, since the subtraction would wrap around for a name shorter than the
// suffix.
bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// ordered_json keeps insertion order, so the same manifest gives the same text each time. The
// final newline is part of the bytes that get signed.
std::string encodeManifest(const Manifest& manifest) {
    ordered_json list = ordered_json::array();
    for (const auto& e : manifest.executables) {
        ordered_json item;
        item["identifier"] = e.identifier;
        item["sha256"] = toHex(e.sha256);
        if (e.path) item["path"] = *e.path;
        item["distribution"] = e.appStore ? "appStore" : "developerID";
        list.push_back(std::move(item));
    }
    ordered_json doc;
    doc["format"] = kManifestFormat;
    doc["version"] = 1;
    doc["team"] = manifest.team;
    doc["key"] = toHex(manifest.publicKey);
    doc["executables"] = std::move(list);
    return doc.dump(1) + "\n";
}

std::optional<Manifest> decodeManifest(std::string_view text) {
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // fails the next test.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    auto text_of = [](const nlohmann::json& obj, const char* key) -> std::optional<std::string> {
        auto it = obj.find(key);
        if (it == obj.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    // An absent format is refused here too, since an empty optional never equals a value.
    if (text_of(doc, "format") != kManifestFormat) return std::nullopt;
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() || version->get<int>() != 1)
        return std::nullopt;
    auto team = text_of(doc, "team");
    auto key = text_of(doc, "key");
    auto list = doc.find("executables");
    if (!team || team->empty() || !key || list == doc.end() || !list->is_array())
        return std::nullopt;
    auto keyBytes = fromHex(*key);
    // fromHex() accepts any even length, so the size must be checked: 64 hex digits make the 32
    // bytes of a key.
    if (!keyBytes || keyBytes->size() != 32) return std::nullopt;
    Manifest manifest{*team, *keyBytes, {}};
    for (const auto& item : *list) {
        if (!item.is_object()) return std::nullopt;
        auto identifier = text_of(item, "identifier");
        auto digest = text_of(item, "sha256");
        auto digestBytes = digest ? fromHex(*digest) : std::nullopt;
        if (!identifier || identifier->empty() || !digestBytes || digestBytes->size() != 32)
            return std::nullopt;
        ManifestExecutable e{*identifier, *digestBytes, text_of(item, "path"), false};
        auto distribution = text_of(item, "distribution");
        // Without a distribution the entry keeps appStore false; a string other than the two known
        // ones rejects the whole manifest, not just this entry.
        if (distribution == "appStore")
            e.appStore = true;
        else if (distribution && *distribution != "developerID")
            return std::nullopt;
        manifest.executables.push_back(std::move(e));
    }
    return manifest;
}

bool writeSignedManifest(const std::string& path, const Manifest& manifest,
                         std::string_view privateKey) {
    // Encoded once for both signing and writing, because the signature holds for these exact bytes
    // only.
    std::string text = encodeManifest(manifest);
    auto signature = ed25519Sign(privateKey, text);
    if (!signature) return false;
    // The signature goes first, so a reader never pairs a new manifest with an old signature
    // for long; a mismatched pair simply fails to verify.
    return writeFileAtomically(path + std::string(kSignatureSuffix), toHex(*signature) + "\n") &&
           writeFileAtomically(path, text);
}

std::optional<std::string> sha256OfFile(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    return sha256(*bytes);
}

TrustStore::TrustStore(std::vector<TrustedKey> keys, std::vector<std::string> manifestDirs)
    : keys_(std::move(keys)), dirs_(std::move(manifestDirs)) {}

std::shared_ptr<const TrustStore::Index> TrustStore::current() {
    std::lock_guard lock(mutex_);
    // Taken before loading, so a file changed while the load runs differs from this fingerprint
    // and causes another load on the next call.
    std::string state = stateOfDirs();
    // The null test forces the first load even with no directories, when the fingerprint is empty
    // and equals the initial seen_.
    if (!index_ || state != seen_) {
        // Filled aside and then swapped in, so holders of the previous index never see a
        // half-built one.
        auto index = std::make_shared<Index>();
        for (const auto& dir : dirs_) load(*index, dir);
        index_ = std::move(index);
        seen_ = std::move(state);
    }
    return index_;
}

// Name, inode, size and times of every manifest and signature file: a rename over a file
// always brings another inode, so no change goes unseen within one tick of the file clock.
std::string TrustStore::stateOfDirs() const {
    std::string state;
    for (const auto& dir : dirs_) {
        std::vector<std::string> names = listDirectory(dir);
        // A directory listing has no fixed order; without sorting, unchanged files could give a
        // different fingerprint and a needless reload.
        std::sort(names.begin(), names.end());
        state += dir;
        state += '\n';
        for (const auto& name : names) {
            if (!endsWith(name, kManifestSuffix) &&
                !endsWith(name, std::string(kManifestSuffix) + std::string(kSignatureSuffix)))
                continue;
            struct stat st {};
            // A file can vanish between the listing and this call; it is then left out, as if it
            // had not been listed.
            if (::stat((dir + "/" + name).c_str(), &st) != 0) continue;
            state += name + ' ' + std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) +
                     ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
                     std::to_string(st.st_mtim.tv_nsec) + ' ' + std::to_string(st.st_ctim.tv_sec) +
                     '.' + std::to_string(st.st_ctim.tv_nsec) + '\n';
        }
    }
    return state;
}

void TrustStore::load(Index& index, const std::string& dir) const {
    std::vector<std::string> names;
    // Signature files end in ".sig", so this test leaves them out and they are read only beside
    // their manifest.
    for (auto& name : listDirectory(dir))
        if (endsWith(name, kManifestSuffix)) names.push_back(std::move(name));
    // add() keeps the earlier of two equally trusted claims, so name order within a directory, and
    // the order of the directories, decide which one wins.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        std::string path = dir + "/" + name;
        auto text = readFile(path);
        auto sigText = readFile(path + std::string(kSignatureSuffix));
        if (!text || !sigText) continue;
        // writeSignedManifest() ends the hex with a newline. A 64-byte signature is 128 digits,
        // and the newline would make an odd 129 that fromHex() refuses.
        while (!sigText->empty() && (sigText->back() == '\n' || sigText->back() == '\r'))
            sigText->pop_back();
        auto signature = fromHex(*sigText);
        auto manifest = decodeManifest(*text);
        if (!signature || !manifest) continue;
        // A manifest whose own key does not verify it is ignored altogether.
        if (!ed25519Verify(manifest->publicKey, *text, *signature)) continue;
        // Team and key must match in the same entry: a key trusted for one team lends no trust to
        // a manifest that names another.
        bool trusted = std::any_of(keys_.begin(), keys_.end(), [&](const TrustedKey& k) {
            return k.team == manifest->team && k.publicKey == manifest->publicKey;
        });
        index.add(*manifest, trusted);
    }
}

// The map's std::less<> allows a search by string_view without building a string. The entry is
// returned as a copy, independent of the index.
std::optional<TrustEntry> TrustStore::Index::byDigest(std::string_view sha256) const {
    auto it = byDigest_.find(sha256);
    if (it == byDigest_.end()) return std::nullopt;
    return it->second;
}

std::optional<TrustEntry> TrustStore::Index::byPath(std::string_view path) const {
    auto it = byPath_.find(path);
    if (it == byPath_.end()) return std::nullopt;
    return it->second;
}

void TrustStore::Index::add(const Manifest& manifest, bool trusted) {
    for (const auto& e : manifest.executables) {
        TrustEntry entry{e.identifier, manifest.team, trusted, e.appStore};
        // The first claim stays unless it is untrusted and the new one is trusted: untrusted A,
        // then trusted B, then trusted C leaves B. Digest and path are settled separately, so one
        // executable may win in one map and lose in the other.
        auto it = byDigest_.find(e.sha256);
        if (it == byDigest_.end())
            byDigest_.emplace(e.sha256, entry);
        else if (trusted && !it->second.trusted)
            it->second = entry;
        if (e.path) {
            auto p = byPath_.find(*e.path);
            if (p == byPath_.end())
                byPath_.emplace(*e.path, entry);
            else if (trusted && !p->second.trusted)
                p->second = entry;
        }
    }
}

}  // namespace velmora
