// The `lsregister` tool of a simulated Mac: `-dump` lists the LaunchServices
// registrations that the simulated Mac keeps (standin/common/SystemStateStore.h)
// in the record layout of the real dump: records separated by 80 "-", keys
// padded so values start at column 29, bundle paths followed by their handle.
// `-u PATH` drops the registrations of a path, `-gc` is accepted silently.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "standin/common/SystemStateStore.h"
#include "standin/tools/ToolContext.h"

namespace tarnwick::standin {

namespace {

void printField(std::ostream& out, std::string_view key, std::string_view value) {
    std::string padded(key);
    padded += ':';
    padded.resize(std::max<std::size_t>(padded.size(), 28), ' ');
    out << padded << value << '\n';
}

std::string handleText(unsigned handle) {
    char text[24];
    std::snprintf(text, sizeof text, " (0x%x)", handle);
    return text;
}

std::string databasePath(const ToolContext& context) {
    return context.host.userCacheDir
               ? launchServicesDatabasePath(*context.host.userCacheDir)
               : context.host.root + "/" + launchServicesDatabasePath(std::string_view());
}

// The registrations on record; nullopt (after a message) when the store is unreadable.
std::optional<std::vector<LaunchServicesRegistration>> readRecords(ToolContext& context) {
    const std::string database = databasePath(context);
    std::ifstream in(database, std::ios::binary);
    if (!in) return std::vector<LaunchServicesRegistration>();
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto decoded = decodeLaunchServicesDatabase(bytes.str());
    if (!decoded)
        context.err << "lsregister: the LaunchServices database at " << database
                    << " cannot be read\n";
    return decoded;
}

// Drops every registration of `path`. Like the real tool, a path that is gone
// from disk still loses its record but the tool exits 1.
int unregister(ToolContext& context, const std::string& path) {
    auto records = readRecords(context);
    if (!records) return 1;
    const auto before = records->size();
    std::erase_if(*records, [&](const LaunchServicesRegistration& r) { return r.path == path; });
    if (records->size() != before) {
        std::ofstream out(databasePath(context), std::ios::binary | std::ios::trunc);
        out << encodeLaunchServicesDatabase(*records);
        if (!out.flush()) {
            context.err << "lsregister: cannot write the LaunchServices database\n";
            return 1;
        }
    }
    struct stat status {};
    const bool exists =
        path.starts_with("/") && ::lstat(context.host.path(path).c_str(), &status) == 0;
    return exists ? 0 : 1;
}

int dump(ToolContext& context) {
    auto read = readRecords(context);
    if (!read) return 1;
    std::vector<LaunchServicesRegistration> records = std::move(*read);
    const std::string separator(80, '-');
    for (const auto& record : records) {
        context.out << separator << '\n';
        printField(context.out, "path", record.path + handleText(record.handle));
        printField(context.out, "name", record.name);
        printField(context.out, "identifier", record.identifier);
        if (!record.version.empty()) printField(context.out, "version", record.version);
    }
    return 0;
}

}  // namespace

int runLsregister(ToolContext& context, const Arguments& arguments) {
    if (arguments.size() == 1 && arguments.front() == "-dump") return dump(context);
    if (arguments.size() == 2 && arguments.front() == "-u")
        return unregister(context, arguments[1]);
    // Garbage collection finds nothing more to drop in the simulated store.
    if (!arguments.empty() && arguments.front() == "-gc" &&
        (arguments.size() == 1 || (arguments.size() == 2 && arguments[1] == "-f")))
        return 0;
    return reportNotSimulated(context, arguments);
}

}  // namespace tarnwick::standin
