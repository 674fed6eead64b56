#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/builder/BuildContext.h"

namespace tarnwick::standin {

// Free-form contents of the tree: folders, files, property lists, hard links
// and symbolic links. The same members describe them at the top level (with
// Mac paths) and inside a bundle (with paths relative to the bundle).
class TreeEntries {
  public:
    static constexpr std::string_view kKeys[] = {"directories", "files", "propertyLists",
                                                 "hardLinks", "symlinks"};

    // Parses the member `key` of a description object.
    void parse(std::string_view key, const nlohmann::json& value, const std::string& pointer,
               const PathResolver& resolve, const MacPaths& paths);
    // Writes folders, files, property lists, hard links, then symbolic links.
    void build(BuildContext& context) const;

  private:
    struct Directory {
        std::string pointer, path;
        std::optional<unsigned> mode;
    };
    struct File {
        std::string pointer, path, bytes;
        std::optional<std::uint64_t> fillSize;
        std::optional<unsigned> mode;
    };
    struct Link {
        std::string pointer, path, target;
    };

    void parseDirectory(const nlohmann::json& value, const std::string& pointer,
                        const PathResolver& resolve);
    void parseFile(const nlohmann::json& value, const std::string& pointer,
                   const PathResolver& resolve);
    void parsePropertyList(const nlohmann::json& value, const std::string& pointer,
                           const PathResolver& resolve);
    void parseHardLink(const nlohmann::json& value, const std::string& pointer,
                       const PathResolver& resolve, const MacPaths& paths);
    void parseSymlink(const nlohmann::json& value, const std::string& pointer,
                      const PathResolver& resolve, const MacPaths& paths);

    std::vector<Directory> directories_;
    std::vector<File> files_;  // property lists are files with their serialized bytes
    std::vector<Link> hardLinks_;
    std::vector<Link> symlinks_;
};

}  // namespace tarnwick::standin
