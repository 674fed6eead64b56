#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plist/PlistLimits.h"
#include "platform/Host.h"

namespace tarnwick {

// A read-only view of one node of a parsed property list. A null view stands
// for a missing value: every accessor on it answers "absent".
class PlistNode {
  public:
    PlistNode() = default;
    explicit PlistNode(void* node) : node_(node) {}

    bool exists() const { return node_ != nullptr; }
    bool isDictionary() const;
    bool isArray() const;
    bool isString() const;

    // Dictionary member; a null view when this is no dictionary or lacks the key.
    PlistNode operator[](const char* key) const;
    bool hasKey(const char* key) const { return (*this)[key].exists(); }
    std::size_t size() const;  // members of a dictionary or array, else 0

    std::optional<std::string> string() const;
    // The elements of an array when every one is a string.
    std::optional<std::vector<std::string>> stringArray() const;
    std::vector<PlistNode> arrayItems() const;

  private:
    friend class PropertyList;
    void* node_ = nullptr;
};

// An owned property list parsed from binary or XML bytes. Every property list
// the system reads comes through here: bytes that exceed the limits, and files
// that are not regular files on a real file system, are unreadable (no value),
// exactly like malformed ones.
class PropertyList {
  public:
    [[nodiscard]] static std::optional<PropertyList> parse(std::span<const std::uint8_t> bytes,
                                                           const PlistLimits& limits = {});
    [[nodiscard]] static std::optional<PropertyList> parse(std::string_view bytes,
                                                           const PlistLimits& limits = {});
    // Links are followed; a named pipe, device, folder or kernel interface file is
    // refused without blocking, a file above `limits.maxBytes` without reading it.
    [[nodiscard]] static std::optional<PropertyList> readFile(const std::string& path,
                                                              const PlistLimits& limits = {});
    // A file of the managed Mac: on a simulated Mac, one whose links lead
    // outside its root is unreadable too.
    [[nodiscard]] static std::optional<PropertyList> readFile(const Host& host,
                                                              const std::string& path,
                                                              const PlistLimits& limits = {});

    PlistNode root() const { return PlistNode(root_.get()); }

    // A binary property list whose root is an array of copies of `items`.
    static std::vector<std::uint8_t> binaryArrayOf(const std::vector<PlistNode>& items);
    // The same with some members of dictionary items left out.
    struct TrimmedItem {
        PlistNode item;
        std::vector<std::string> droppedKeys;
    };
    static std::vector<std::uint8_t> binaryArrayOf(const std::vector<TrimmedItem>& items);

  private:
    struct Deleter {
        void operator()(void* node) const;
    };
    std::unique_ptr<void, Deleter> root_;
};

}  // namespace tarnwick
