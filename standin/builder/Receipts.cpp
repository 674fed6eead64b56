#include "standin/builder/Receipts.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "core/text/TextUtilities.h"
#include "standin/builder/BuildFailure.h"
#include "standin/builder/PlistValue.h"
#include "standin/builder/StateFiles.h"
#include "standin/common/ReceiptFileList.h"
#include "standin/common/SimulatedState.h"

namespace fs = std::filesystem;

namespace tarnwick::standin {

namespace {

struct OwnedPath {
    std::string macPath;
    std::optional<unsigned> mode, uid, gid;
};

struct Receipt {
    std::string pointer;
    std::string id;
    std::string version;
    std::string prefix;  // InstallPrefixPath, as pkgutil prints it under "location:"
    std::int64_t installTime = 0;
    std::string packageFileName;
    PlistFormat format = PlistFormat::binary;
    std::vector<OwnedPath> files;
    // Installed "for me only": kept in the home, its files named relative to it.
    bool inHome = false;
    std::string volumeRoot = "/";  // the Mac path its files are relative to

    // A Mac path as the receipt's volume sees it ("/Users/alex/Applications" → "/Applications").
    std::string onVolume(const std::string& macPath) const {
        if (volumeRoot == "/") return macPath;
        if (!text::isAtOrBelow(macPath, volumeRoot)) return {};
        return macPath.size() == volumeRoot.size() ? "/" : macPath.substr(volumeRoot.size());
    }
    std::string relative(const std::string& macPath) const {
        const std::string path = onVolume(macPath);
        return path.empty() ? std::string() : receiptRelativePath(path, prefix);
    }
};

// 2024-01-01T00:00:00Z, when a description names no install time.
constexpr std::int64_t kDefaultInstallTime = 1704067200;

bool isReceiptId(const std::string& id) {
    // The identifier names the receipt's files, so it must be a plain file name.
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.size() <= 200;
}

std::optional<unsigned> number(const ObjectReader& reader, std::string_view key, unsigned limit) {
    auto value = reader.integer(key);
    if (!value) return std::nullopt;
    if (*value < 0 || *value > limit) fail(reader.at(key), "is out of range");
    return static_cast<unsigned>(*value);
}

Receipt parseReceipt(const nlohmann::json& value, const std::string& pointer,
                     const MacPaths& paths) {
    ObjectReader reader(value, pointer,
                        {"id", "version", "location", "installTime", "packageFileName", "format",
                         "files", "volume"});
    Receipt receipt;
    receipt.pointer = pointer;
    if (auto volume = reader.string("volume")) {
        if (*volume != "/" && *volume != "~")
            fail(reader.at("volume"),
                 "must be \"/\" or \"~\" (installed for the user alone), not \"" + *volume + "\"");
        receipt.inHome = *volume == "~";
        if (receipt.inHome) receipt.volumeRoot = "/" + paths.home;
    }
    receipt.id = requiredLineString(reader, "id");
    if (!isReceiptId(receipt.id))
        fail(reader.at("id"),
             "must be a plain file name of at most 200 bytes (it names the "
             "receipt's files), not \"" +
                 receipt.id + "\"");
    receipt.version = lineString(reader, "version").value_or("1.0");
    receipt.prefix = lineString(reader, "location").value_or("");
    receipt.installTime = utcDate(reader, "installTime").value_or(kDefaultInstallTime);
    receipt.packageFileName = lineString(reader, "packageFileName").value_or(receipt.id + ".pkg");
    receipt.format = plistFormatFrom(reader.find("format"), reader.at("format"));
    if (!reader.has("format")) receipt.format = PlistFormat::binary;

    const auto files = reader.array("files");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string at = childPointer(reader.at("files"), i);
        OwnedPath owned;
        if (files[i]->is_string()) {
            owned.macPath = macPathText(files[i]->get<std::string>(), at, paths);
        } else {
            ObjectReader file(*files[i], at, {"path", "mode", "uid", "gid"});
            owned.macPath = macPathText(file.requiredString("path"), file.at("path"), paths);
            if (auto mode = file.string("mode")) {
                unsigned parsed = 0;
                const bool octal = !mode->empty() && mode->size() <= 7 &&
                                   mode->find_first_not_of("01234567") == std::string::npos;
                if (octal) parsed = static_cast<unsigned>(std::stoul(*mode, nullptr, 8));
                if (!octal || (parsed & S_IFMT) == 0)
                    fail(file.at("mode"),
                         "must be an octal mode with its file type, such as "
                         "\"40755\" or \"100644\", not \"" +
                             *mode + "\"");
                owned.mode = parsed;
            }
            owned.uid = number(file, "uid", 0x7fffffff);
            owned.gid = number(file, "gid", 0x7fffffff);
        }
        if (receipt.relative(owned.macPath).empty())
            fail(at, "the path \"" + owned.macPath +
                         "\" does not lie in the package's location \"" +
                         (receipt.inHome ? "~/" : "/") + receipt.prefix + "\"");
        receipt.files.push_back(std::move(owned));
    }
    return receipt;
}

// A path that names a bundle is a folder even when the Mac no longer holds it.
bool namesBundle(const std::string& macPath) {
    static const std::set<std::string> kBundleExtensions = {
        "app",    "appex",    "bundle",      "component", "framework",       "kext", "mdimporter",
        "plugin", "prefPane", "qlgenerator", "saver",     "systemextension", "xpc"};
    return kBundleExtensions.count(text::pathExtension(macPath)) > 0;
}

unsigned defaultGroup(const std::string& macPath) {
    // The installer gives what it puts in /Applications to the admin group.
    return text::isAtOrBelow(macPath, "/Applications") ? 80 : 0;
}

// The file list of one receipt, as a real bill of materials holds it: the
// install location, every folder on the way to a listed path, the listed
// paths, and everything inside a listed folder that exists on the Mac.
std::vector<ReceiptFileEntry> fileList(const Receipt& receipt, BuildContext& context) {
    std::map<std::string, ReceiptFileEntry> entries;  // by relative path, so in tree order
    const auto add = [&](const std::string& macPath, unsigned mode, unsigned uid, unsigned gid) {
        const std::string relative = receipt.relative(macPath);
        entries.try_emplace(relative, ReceiptFileEntry{relative, mode, uid, gid});
    };
    std::set<std::string> listed;
    for (const auto& file : receipt.files) listed.insert(file.macPath);

    for (const auto& file : receipt.files) {
        const std::string onDisk = context.tree.onDisk(
            file.macPath == "/" ? std::string()
                                : context.paths.rootRelative(file.macPath, receipt.pointer));
        struct stat status {};
        const bool exists = ::lstat(onDisk.c_str(), &status) == 0;
        bool hasListedChild = false;
        for (const auto& other : listed)
            if (other != file.macPath && text::isAtOrBelow(other, file.macPath))
                hasListedChild = true;
        const unsigned mode =
            file.mode.value_or(exists                                        ? status.st_mode
                               : hasListedChild || namesBundle(file.macPath) ? 040755u
                                                                             : 0100644u);
        add(file.macPath, mode, file.uid.value_or(0),
            file.gid.value_or(defaultGroup(file.macPath)));

        // Every folder between the location and the path.
        std::string folder = text::deletingLastPathComponent(file.macPath);
        while (!receipt.relative(folder).empty()) {
            add(folder, 040755, 0, defaultGroup(folder));
            if (folder == "/") break;
            folder = text::deletingLastPathComponent(folder);
        }

        if (!exists || !S_ISDIR(status.st_mode)) continue;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(onDisk, ec), end; !ec && it != end;
             it.increment(ec)) {
            struct stat inner {};
            if (::lstat(it->path().c_str(), &inner) != 0) continue;
            const std::string relative = it->path().string().substr(onDisk.size());
            add(file.macPath + relative, inner.st_mode, 0, defaultGroup(file.macPath));
        }
    }
    std::vector<ReceiptFileEntry> list;
    for (auto& [path, entry] : entries) list.push_back(std::move(entry));
    return list;
}

plist_t receiptPlist(const Receipt& receipt) {
    plist_t plist = plist_new_dict();
    plist_dict_set_item(plist, "PackageIdentifier", newPlistString(receipt.id));
    plist_dict_set_item(plist, "PackageVersion", newPlistString(receipt.version));
    plist_dict_set_item(plist, "InstallPrefixPath", newPlistString(receipt.prefix));
    plist_dict_set_item(plist, "InstallDate", plistDate(receipt.installTime));
    plist_dict_set_item(plist, "InstallProcessName", newPlistString("installer"));
    plist_dict_set_item(plist, "PackageFileName", newPlistString(receipt.packageFileName));
    return plist;
}

}  // namespace

BuildStep parseReceipts(const nlohmann::json& value, const std::string& pointer,
                        const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    auto receipts = std::make_shared<std::vector<Receipt>>();
    std::map<std::pair<bool, std::string>, std::string> seen;  // one receipt per volume and id
    for (std::size_t i = 0; i < value.size(); ++i) {
        receipts->push_back(parseReceipt(value[i], childPointer(pointer, i), paths));
        const Receipt& receipt = receipts->back();
        auto [earlier, added] =
            seen.emplace(std::pair(receipt.inHome, receipt.id), receipt.pointer);
        if (!added)
            fail(childPointer(childPointer(pointer, i), "id"),
                 "the receipt \"" + receipt.id + "\" is already described at " + earlier->second);
    }
    return [receipts](BuildContext& context) {
        for (const auto& receipt : *receipts) {
            const std::string folder = receipt.inHome ? "/" + context.paths.home + "/" +
                                                            std::string(state::kHomeReceiptsFolder)
                                                      : std::string(state::kReceiptsFolder);
            const std::string list = encodeReceiptFileList(fileList(receipt, context));
            writePlistFile(context, folder + "/" + receipt.id + ".plist", receiptPlist(receipt),
                           receipt.format, receipt.pointer);
            atLocation(receipt.pointer, [&] {
                context.tree.writeFile(folder.substr(1) + "/" + receipt.id + ".bom", list);
            });
        }
    };
}

}  // namespace tarnwick::standin
