// The stand-in for macOS's `defaults`: a domain is the simulated user's
// preferences file ~/Library/Preferences/DOMAIN.plist.
//   defaults delete DOMAIN        removes the domain, silent, exit 0
//   defaults delete DOMAIN KEY    removes one key
//   missing: "Domain (DOMAIN) not found." / "Defaults have not been changed.", exit 1
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>

#include "platform/NoFollowFolders.h"
#include "standin/common/PlistSupport.h"
#include "standin/tools/ToolContext.h"

namespace tarnwick::standin {
namespace {

constexpr int kFailure = 1;

int notFound(ToolContext& context, const std::string& domain) {
    context.err << "Domain (" << domain << ") not found.\nDefaults have not been changed.\n";
    return kFailure;
}

}  // namespace

int runDefaults(ToolContext& context, const Arguments& arguments) {
    if (arguments.size() < 2 || arguments.size() > 3 || arguments[0] != "delete") {
        context.err << "defaults (simulated): only \"defaults delete DOMAIN [KEY]\" is imitated\n";
        return kFailure;
    }
    // As on a Mac, these name the global domain, every application's settings.
    const bool global =
        arguments[1] == "-g" || arguments[1] == "-globalDomain" || arguments[1] == "NSGlobalDomain";
    const std::string domain = global ? ".GlobalPreferences" : arguments[1];
    if (domain.empty() || domain.find('/') != std::string::npos ||
        (domain.front() == '.' && !global))
        return notFound(context, arguments[1]);
    const std::string file = context.host.homePath("Library/Preferences/" + domain + ".plist");

    if (arguments.size() == 2) {
        // Within the Mac only: the folders on the way are opened without following links.
        int error = 0;
        platform::FolderDescriptor folder =
            platform::openFolderWithoutLinks(context.host.homePath("Library/Preferences"), error);
        if (!folder || ::unlinkat(folder.get(), (domain + ".plist").c_str(), 0) != 0)
            return notFound(context, arguments[1]);
        return 0;
    }
    const std::string& key = arguments[2];
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto plist = in ? parsePlist(bytes.str()) : PlistHandle();
    if (!plist || plist_get_node_type(plist.get()) != PLIST_DICT) return notFound(context, domain);
    if (!plist_dict_get_item(plist.get(), key.c_str())) {
        context.err << "\nThe domain/default pair of (" << domain << ", " << key
                    << ") does not exist\n";
        return kFailure;
    }
    plist_dict_remove_item(plist.get(), key.c_str());
    const bool binary = bytes.str().starts_with("bplist");
    const std::string updated =
        serializePlist(plist.get(), binary ? PlistFormat::binary : PlistFormat::xml);
    const std::string temporary = file + ".new-" + std::to_string(::getpid());
    if (!(std::ofstream(temporary, std::ios::binary) << updated) ||
        std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        context.err << "defaults: could not write " << domain << '\n';
        return kFailure;
    }
    return 0;
}

}  // namespace tarnwick::standin
