#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::standin {

// The seal of a bundle: for every file and symbolic link below the bundle
// (except its own signature folder), keyed by the path relative to the bundle,
// a fingerprint of its content ("file:" and a 64-bit FNV-1a digest) or of its
// link text ("link:" and the text). The digest only has to notice that a
// simulated bundle changed after signing; it is no cryptographic hash.
using BundleSeal = std::map<std::string, std::string>;

// Seals the bundle at `bundlePath`, leaving out the folder `excludedRelative`.
// Nothing when some entry cannot be read; `error` then says which.
std::optional<BundleSeal> computeBundleSeal(const std::string& bundlePath,
                                            const std::string& excludedRelative,
                                            std::string* error = nullptr);

std::string encodeBundleSeal(const BundleSeal& seal);  // an XML property list
std::optional<BundleSeal> decodeBundleSeal(std::string_view bytes);

struct SealDifference {
    enum class Kind { modified, missing, added };
    Kind kind;
    std::string relativePath;
};
// What changed between the recorded seal and the bundle as it is now, in path order.
std::vector<SealDifference> compareBundleSeals(const BundleSeal& recorded,
                                               const BundleSeal& current);

// A short hex fingerprint of a whole seal (what the display calls the CDHash).
std::string bundleSealHash(const BundleSeal& seal);

}  // namespace tarnwick::standin
