// The `lsregister` tool of a simulated Mac: `-dump` lists the LaunchServices
// registrations that the simulated Mac keeps (standin/common/SystemStateStore.h)
// in the record layout of the real dump: records separated by 80 "-", keys
// padded so values start at column 29, bundle paths followed by their handle.
#include <algorithm>
#include <cstdio>
#include <fstream>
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

int dump(ToolContext& context) {
    const std::string database =
        context.host.userCacheDir
            ? launchServicesDatabasePath(*context.host.userCacheDir)
            : context.host.root + "/" + launchServicesDatabasePath(std::string_view());
    std::vector<LaunchServicesRegistration> records;
    std::ifstream in(database, std::ios::binary);
    if (in) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        auto decoded = decodeLaunchServicesDatabase(bytes.str());
        if (!decoded) {
            context.err << "lsregister: the LaunchServices database at " << database
                        << " cannot be read\n";
            return 1;
        }
        records = std::move(*decoded);
    }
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
    return reportNotSimulated(context, arguments);
}

}  // namespace tarnwick::standin
