// The stand-in for macOS's `codesign`: verifies and displays the simulated
// signatures that the builder stores inside bundles (see CodeSignatureStore.h).
//   codesign --verify [--strict | --no-strict] [-v…] PATH…
//   codesign -d [-v… | --verbose=N] [--entitlements - [--xml]] PATH…
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "standin/common/BundleSeal.h"
#include "standin/common/CodeSignatureStore.h"
#include "standin/tools/ToolContext.h"

namespace fs = std::filesystem;

namespace tarnwick::standin {

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;

struct Request {
    bool display = false;
    bool verify = false;
    int verbosity = 0;
    bool strict = false;
    bool entitlements = false;
    bool xml = false;
    std::vector<std::string> paths;
};

int usage(ToolContext& context, const std::string& problem) {
    context.err
        << "codesign: " << problem << "\n"
        << "Usage: codesign --verify [--strict | --no-strict] [-v] path ...\n"
        << "       codesign -d [-v] [--verbose=level] [--entitlements - [--xml]] path ...\n";
    return kUsage;
}

std::optional<Request> parse(ToolContext& context, const Arguments& arguments, int& status) {
    Request request;
    int verboseFlags = 0;
    std::optional<int> explicitVerbosity;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded) {
            request.paths.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--verify") {
            request.verify = true;
        } else if (argument == "--display") {
            request.display = true;
        } else if (argument == "--strict" || argument.starts_with("--strict=")) {
            request.strict = true;
        } else if (argument == "--no-strict") {
            request.strict = false;
        } else if (argument == "--xml") {
            request.xml = true;
        } else if (argument == "--verbose") {
            ++verboseFlags;
        } else if (argument.starts_with("--verbose=")) {
            const std::string level = argument.substr(10);
            if (level.empty() || level.size() > 3 ||
                !std::all_of(level.begin(), level.end(),
                             [](char c) { return c >= '0' && c <= '9'; })) {
                status = usage(context, "invalid verbosity level `" + level + "'");
                return std::nullopt;
            }
            explicitVerbosity = std::stoi(level);
        } else if (argument == "--entitlements") {
            if (i + 1 >= arguments.size()) {
                status = usage(context, "option `--entitlements' requires an argument");
                return std::nullopt;
            }
            const std::string& target = arguments[++i];
            if (target != "-" && target != ":-") {
                status = usage(
                    context,
                    "the simulated codesign writes entitlements only to standard output (\"-\"), "
                    "not to `" +
                        target + "'");
                return std::nullopt;
            }
            request.entitlements = true;
        } else if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
            for (char flag : argument.substr(1)) {
                if (flag == 'd') {
                    request.display = true;
                } else if (flag == 'v') {
                    ++verboseFlags;
                } else {
                    status = usage(context, std::string("invalid option -- '") + flag + "'");
                    return std::nullopt;
                }
            }
        } else if (argument.starts_with("-") && argument != "-") {
            status = usage(context, "unrecognized option `" + argument + "'");
            return std::nullopt;
        } else {
            request.paths.push_back(argument);
        }
    }
    // As with the real tool, -v alone asks for verification and otherwise raises the verbosity.
    if (!request.display && !request.verify && verboseFlags > 0) {
        request.verify = true;
        --verboseFlags;
    }
    request.verbosity = explicitVerbosity.value_or(verboseFlags);
    if (request.display == request.verify) {
        status = usage(context, request.display ? "choose either --verify or -d, not both"
                                                : "no operation specified");
        return std::nullopt;
    }
    if (request.entitlements && !request.display) {
        status = usage(context, "--entitlements requires -d");
        return std::nullopt;
    }
    if (request.paths.empty()) {
        status = usage(context, "no path given");
        return std::nullopt;
    }
    return request;
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The signature of the bundle at `path`, or the status after reporting why there is none.
struct Signature {
    std::string folder;  // relative to the bundle
    SignatureRecord record;
};

std::optional<Signature> loadSignature(ToolContext& context, const std::string& path, int& status) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        context.err << path << ": No such file or directory\n";
        status = kFailure;
        return std::nullopt;
    }
    auto folder = findSignatureFolder(path);
    if (!folder) {
        context.err << path << ": code object is not signed at all\n";
        status = kFailure;
        return std::nullopt;
    }
    auto bytes = readFile(fs::path(path) / *folder / kCodeDirectoryName);
    auto record = bytes ? decodeSignatureRecord(*bytes) : std::nullopt;
    if (!record) {
        context.err << path << ": invalid signature (code or signature have been modified)\n";
        status = kFailure;
        return std::nullopt;
    }
    return Signature{*folder, *record};
}

int verify(ToolContext& context, const Request& request, const std::string& path) {
    int status = 0;
    auto signature = loadSignature(context, path, status);
    if (!signature) return status;

    auto recordedBytes = readFile(fs::path(path) / signature->folder / kResourcesName);
    auto recorded = recordedBytes ? decodeBundleSeal(*recordedBytes) : std::nullopt;
    if (!recorded) {
        context.err << path
                    << ": code has no resources but signature indicates they must be present\n";
        return kFailure;
    }
    std::string error;
    auto current = computeBundleSeal(path, signature->folder, &error);
    if (!current) {
        context.err << path << ": " << error << '\n';
        return kFailure;
    }
    const auto differences = compareBundleSeals(*recorded, *current);
    if (!differences.empty()) {
        context.err << path << ": a sealed resource is missing or invalid\n";
        for (const auto& difference : differences) {
            const char* what = difference.kind == SealDifference::Kind::modified ? "file modified: "
                               : difference.kind == SealDifference::Kind::missing ? "file missing: "
                                                                                  : "file added: ";
            context.err << what << path << '/' << difference.relativePath << '\n';
        }
        return kFailure;
    }
    if (request.strict && signature->record.strictError) {
        context.err << path << ": " << *signature->record.strictError << '\n';
        return kFailure;
    }
    if (request.verbosity > 0) {
        context.err << path << ": valid on disk\n";
        context.err << path << ": satisfies its Designated Requirement\n";
    }
    return 0;
}

std::string executableLine(const std::string& path, const SignatureRecord& record) {
    std::error_code ec;
    fs::path bundle = fs::canonical(path, ec);
    if (ec) bundle = fs::absolute(path, ec);
    return "Executable=" + (record.mainExecutable.empty()
                                ? bundle.string()
                                : (bundle / record.mainExecutable).string());
}

void displayDetails(ToolContext& context, const Request& request, const std::string& path,
                    const Signature& signature) {
    const SignatureRecord& record = signature.record;
    const auto sealBytes = readFile(fs::path(path) / signature.folder / kResourcesName);
    const auto seal = sealBytes ? decodeBundleSeal(*sealBytes) : std::nullopt;
    const std::size_t files = seal ? seal->size() : 0;
    const std::string cdhash = seal ? bundleSealHash(*seal) : std::string(32, '0');

    std::ostream& err = context.err;
    err << "Identifier=" << record.identifier << '\n';
    err << "Format=" << record.format << '\n';
    err << "CodeDirectory v=20500 size=" << 400 + 32 * files
        << " flags=0x10000(runtime) hashes=" << files << "+7 location=embedded\n";
    if (request.verbosity >= 3) {
        err << "Hash type=sha256 size=32\n";
        err << "CandidateCDHash sha256=" << cdhash << '\n';
        err << "Hash choices=sha256\n";
        err << "CDHash=" << cdhash << '\n';
    }
    if (record.authorities.empty()) {
        err << "Signature=adhoc\n";
    } else {
        err << "Signature size=8980\n";
        if (request.verbosity >= 2)
            for (const auto& authority : record.authorities)
                err << "Authority=" << authority << '\n';
    }
    if (record.infoPlistEntries > 0)
        err << "Info.plist entries=" << record.infoPlistEntries << '\n';
    else
        err << "Info.plist=not bound\n";
    if (record.teamIdentifier) err << "TeamIdentifier=" << *record.teamIdentifier << '\n';
    err << "Sealed Resources version=2 rules=13 files=" << files << '\n';
    err << "Internal requirements count=1 size=212\n";
}

void displayEntitlements(ToolContext& context, const Request& request, const std::string& path,
                         const Signature& signature) {
    context.out << signature.record.entitlementsLeadingText;
    auto xml = readFile(fs::path(path) / signature.folder / kEntitlementsName);
    if (!xml || xml->empty()) return;
    if (request.xml) {
        context.out << *xml;
        return;
    }
    // Without --xml the tool writes the entitlements blob: magic, length, then the XML.
    const std::uint32_t length = static_cast<std::uint32_t>(xml->size() + 8);
    const unsigned char header[8] = {0xfa,
                                     0xde,
                                     0x71,
                                     0x71,
                                     static_cast<unsigned char>(length >> 24),
                                     static_cast<unsigned char>(length >> 16),
                                     static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length)};
    context.out.write(reinterpret_cast<const char*>(header), sizeof header);
    context.out << *xml;
}

int display(ToolContext& context, const Request& request, const std::string& path) {
    int status = 0;
    auto signature = loadSignature(context, path, status);
    if (!signature) return status;
    context.err << executableLine(path, signature->record) << '\n';
    if (request.verbosity >= 1) displayDetails(context, request, path, *signature);
    if (request.entitlements) displayEntitlements(context, request, path, *signature);
    return 0;
}

}  // namespace

int runCodesign(ToolContext& context, const Arguments& arguments) {
    int status = 0;
    auto request = parse(context, arguments, status);
    if (!request) return status;
    for (const auto& path : request->paths) {
        const int result =
            request->verify ? verify(context, *request, path) : display(context, *request, path);
        status = std::max(status, result);
    }
    return status;
}

}  // namespace tarnwick::standin
