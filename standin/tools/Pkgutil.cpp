// The stand-in for macOS's `pkgutil`: the receipt database of the simulated
// Mac, kept where a Mac keeps it (see standin/common/SimulatedState.h): the
// volume "/" and, for packages installed "for me only", the user's home.
//   pkgutil [--volume PATH] [--regexp] --pkgs[=REGEXP] | --packages | --pkg-info ID |
//           --info ID | --files ID | --file-info PATH | --forget ID …
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <regex>

#include "core/text/TextUtilities.h"
#include "standin/common/ReceiptFileList.h"
#include "standin/common/SimulatedState.h"
#include "standin/tools/ToolContext.h"
#include "standin/tools/ToolSupport.h"

namespace tarnwick::standin {

namespace {

constexpr int kFailure = 1;

struct Receipt {
    std::string id;
    std::string version;
    std::string prefix;
    std::int64_t installTime = 0;
};

// The receipts kept in `folder` (a Mac path). A receipt whose property list is
// unreadable, not a dictionary, or names another package than its file is no receipt.
std::vector<Receipt> loadReceipts(const Host& host, const std::string& folder) {
    std::vector<Receipt> receipts;
    DIR* directory = ::opendir(host.path(folder).c_str());
    if (!directory) return receipts;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (!name.ends_with(".plist") || name.size() == 6) continue;
        const std::string id = name.substr(0, name.size() - 6);
        PlistHandle plist = readStateDictionary(host, folder + "/" + name);
        if (!plist || stringMember(plist.get(), "PackageIdentifier") != id || oneLine(id) != id)
            continue;
        receipts.push_back({id, oneLine(stringMember(plist.get(), "PackageVersion").value_or("")),
                            oneLine(stringMember(plist.get(), "InstallPrefixPath").value_or("")),
                            dateMember(plist.get(), "InstallDate").value_or(0)});
    }
    ::closedir(directory);
    // Installation order, as the database lists them.
    std::sort(receipts.begin(), receipts.end(), [](const Receipt& a, const Receipt& b) {
        return a.installTime != b.installTime ? a.installTime < b.installTime : a.id < b.id;
    });
    return receipts;
}

std::vector<ReceiptFileEntry> fileList(const Host& host, const std::string& folder,
                                       const Receipt& receipt) {
    auto text = readStateFile(host, folder + "/" + receipt.id + ".bom");
    return text ? decodeReceiptFileList(*text) : std::vector<ReceiptFileEntry>();
}

struct Session {
    ToolContext& context;
    std::string volume = "/";  // as named on the command line, then as the tool prints it
    bool regexp = false;
    bool homeVolume = false;
    std::string folder;             // where the chosen volume keeps its receipts (a Mac path)
    std::string volumeMacPath;      // the chosen volume's own path
    std::vector<Receipt> receipts;  // of the chosen volume

    // The receipt database of `--volume`: "/" keeps its receipts in the system's
    // folder, a home folder ("~", "/Users/alex") in its Library; the home of the
    // user it belongs to is printed as "~", as in the capture of a real Mac.
    void chooseVolume() {
        const Host& host = context.host;
        const std::string home = host.macPath(host.home).value_or("/");
        const std::string named = volume == "~" || volume.starts_with("~/")
                                      ? home + volume.substr(1)
                                      : macPathOfArgument(host, volume);
        volumeMacPath = named;
        if (named == "/") {
            volume = "/";
            folder = state::kReceiptsFolder;
        } else if (named == home || isHomeFolder(named)) {
            homeVolume = true;
            if (named == home) volume = "~";
            folder = named + "/" + std::string(state::kHomeReceiptsFolder);
        } else {
            return;  // another volume holds no receipts here
        }
        receipts = loadReceipts(host, folder);
    }

    // A user's home folder of the Mac ("/Users/name"), not a volume.
    bool isHomeFolder(const std::string& macPath) const {
        const auto parts = text::pathComponents(macPath);
        struct stat status {};
        return parts.size() == 2 && parts[0] == "Users" && parts[1] != "Shared" &&
               ::lstat(context.host.path(macPath).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }

    // The receipt named `id` (or, with --regexp, the first whose id matches it).
    const Receipt* find(const std::string& id) const {
        for (const auto& receipt : receipts)
            if (receipt.id == id) return &receipt;
        if (regexp) {
            try {
                const std::regex pattern(id, std::regex::extended);
                for (const auto& receipt : receipts)
                    if (std::regex_search(receipt.id, pattern)) return &receipt;
            } catch (const std::regex_error&) {
            }
        }
        return nullptr;
    }

    int noReceipt(const std::string& id) {
        context.err << "No receipt for '" << oneLine(id) << "' found at '" << oneLine(volume)
                    << "'.\n";
        return kFailure;
    }

    int packages(const std::optional<std::string>& pattern) {
        std::optional<std::regex> filter;
        if (pattern) {
            try {
                filter.emplace(*pattern, std::regex::extended);
            } catch (const std::regex_error&) {
                context.err << "Error: Invalid regular expression '" << oneLine(*pattern) << "'.\n";
                return kFailure;
            }
        }
        for (const auto& receipt : receipts)
            if (!filter || std::regex_search(receipt.id, *filter))
                context.out << receipt.id << '\n';
        return 0;
    }

    int packageInfo(const std::string& id) {
        const Receipt* receipt = find(id);
        if (!receipt) return noReceipt(id);
        context.out << "package-id: " << receipt->id << '\n'
                    << "version: " << receipt->version << '\n'
                    << "volume: " << oneLine(volume) << '\n'
                    << "location:" << (receipt->prefix.empty() ? "" : " ") << receipt->prefix
                    << '\n'
                    << "install-time: " << receipt->installTime << '\n';
        return 0;
    }

    int files(const std::string& id) {
        const Receipt* receipt = find(id);
        if (!receipt) return noReceipt(id);
        for (const auto& entry : fileList(context.host, folder, *receipt))
            if (entry.path.starts_with("./")) context.out << oneLine(entry.path.substr(2)) << '\n';
        return 0;
    }

    int fileInfo(const std::string& argument) {
        const std::string macPath = macPathOfArgument(context.host, argument);
        context.out << "\nvolume: " << oneLine(volume) << "\npath: " << oneLine(macPath) << '\n';
        // A home's receipts name their files relative to the home.
        std::string onVolume = macPath;
        if (homeVolume)
            onVolume = !text::isAtOrBelow(macPath, volumeMacPath) ? std::string()
                       : macPath.size() == volumeMacPath.size()
                           ? std::string("/")
                           : macPath.substr(volumeMacPath.size());
        for (const auto& receipt : receipts) {
            const std::string relative =
                onVolume.empty() ? std::string() : receiptRelativePath(onVolume, receipt.prefix);
            if (relative.empty()) continue;
            for (const auto& entry : fileList(context.host, folder, receipt)) {
                if (entry.path != relative) continue;
                context.out << "\npkgid: " << receipt.id << "\npkg-version: " << receipt.version
                            << "\ninstall-time: " << receipt.installTime << "\nuid: " << entry.uid
                            << "\ngid: " << entry.gid << "\nmode: " << std::oct << entry.mode
                            << std::dec << '\n';
                break;
            }
        }
        return 0;
    }

    int forget(const std::string& id) {
        // An unknown receipt is named as such whoever asks (the capture ran it without
        // sudo); the user owns the receipts of a home, the system's need root.
        const Receipt* receipt = find(id);
        if (!receipt) return noReceipt(id);
        if (!homeVolume && !runsAsRoot()) {
            context.err << "Must be run as root.\n";
            return kFailure;
        }
        const std::string base = context.host.path(folder) + "/" + receipt->id;
        if (::unlink((base + ".plist").c_str()) != 0) {
            context.err << "Unable to forget package '" << receipt->id << "' on '"
                        << oneLine(volume) << "'.\n";
            return kFailure;
        }
        ::unlink((base + ".bom").c_str());
        context.out << "Forgot package '" << receipt->id << "' on '" << oneLine(volume) << "'.\n";
        receipts.erase(receipts.begin() + (receipt - receipts.data()));
        return 0;
    }
};

void printUsage(std::ostream& out) {
    out << "Usage: pkgutil [OPTIONS] [COMMANDS] ...\n"
           "\n"
           "Options:\n"
           "  --help, -h                 Show this usage guide\n"
           "  --verbose, -v              Show contextual information and format for easy "
           "reading\n"
           "  --force, -f                Perform all operations without asking for "
           "confirmation\n"
           "  --volume PATH              Perform all operations on the specified volume or "
           "home directory\n"
           "  --regexp                   Try all PKGID arguments as regular expressions\n"
           "\n"
           "Receipt Database Commands:\n"
           "  --pkgs, --packages         List all currently installed package IDs on --volume\n"
           "  --pkgs=REGEXP              List package IDs on --volume that match REGEXP\n"
           "  --files PKGID              List files installed by the specified package\n"
           "  --pkg-info PKGID           Show metadata about PKGID\n"
           "  --forget PKGID             Discard receipt data for the specified package\n"
           "  --file-info PATH           Show metadata known about PATH\n";
}

int usageError(ToolContext& context, const std::string& problem) {
    context.err << "Error: " << oneLine(problem) << "\n";
    printUsage(context.err);
    return kFailure;
}

// A command with its argument, in the order given: options apply to all of them.
struct Command {
    std::string name;
    std::optional<std::string> argument;
};

}  // namespace

int runPkgutil(ToolContext& context, const Arguments& arguments) {
    Session session{context};
    std::vector<Command> commands;
    static const std::vector<std::string> withArgument = {"--pkg-info", "--info", "--files",
                                                          "--file-info", "--forget"};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto equals = argument.find('=');
        const std::string name = argument.starts_with("--") && equals != std::string::npos
                                     ? argument.substr(0, equals)
                                     : argument;
        const std::optional<std::string> attached = name.size() < argument.size()
                                                        ? std::optional(argument.substr(equals + 1))
                                                        : std::nullopt;
        if (name == "--help" || name == "-h") {
            printUsage(context.out);
            return 0;
        } else if (name == "--verbose" || name == "-v" || name == "--force" || name == "-f") {
            // Neither changes what the simulated database answers.
        } else if (name == "--regexp") {
            session.regexp = true;
        } else if (name == "--volume") {
            if (!attached && i + 1 >= arguments.size())
                return usageError(context, "Option --volume requires an argument.");
            session.volume = attached ? *attached : arguments[++i];
        } else if (name == "--pkgs" || name == "--packages") {
            commands.push_back({"--pkgs", attached});
        } else if (std::find(withArgument.begin(), withArgument.end(), name) !=
                   withArgument.end()) {
            if (!attached && i + 1 >= arguments.size())
                return usageError(context, "Command " + name + " requires an argument.");
            commands.push_back(
                {name == "--info" ? "--pkg-info" : name, attached ? *attached : arguments[++i]});
        } else {
            return usageError(context, "Unknown option or command '" + argument + "'.");
        }
    }
    if (commands.empty()) return usageError(context, "No command given.");

    session.chooseVolume();

    int status = 0;
    for (const auto& command : commands) {
        int result = 0;
        if (command.name == "--pkgs")
            result = session.packages(command.argument);
        else if (command.name == "--pkg-info")
            result = session.packageInfo(*command.argument);
        else if (command.name == "--files")
            result = session.files(*command.argument);
        else if (command.name == "--file-info")
            result = session.fileInfo(*command.argument);
        else
            result = session.forget(*command.argument);
        status = std::max(status, result);
    }
    return status;
}

}  // namespace tarnwick::standin
