// The stand-in for macOS's `tccutil`: privacy grants are state of the simulated
// Mac (state::kPrivacyGrants); an identifier is known when a grant names it or an
// application in /Applications or ~/Applications carries it.
//   tccutil reset SERVICE [BUNDLE_ID]
//     "Successfully reset SERVICE approval status for ID", exit 0
//     unknown identifier: "tccutil: No such bundle identifier …(OSStatus error -10814.)", exit 64
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "standin/common/PlistSupport.h"
#include "standin/common/SimulatedState.h"
#include "standin/tools/ToolContext.h"
#include "standin/tools/ToolSupport.h"

namespace fs = std::filesystem;

namespace tarnwick::standin {
namespace {

constexpr int kUnknownBundle = 64;
constexpr int kFailure = 70;
constexpr int kUsage = 64;

constexpr std::array kServices{
    "All",
    "Accessibility",
    "AddressBook",
    "AppleEvents",
    "Calendar",
    "Camera",
    "ListenEvent",
    "Microphone",
    "Photos",
    "PostEvent",
    "Reminders",
    "ScreenCapture",
    "SystemPolicyAllFiles",
    "SystemPolicyDesktopFolder",
    "SystemPolicyDocumentsFolder",
    "SystemPolicyDownloadsFolder",
    "BluetoothAlways",
};

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string bundleIdentifierAt(const fs::path& bundle) {
    for (const char* relative : {"Contents/Info.plist", "Info.plist"}) {
        std::ifstream in(bundle / relative, std::ios::binary);
        if (!in) continue;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        auto plist = parsePlist(bytes.str());
        if (plist && plist_get_node_type(plist.get()) == PLIST_DICT)
            return plistString(plist_dict_get_item(plist.get(), "CFBundleIdentifier"));
    }
    return {};
}

// Whether an application of the Mac (two folder levels deep, as discovery looks) has `id`.
bool installedApplicationHas(const Host& host, const std::string& id) {
    for (const std::string& folder : {host.path("/Applications"), host.homePath("Applications")}) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().extension() == ".app") {
                if (lowercased(bundleIdentifierAt(it->path())) == id) return true;
                it.disable_recursion_pending();
            } else if (it.depth() >= 1) {
                it.disable_recursion_pending();
            }
        }
    }
    return false;
}

}  // namespace

int runTccutil(ToolContext& context, const Arguments& arguments) {
    if (arguments.size() < 2 || arguments.size() > 3 || arguments[0] != "reset") {
        context.err << "Usage: tccutil reset SERVICE [BUNDLE_ID]\n";
        return kUsage;
    }
    const std::string& kind = arguments[1];
    const std::string id = arguments.size() == 3 ? arguments[2] : std::string();
    if (std::find(kServices.begin(), kServices.end(), kind) == kServices.end()) {
        context.err << "tccutil: Failed to reset " << oneLine(kind) << " approval status"
                    << (id.empty() ? std::string() : " for " + oneLine(id)) << '\n';
        return kFailure;
    }

    PlistHandle state = readStateDictionary(context.host, state::kPrivacyGrants);
    const std::string wanted = lowercased(id);
    bool granted = false;
    if (state)
        for (plist_t grant : dictionaryItems(state.get(), "grants"))
            granted = granted || lowercased(stringMember(grant, "Client").value_or("")) == wanted;
    if (!id.empty() && !granted && !installedApplicationHas(context.host, wanted)) {
        context.err << "tccutil: No such bundle identifier \"" << oneLine(id)
                    << "\": The operation couldn\u2019t be completed. (OSStatus error -10814.)\n";
        return kUnknownBundle;
    }

    if (state) {
        plist_t grants = plist_dict_get_item(state.get(), "grants");
        bool changed = false;
        for (uint32_t i = grants && plist_get_node_type(grants) == PLIST_ARRAY
                              ? plist_array_get_size(grants)
                              : 0;
             i-- > 0;) {
            plist_t grant = plist_array_get_item(grants, i);
            const bool client =
                id.empty() || lowercased(stringMember(grant, "Client").value_or("")) == wanted;
            const bool service =
                kind == "All" || stringMember(grant, "Service") == "kTCCService" + kind;
            if (client && service) {
                plist_array_remove_item(grants, i);
                changed = true;
            }
        }
        if (changed && !writeStateFile(context.host, state::kPrivacyGrants,
                                       serializePlist(state.get(), PlistFormat::xml))) {
            context.err << "tccutil: Failed to reset " << kind << " approval status for "
                        << oneLine(id) << '\n';
            return kFailure;
        }
    }
    context.out << "Successfully reset " << kind << " approval status"
                << (id.empty() ? std::string() : " for " + oneLine(id)) << '\n';
    return 0;
}

}  // namespace tarnwick::standin
