/*
 * Writes signed lists of known executables and answers lookups against them by digest or by path.
 * A manifest becomes JSON text, and its signature covers exactly those bytes and sits in a
 * neighbouring file. TrustStore reads such pairs from its directories, drops those that do not
 * decode or verify, and marks entries trusted when team and key match one of the keys it was
 * given. Both lookups take the mutex and first rescan if a directory's modification time has
 * changed. A hit alone does not mean trust; the entry's trusted flag tells.
 */
#include "platform/TrustManifest.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/Crypto.hpp"

namespace velmora {
namespace {

using nlohmann::ordered_json;

// An empty file gives an empty string, not nullopt. The check is on `in` because inserting an
// empty buffer sets failbit on `out`.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

bool writeAtomically(const std::string& path, std::string_view bytes) {
    // The temporary file sits beside its target because rename replaces a file atomically only
    // within one filesystem.
    std::string tmp = path + ".tmp." + std::to_string(getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    // write may accept fewer bytes than asked, so the loop continues from `done` until all are
    // written.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The order matters: the data is flushed before rename exposes it under the final name, so
    // readers see either the old file or the complete new one.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::optional<timespec> modified(const std::string& dir) {
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) return std::nullopt;
    return st.st_mtim;
}

bool sameTime(const std::optional<timespec>& a, const std::optional<timespec>& b) {
    // Two missing directories count as equal, so one that stays absent does not cause a rescan at
    // every lookup.
    if (!a || !b) return !a && !b;
    return a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec;
}

}  // namespace

std::string encodeManifest(const Manifest& manifest) {
    // ordered_json keeps keys in insertion order, so reordering the assignments below changes the
    // text and with it the signature.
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
    // With exceptions turned off, malformed text yields a discarded value, which fails the object
    // test below.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    auto text_of = [](const nlohmann::json& obj, const char* key) -> std::optional<std::string> {
        auto it = obj.find(key);
        if (it == obj.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    // An absent optional compares unequal to a value, so a missing or non-string format is
    // rejected here too.
    if (text_of(doc, "format") != kManifestFormat) return std::nullopt;
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() || version->get<int>() != 1)
        return std::nullopt;
    auto team = text_of(doc, "team");
    auto key = text_of(doc, "key");
    auto list = doc.find("executables");
    if (!team || team->empty() || !key || list == doc.end() || !list->is_array()) return std::nullopt;
    auto keyBytes = fromHex(*key);
    if (!keyBytes || keyBytes->size() != 32) return std::nullopt;
    Manifest manifest{*team, *keyBytes, {}};
    for (const auto& item : *list) {
        // One bad item rejects the whole manifest, so callers never get a partial list.
        if (!item.is_object()) return std::nullopt;
        auto identifier = text_of(item, "identifier");
        auto digest = text_of(item, "sha256");
        auto digestBytes = digest ? fromHex(*digest) : std::nullopt;
        if (!identifier || identifier->empty() || !digestBytes || digestBytes->size() != 32)
            return std::nullopt;
        // A missing or non-string path just leaves the entry without one. A missing distribution
        // leaves appStore false, as "developerID" does, while an unknown string is an error.
        ManifestExecutable e{*identifier, *digestBytes, text_of(item, "path"), false};
        auto distribution = text_of(item, "distribution");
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
    // The same string is signed and written; encoding it a second time would make the signature
    // depend on identical output.
    std::string text = encodeManifest(manifest);
    auto signature = ed25519Sign(privateKey, text);
    if (!signature) return false;
    // The signature goes first, so a reader never pairs a new manifest with an old signature
    // for long; a mismatched pair simply fails to verify.
    return writeAtomically(path + std::string(kSignatureSuffix), toHex(*signature) + "\n") &&
           writeAtomically(path, text);
}

std::optional<std::string> sha256OfFile(const std::string& path) {
    // The whole file is held in memory while it is hashed.
    auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    return sha256(*bytes);
}

// seen_ takes its size from dirs_, not from the moved-from parameter, so dirs_ must be declared
// before seen_ in the class.
TrustStore::TrustStore(std::vector<TrustedKey> keys, std::vector<std::string> manifestDirs)
    : keys_(std::move(keys)), dirs_(std::move(manifestDirs)), seen_(dirs_.size()) {
    // Force the first scan.
    for (auto& s : seen_) s = timespec{-1, -1};
}

std::optional<TrustEntry> TrustStore::byDigest(std::string_view sha256) {
    std::lock_guard lock(mutex_);
    refreshLocked();
    auto it = byDigest_.find(sha256);
    if (it == byDigest_.end()) return std::nullopt;
    // The entry is copied out under the lock, because a later refresh clears the map.
    return it->second;
}

std::optional<TrustEntry> TrustStore::byPath(std::string_view path) {
    std::lock_guard lock(mutex_);
    refreshLocked();
    auto it = byPath_.find(path);
    if (it == byPath_.end()) return std::nullopt;
    return it->second;
}

// The caller must hold mutex_, since this rebuilds both maps in place.
void TrustStore::refreshLocked() {
    bool changed = false;
    std::vector<std::optional<timespec>> now;
    for (size_t i = 0; i < dirs_.size(); ++i) {
        // Times are taken before loading, so a change made during the load shows up as a new time
        // at a later lookup. A directory's time moves when entries are added, renamed or removed,
        // not when a file is edited in place.
        now.push_back(modified(dirs_[i]));
        if (!sameTime(now.back(), seen_[i])) changed = true;
    }
    if (!changed) return;
    seen_ = std::move(now);
    // One changed directory rebuilds everything, because entries do not record where they came
    // from and earlier directories take precedence.
    byDigest_.clear();
    byPath_.clear();
    for (const auto& dir : dirs_) load(dir);
}

void TrustStore::load(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(d)) {
        std::string name = entry->d_name;
        if (endsWith(name, kManifestSuffix)) names.push_back(name);
    }
    ::closedir(d);
    // readdir gives no fixed order, and add lets earlier manifests win, so sorting keeps the
    // outcome of duplicates stable.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        std::string path = dir + "/" + name;
        auto text = readFile(path);
        auto sigText = readFile(path + std::string(kSignatureSuffix));
        if (!text || !sigText) continue;
        // The writer ends the hex text with a newline, which is not part of the signature.
        while (!sigText->empty() && (sigText->back() == '\n' || sigText->back() == '\r'))
            sigText->pop_back();
        auto signature = fromHex(*sigText);
        auto manifest = decodeManifest(*text);
        if (!signature || !manifest) continue;
        // A manifest whose own key does not verify it is ignored altogether.
        if (!ed25519Verify(manifest->publicKey, *text, *signature)) continue;
        // Both team and key must match the same configured pair. A verified manifest without a
        // match is still added, marked untrusted.
        bool trusted = std::any_of(keys_.begin(), keys_.end(), [&](const TrustedKey& k) {
            return k.team == manifest->team && k.publicKey == manifest->publicKey;
        });
        add(*manifest, trusted);
    }
}

// The first entry for a digest or path stays unless it is untrusted and a trusted one arrives.
// With manifests untrusted A, trusted B and trusted C naming one digest, B replaces A and C
// changes nothing.
void TrustStore::add(const Manifest& manifest, bool trusted) {
    for (const auto& e : manifest.executables) {
        TrustEntry entry{e.identifier, manifest.team, trusted, e.appStore};
        auto it = byDigest_.find(e.sha256);
        if (it == byDigest_.end())
            byDigest_.emplace(e.sha256, entry);
        else if (trusted && !it->second.trusted)
            it->second = entry;
        // Paths are settled separately from digests, so an entry that lost its digest to an
        // earlier one may still win its path.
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
