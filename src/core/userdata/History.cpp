#include "core/userdata/History.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/remover/RemovalActions.h"
#include "core/remover/Restore.h"
#include "core/text/Utf8.h"
#include "core/userdata/HistoryFile.h"
#include "core/userdata/UserFolder.h"

namespace tarnwick::UserData {
namespace {

constexpr std::string_view kHistoryFolder = "History";
constexpr std::string_view kSuffix = ".json";
constexpr std::size_t kMaxEntryBytes = 64u << 20;  // far above any real removal
constexpr std::size_t kMaxSubjectBytes = 60;

std::string timeText(std::chrono::system_clock::time_point when, const char* format) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, format, &utc));
}

// A file-name form of the subject: letters, digits and any other Unicode
// character kept, everything else one "-".
std::string nameOfSubject(const std::string& subject) {
    std::string name;
    for (std::size_t i = 0; i < subject.size() && name.size() < kMaxSubjectBytes;) {
        const std::size_t length = text::utf8SequenceLength(subject, i);
        const char c = subject[i];
        if (length > 1) {
            name.append(subject, i, length);
            i += length;
            continue;
        }
        ++i;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_';
        if (plain)
            name += c;
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && (name.back() == '-' || name.back() == '.')) name.pop_back();
    return name.empty() ? "removal" : name;
}

bool isPlainName(const std::string& id) {
    return !id.empty() && id.size() < 250 && id.front() != '.' &&
           id.find('/') == std::string::npos && id.find('\0') == std::string::npos;
}

bool exists(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The file an id names: "ID.json", or a foreign file listed by its full name.
std::string fileNameOf(int folder, const std::string& id) {
    const std::string json = id + std::string(kSuffix);
    if (exists(folder, json) || id.ends_with(kSuffix)) return json;
    return id;
}

std::string idOf(const std::string& fileName) {
    return fileName.ends_with(kSuffix) ? fileName.substr(0, fileName.size() - kSuffix.size())
                                       : fileName;
}

HistoryEntry readEntry(const Host& host, const OpenedFolder& history, const std::string& fileName) {
    HistoryEntry entry;
    entry.id = idOf(fileName);
    if (!fileName.ends_with(kSuffix)) {
        entry.problem = "it is not a history file (no .json name)";
        return entry;
    }
    auto content = readOwnFile(history.folder.get(), history.path, fileName, kMaxEntryBytes);
    if (auto* problem = std::get_if<FileProblem>(&content)) {
        entry.problem = problem->reason;
    } else {
        auto decoded = decodeHistoryFile(host, std::get<std::string>(content));
        if (auto* problem = std::get_if<FileProblem>(&decoded))
            entry.problem = problem->reason;
        else
            entry = std::move(std::get<HistoryEntry>(decoded));
    }
    entry.id = idOf(fileName);
    return entry;
}

}  // namespace

std::variant<std::string, SaveFailure> saveToHistory(const Host& host, RemovalKind kind,
                                                     const std::string& subject,
                                                     const RemovalReport& report,
                                                     std::chrono::system_clock::time_point when) {
    if (!changedAnything(report)) return std::string();
    OpenedFolder history = openTarnwickFolder(host, kHistoryFolder, true);
    if (!history.folder) return SaveFailure{history.error};
    HistoryEntry entry;
    entry.savedAt = timeText(when, "%Y-%m-%dT%H:%M:%SZ");
    entry.kind = kind;
    entry.subject = subject;
    const std::string content = encodeHistoryFile(host, entry, report);
    const std::string base = timeText(when, "%Y-%m-%d-%H%M%S-") + nameOfSubject(subject);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string id = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        const int error =
            writeFileAtomically(history.folder.get(), id + std::string(kSuffix), content, false);
        if (error == 0) return id;
        if (error != EEXIST)
            return SaveFailure{"cannot write to " + history.path + ": " + std::strerror(error)};
    }
    return SaveFailure{"too many removals of " + subject + " in one second"};
}

bool changedAnything(const RemovalReport& report) {
    return std::any_of(report.actions.begin(), report.actions.end(), [](const ItemActionLog& line) {
        return line.succeeded && !line.action.ends_with("Check") &&
               !line.action.starts_with("Dry-Run ");
    });
}

HistoryListing readHistory(const Host& host) {
    HistoryListing listing;
    bool missing = false;
    const OpenedFolder history = openTarnwickFolder(host, kHistoryFolder, false, &missing);
    if (!history.folder) {
        if (!missing) listing.error = history.error;
        return listing;
    }
    for (const auto& name : visibleNames(history.folder.get()))
        listing.entries.push_back(readEntry(host, history, name));
    // Names begin with the time, so the newest sorts last.
    std::reverse(listing.entries.begin(), listing.entries.end());
    return listing;
}

HistoryEntry readHistoryEntry(const Host& host, const std::string& id) {
    HistoryEntry entry;
    entry.id = id;
    if (!isPlainName(id)) {
        entry.problem = "\"" + id + "\" is not the id of a history entry";
        return entry;
    }
    const OpenedFolder history = openTarnwickFolder(host, kHistoryFolder, false);
    if (!history.folder) {
        entry.problem = history.error;
        return entry;
    }
    const std::string fileName = fileNameOf(history.folder.get(), id);
    if (!exists(history.folder.get(), fileName)) {
        entry.problem = "there is no history entry " + id;
        return entry;
    }
    return readEntry(host, history, fileName);
}

std::string forgetHistoryEntry(const Host& host, const std::string& id) {
    if (!isPlainName(id)) return "\"" + id + "\" is not the id of a history entry";
    const OpenedFolder history = openTarnwickFolder(host, kHistoryFolder, false);
    if (!history.folder) return history.error;
    const std::string fileName = fileNameOf(history.folder.get(), id);
    if (::unlinkat(history.folder.get(), fileName.c_str(), 0) == 0) return {};
    if (errno == ENOENT) return "there is no history entry " + id;
    return "cannot remove " + history.path + "/" + fileName + ": " + std::strerror(errno);
}

int puttableBackCount(const Host& host, const std::vector<ItemActionLog>& actions) {
    int count = 0;
    for (const auto& line : actions)
        if (line.succeeded && line.trashedItem &&
            (line.action == SafetyRemover::kActionMoveToTrash ||
             line.action == SafetyRemover::kActionMoveToTrashAdmin) &&
            SafetyRemover::putBackRefusal(host, line).empty())
            ++count;
    return count;
}

std::string leftoverSubject(const std::vector<std::string>& groupNames) {
    if (groupNames.empty()) return "Leftovers";
    if (groupNames.size() == 1) return groupNames.front();
    return groupNames.front() + " and " + std::to_string(groupNames.size() - 1) + " more";
}

}  // namespace tarnwick::UserData
