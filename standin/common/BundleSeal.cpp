#include "standin/common/BundleSeal.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "standin/common/PlistSupport.h"

namespace fs = std::filesystem;

namespace tarnwick::standin {

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= kFnvPrime;
    }
    return hash;
}

std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::optional<std::string> fileDigest(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::uint64_t hash = kFnvOffset;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        hash = fnv1a(hash, std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) return std::nullopt;
    return "file:" + hex(hash);
}

}  // namespace

std::optional<BundleSeal> computeBundleSeal(const std::string& bundlePath,
                                            const std::string& excludedRelative,
                                            std::string* error) {
    auto failed = [&](const std::string& why) -> std::optional<BundleSeal> {
        if (error) *error = why;
        return std::nullopt;
    };
    const fs::path bundle(bundlePath);
    BundleSeal seal;
    std::error_code ec;
    fs::recursive_directory_iterator it(bundle, fs::directory_options::none, ec);
    if (ec) return failed(bundlePath + ": " + ec.message());
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return failed(bundlePath + ": " + ec.message());
        const std::string relative = it->path().lexically_relative(bundle).generic_string();
        if (relative == excludedRelative) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status status = it->symlink_status(ec);
        if (ec) return failed(it->path().string() + ": " + ec.message());
        if (fs::is_symlink(status)) {
            seal[relative] = "link:" + fs::read_symlink(it->path(), ec).string();
            if (ec) return failed(it->path().string() + ": " + ec.message());
        } else if (fs::is_regular_file(status)) {
            auto digest = fileDigest(it->path());
            if (!digest) return failed(it->path().string() + ": cannot be read");
            seal[relative] = *digest;
        }
    }
    // A failed step also ends the iteration, so the loop's own check never sees it.
    if (ec) return failed(bundlePath + ": " + ec.message());
    return seal;
}

std::string encodeBundleSeal(const BundleSeal& seal) {
    PlistHandle root(plist_new_dict());
    plist_t files = plist_new_dict();
    for (const auto& [path, fingerprint] : seal) {
        plist_t entry = plist_new_dict();
        if (fingerprint.starts_with("link:"))
            plist_dict_set_item(entry, "symlink", plist_new_string(fingerprint.substr(5).c_str()));
        else
            plist_dict_set_item(entry, "hash2", plist_new_string(fingerprint.substr(5).c_str()));
        plist_dict_set_item(files, path.c_str(), entry);
    }
    plist_dict_set_item(root.get(), "files2", files);
    return serializePlist(root.get(), PlistFormat::xml);
}

std::optional<BundleSeal> decodeBundleSeal(std::string_view bytes) {
    PlistHandle root = parsePlist(bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    plist_t files = plist_dict_get_item(root.get(), "files2");
    if (!files || plist_get_node_type(files) != PLIST_DICT) return std::nullopt;

    BundleSeal seal;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(files, &it);
    for (;;) {
        char* key = nullptr;
        plist_t entry = nullptr;
        plist_dict_next_item(files, it, &key, &entry);
        if (!key) break;
        const std::string path(key);
        std::free(key);
        if (plist_t link = plist_dict_get_item(entry, "symlink"); isPlistString(link))
            seal[path] = "link:" + plistString(link);
        else if (plist_t hash = plist_dict_get_item(entry, "hash2"); isPlistString(hash))
            seal[path] = "file:" + plistString(hash);
        else {
            std::free(it);
            return std::nullopt;
        }
    }
    std::free(it);
    return seal;
}

std::vector<SealDifference> compareBundleSeals(const BundleSeal& recorded,
                                               const BundleSeal& current) {
    std::vector<SealDifference> differences;
    auto r = recorded.begin();
    auto c = current.begin();
    while (r != recorded.end() || c != current.end()) {
        if (c == current.end() || (r != recorded.end() && r->first < c->first)) {
            differences.push_back({SealDifference::Kind::missing, r->first});
            ++r;
        } else if (r == recorded.end() || c->first < r->first) {
            differences.push_back({SealDifference::Kind::added, c->first});
            ++c;
        } else {
            if (r->second != c->second)
                differences.push_back({SealDifference::Kind::modified, r->first});
            ++r;
            ++c;
        }
    }
    return differences;
}

std::string bundleSealHash(const BundleSeal& seal) {
    std::uint64_t hash = kFnvOffset;
    for (const auto& [path, fingerprint] : seal) {
        hash = fnv1a(hash, path);
        hash = fnv1a(hash, std::string_view("\0", 1));
        hash = fnv1a(hash, fingerprint);
    }
    return hex(hash) + hex(fnv1a(hash, "cdhash"));
}

}  // namespace tarnwick::standin
