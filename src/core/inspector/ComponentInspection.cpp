#include <algorithm>
#include <string_view>

#include "core/inspector/AppInspectorInternal.h"
#include "core/system/CommandRunner.h"

namespace tarnwick::AppInspector {

namespace {

// `codesign --verify --strict` hashes every file of the bundle: 8 s for a small
// one, one second more per 50 MB allocated, at most 300 s (an Xcode-sized bundle).
constexpr double kVerifyBaseSeconds = 8;
constexpr double kVerifyMaxSeconds = 300;
constexpr double kVerifiedBytesPerSecond = 50.0 * 1000 * 1000;
constexpr double kDisplayTimeoutSeconds = 5;
constexpr double kEntitlementsTimeoutSeconds = 5;
// Room for the longest entitlement list the plist reader accepts and the text
// before it; a tool printing more is cut off and its answer read as nothing.
constexpr std::size_t kCodesignOutputLimit = 2 * PlistLimits{}.maxBytes;

}  // namespace

double verifyTimeoutSeconds(std::int64_t bundleBytes) {
    return std::min(
        kVerifyMaxSeconds,
        kVerifyBaseSeconds +
            static_cast<double>(std::max<std::int64_t>(bundleBytes, 0)) / kVerifiedBytesPerSecond);
}

EmbeddedComponent inspectComponent(const Host& host, const std::string& path,
                                   const std::string& relativePath, ComponentKind kind,
                                   std::int64_t bundleBytes) {
    EmbeddedComponent component;
    component.path = path;
    component.relativePath = relativePath;
    component.kind = kind;

    const auto layout = resolveBundleLayout(host, path);
    if (layout) {
        if (const auto plist = readInfoDictionary(host, layout->infoPlistPath)) {
            const PlistNode info = plist->root();
            component.bundleID = info["CFBundleIdentifier"].string();
            if (component.bundleID && !isUsableBundleIdentifier(*component.bundleID))
                component.bundleID.reset();
            component.version = bundleVersion(info);
            component.extensionPoint = info["NSExtension"]["NSExtensionPointIdentifier"].string();
        }
    }

    const std::string codesign = host.path("/usr/bin/codesign");
    // A relative path starting with "-" would be read as an option; "./" names the same file.
    const std::string target = path.starts_with("-") ? "./" + path : path;
    if (kind == ComponentKind::hostApp) {
        const bool wrapped = layout && layout->isWrappediOSApp;
        const double limit = verifyTimeoutSeconds(bundleBytes);
        const CommandResult verify =
            CommandRunner::run(codesign, {"--verify", wrapped ? "--no-strict" : "--strict", target},
                               limit, kCodesignOutputLimit);
        // A tool ended at a limit may have said 0 to the end signal, not to the check.
        component.signatureValid = verify.isWholeAnswer() && verify.exitCode == 0;
        if (!verify.isWholeAnswer() && verify.exitCode != -1) {
            // Not an answer about the signature: never read as "unsigned".
            component.signatureNote =
                std::string(kSignatureCheckIncomplete) +
                (verify.timedOut ? "codesign did not finish within " +
                                       std::to_string(static_cast<int>(limit)) + " seconds"
                                 : "codesign's answer was cut off");
        } else if (component.signatureValid) {
            component.signatureNote =
                wrapped ? "Valid iOS/iPadOS signature" : "Valid strict signature";
        } else {
            component.signatureNote = signatureNoteFrom(verify.stderr);
        }
    } else {
        component.signatureValid = true;
        component.signatureNote = "valid";
    }

    // The tool prints the path as it is, so a line break in it could pass for a
    // line of the tool's own; the team is then left unknown.
    if (target.find('\n') == std::string::npos) {
        const CommandResult display = CommandRunner::run(
            codesign, {"-dv", "--verbose=4", target}, kDisplayTimeoutSeconds, kCodesignOutputLimit);
        if (display.isWholeAnswer())
            component.teamID = teamIdentifierFrom(display.combinedOutput());
    }

    const CommandResult entitlements =
        CommandRunner::run(codesign, {"-d", "--entitlements", "-", "--xml", target},
                           kEntitlementsTimeoutSeconds, kCodesignOutputLimit);
    EntitlementsSummary summary;
    if (entitlements.isWholeAnswer()) summary = parseEntitlementsXML(entitlements.stdoutData);
    component.appGroups = std::move(summary.appGroups);
    component.hasNetworkExtensionEntitlement = summary.hasNetworkExtension;
    return component;
}

std::optional<std::string> teamIdentifierFrom(const std::string& output) {
    constexpr std::string_view prefix = "TeamIdentifier=";
    std::optional<std::string> first;
    std::string_view rest(output);
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        if (!line.starts_with(prefix)) continue;
        std::string team = text::trimmedWhitespaceAndNewlines(line.substr(prefix.size()));
        if (!first) {
            first = std::move(team);
        } else if (team != *first) {
            // The tool prints the signer's identifier and the executable's name
            // as they are; a line break in one of them can forge a team line,
            // and which line is the tool's own cannot be told.
            return std::nullopt;
        }
    }
    if (!first || first->empty() || *first == "not set") return std::nullopt;
    return first;
}

std::string signatureNoteFrom(const std::string& verifyErrors) {
    std::string note = text::trimmedWhitespaceAndNewlines(verifyErrors);
    if (note.empty()) note = "Unsigned or modified";
    return note;
}

EntitlementsSummary parseEntitlementsXML(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {};
    const std::string_view output(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto start = output.find("<?xml");
    if (start == std::string_view::npos) start = output.find("<plist");
    if (start == std::string_view::npos) return {};

    const auto plist = PropertyList::parse(output.substr(start));
    if (!plist || !plist->root().isDictionary()) return {};
    const PlistNode root = plist->root();

    EntitlementsSummary summary;
    if (auto groups = root["com.apple.security.application-groups"].stringArray())
        summary.appGroups = std::move(*groups);
    summary.hasNetworkExtension = root.hasKey("com.apple.developer.networking.networkextension");
    return summary;
}

}  // namespace tarnwick::AppInspector
