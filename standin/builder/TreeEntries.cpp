#include "standin/builder/TreeEntries.h"

#include <algorithm>

#include "standin/builder/BuildFailure.h"
#include "standin/builder/DescriptionReader.h"
#include "standin/builder/PlistValue.h"

namespace tarnwick::standin {

namespace {

bool isMacAbsolute(std::string_view path) {
    return path.starts_with("/") || path == "~" || path.starts_with("~/") ||
           path.starts_with("$DARWIN_USER_");
}

// The root-relative path an entry writes, which must not be one the builder keeps for itself.
std::string writtenPath(const ObjectReader& reader, const PathResolver& resolve) {
    std::string path = resolve(reader.requiredString("path"), reader.at("path"));
    refuseReservedPath(path, reader.at("path"));
    return path;
}

}  // namespace

void TreeEntries::parse(std::string_view key, const nlohmann::json& value,
                        const std::string& pointer, const PathResolver& resolve,
                        const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string at = childPointer(pointer, i);
        if (key == "directories")
            parseDirectory(value[i], at, resolve);
        else if (key == "files")
            parseFile(value[i], at, resolve);
        else if (key == "propertyLists")
            parsePropertyList(value[i], at, resolve);
        else if (key == "hardLinks")
            parseHardLink(value[i], at, resolve, paths);
        else
            parseSymlink(value[i], at, resolve, paths);
    }
}

void TreeEntries::parseDirectory(const nlohmann::json& value, const std::string& pointer,
                                 const PathResolver& resolve) {
    ObjectReader reader(value, pointer, {"path", "mode"});
    directories_.push_back({pointer, writtenPath(reader, resolve), reader.mode("mode")});
}

void TreeEntries::parseFile(const nlohmann::json& value, const std::string& pointer,
                            const PathResolver& resolve) {
    ObjectReader reader(value, pointer, {"path", "content", "base64", "size", "mode"});
    File file{pointer, writtenPath(reader, resolve), {}, {}, reader.mode("mode")};
    const int sources = reader.has("content") + reader.has("base64") + reader.has("size");
    if (sources > 1) fail(pointer, "may hold only one of \"content\", \"base64\" and \"size\"");
    if (auto text = reader.string("content")) file.bytes = *text;
    if (auto encoded = reader.string("base64"))
        if (!decodeBase64(*encoded, file.bytes)) fail(reader.at("base64"), "is not valid base64");
    if (auto size = reader.integer("size")) {
        if (*size < 0) fail(reader.at("size"), "must not be negative");
        file.fillSize = static_cast<std::uint64_t>(*size);
    }
    files_.push_back(std::move(file));
}

void TreeEntries::parsePropertyList(const nlohmann::json& value, const std::string& pointer,
                                    const PathResolver& resolve) {
    ObjectReader reader(value, pointer, {"path", "format", "value", "mode"});
    const std::string path = writtenPath(reader, resolve);
    const PlistFormat format = plistFormatFrom(reader.find("format"), reader.at("format"));
    const auto* plist = reader.find("value");
    if (!plist) fail(pointer, "lacks the required key \"value\"");
    PlistHandle node = plistFromJson(*plist, reader.at("value"));
    files_.push_back(
        {pointer, path, serializePlist(node.get(), format), std::nullopt, reader.mode("mode")});
}

void TreeEntries::parseHardLink(const nlohmann::json& value, const std::string& pointer,
                                const PathResolver& resolve, const MacPaths& paths) {
    ObjectReader reader(value, pointer, {"path", "target"});
    const std::string path = writtenPath(reader, resolve);
    const std::string target = reader.requiredString("target");
    // A hard link's target is an existing file of the same simulated Mac.
    const std::string existing = isMacAbsolute(target)
                                     ? paths.rootRelative(target, reader.at("target"))
                                     : resolve(target, reader.at("target"));
    hardLinks_.push_back({pointer, path, existing});
}

void TreeEntries::parseSymlink(const nlohmann::json& value, const std::string& pointer,
                               const PathResolver& resolve, const MacPaths& paths) {
    ObjectReader reader(value, pointer, {"path", "target", "verbatim"});
    const std::string path = writtenPath(reader, resolve);
    std::string target = reader.requiredString("target");
    if (target.empty()) fail(reader.at("target"), "must not be empty");
    // An absolute target means a place on the simulated Mac; it is written as
    // the relative link text that leads there, so the Mac can be moved.
    if (!reader.boolean("verbatim").value_or(false) && isMacAbsolute(target))
        target = relativeLinkText(path, paths.rootRelative(target, reader.at("target")));
    symlinks_.push_back({pointer, path, target});
}

void TreeEntries::build(BuildContext& context) const {
    for (const auto& directory : directories_) {
        atLocation(directory.pointer, [&] { context.tree.makeDirectories(directory.path); });
        if (directory.mode) context.deferMode(directory.path, *directory.mode);
    }
    for (const auto& file : files_) {
        atLocation(file.pointer, [&] {
            if (file.fillSize)
                context.tree.writeFilledFile(file.path, *file.fillSize);
            else
                context.tree.writeFile(file.path, file.bytes);
        });
        if (file.mode) context.deferMode(file.path, *file.mode);
    }
    for (const auto& link : hardLinks_)
        atLocation(link.pointer, [&] { context.tree.makeHardLink(link.path, link.target); });
    for (const auto& link : symlinks_)
        atLocation(link.pointer, [&] { context.tree.makeSymlink(link.path, link.target); });
}

}  // namespace tarnwick::standin
