#include "core/userdata/KeepList.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/system/PathUtilities.h"
#include "core/text/JsonText.h"
#include "core/text/TextUtilities.h"
#include "core/userdata/UserFolder.h"

namespace tarnwick::UserData {
namespace {

constexpr const char* kFileName = "Keep.json";
constexpr const char* kFormat = "Tarnwick keep list";
constexpr std::size_t kMaxBytes = 4u << 20;
constexpr std::size_t kMaxDepth = 4;

struct Stored {
    std::vector<std::string> macPaths;
    std::vector<std::string> identifiers;
};

std::optional<std::string> decode(std::string_view text, Stored& stored) {
    std::string error;
    const auto json = text::parseJsonTextWithin(text, kMaxDepth, error);
    if (!json) return "it is not JSON (" + error + ")";
    if (!json->is_object() || json->value("format", Json()) != kFormat)
        return std::string("it is not a Tarnwick keep list");
    for (auto [key, into] :
         {std::pair{"paths", &stored.macPaths}, std::pair{"identifiers", &stored.identifiers}}) {
        const auto found = json->find(key);
        if (found == json->end() || !found->is_array())
            return std::string("it is damaged: no \"") + key + "\" list";
        for (const auto& value : *found) {
            if (!value.is_string())
                return std::string("it is damaged: \"") + key + "\" holds a non-text value";
            into->push_back(value.get<std::string>());
        }
    }
    return std::nullopt;
}

// The stored list, or why it cannot be used. No file is an empty list.
std::optional<std::string> load(const Host& host, Stored& stored) {
    bool missing = false;
    const OpenedFolder folder = openTarnwickFolder(host, "", false, &missing);
    if (!folder.folder) return missing ? std::nullopt : std::optional(folder.error);
    auto content = readOwnFile(folder.folder.get(), folder.path, kFileName, kMaxBytes);
    if (auto* problem = std::get_if<FileProblem>(&content)) {
        if (problem->reason == "it is gone") return std::nullopt;
        return "The keep list " + folder.path + "/" + kFileName +
               " cannot be used: " + problem->reason;
    }
    if (auto problem = decode(std::get<std::string>(content), stored))
        return "The keep list " + folder.path + "/" + kFileName + " cannot be used: " + *problem;
    return std::nullopt;
}

std::string save(const Host& host, const Stored& stored) {
    const OpenedFolder folder = openTarnwickFolder(host, "", true);
    if (!folder.folder) return folder.error;
    const std::string content = text::jsonText(Json{
        {"format", kFormat},
        {"version", 1},
        {"paths", stored.macPaths},
        {"identifiers", stored.identifiers},
    });
    if (const int error = writeFileAtomically(folder.folder.get(), kFileName, content, true))
        return "cannot write the keep list in " + folder.path + ": " + std::strerror(error);
    return {};
}

// What the file holds for an entry: the Mac's own path, or the identifier.
std::variant<std::string, FileProblem> storedForm(const Host& host, const std::string& entry) {
    if (isIdentifierEntry(entry)) return text::asciiLowercased(entry);
    if (!isPathEntry(entry))
        return FileProblem{"\"" + entry +
                           "\" is neither a path (starting with / or ~) nor an "
                           "identifier such as com.example.app"};
    const std::string path = PathUtilities::standardizedPath(host, entry);
    auto mac = host.macPath(path);
    if (!mac || (host.isSimulated() && !PathUtilities::liesInsideHost(host, path)))
        return FileProblem{path + " is not inside the Mac"};
    return *mac;
}

}  // namespace

bool isPathEntry(const std::string& entry) {
    return entry.starts_with('/') || entry.starts_with('~');
}

bool isIdentifierEntry(const std::string& entry) {
    if (entry.empty() || entry.size() > 255 || entry.front() == '.' || entry.front() == '-' ||
        entry.find('.') == std::string::npos)
        return false;
    return std::all_of(entry.begin(), entry.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

KeepListRead readKeepList(const Host& host) {
    KeepListRead read;
    Stored stored;
    if ((read.problem = load(host, stored))) return read;
    for (const auto& mac : stored.macPaths)
        if (mac.starts_with('/')) read.list.paths.push_back(host.path(mac));
    for (const auto& identifier : stored.identifiers)
        read.list.identifiers.push_back(text::asciiLowercased(identifier));
    return read;
}

std::string addToKeepList(const Host& host, const std::string& entry) {
    auto form = storedForm(host, entry);
    if (auto* problem = std::get_if<FileProblem>(&form)) return problem->reason;
    Stored stored;
    if (auto problem = load(host, stored)) return *problem + "; nothing was changed";
    auto& list = isIdentifierEntry(entry) ? stored.identifiers : stored.macPaths;
    const std::string& value = std::get<std::string>(form);
    if (std::find(list.begin(), list.end(), value) != list.end()) return {};
    list.push_back(value);
    return save(host, stored);
}

std::string removeFromKeepList(const Host& host, const std::string& entry) {
    auto form = storedForm(host, entry);
    if (auto* problem = std::get_if<FileProblem>(&form)) return problem->reason;
    Stored stored;
    if (auto problem = load(host, stored)) return *problem + "; nothing was changed";
    auto& list = isIdentifierEntry(entry) ? stored.identifiers : stored.macPaths;
    const auto found = std::find(list.begin(), list.end(), std::get<std::string>(form));
    if (found == list.end()) return entry + " is not in the keep list";
    list.erase(found);
    return save(host, stored);
}

}  // namespace tarnwick::UserData
