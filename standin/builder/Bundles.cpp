#include "standin/builder/Bundles.h"

#include <map>
#include <regex>

#include "core/text/TextUtilities.h"
#include "standin/builder/BuildFailure.h"
#include "standin/builder/BundleIcon.h"
#include "standin/builder/DescriptionReader.h"
#include "standin/builder/PlistValue.h"

namespace tarnwick::standin {

namespace {

bool isSingleName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A string member of the Info.plist dictionary, when it has one.
std::optional<std::string> infoString(const nlohmann::json& info, const char* key) {
    if (!info.is_object()) return std::nullopt;
    auto it = info.find(key);
    if (it == info.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// An Info.plist that no reader accepts: XML cut off in the middle.
constexpr std::string_view kMalformedInfoPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "\t<key>CFBundleIdentifier</key>\n\t<string>com.example.broken";

// "icon": true (a colour picked from the name) or "#RRGGBB"; the file is the one
// CFBundleIconFile names, as the window looks it up.
void parseIcon(BundleDescription& described, const nlohmann::json& icon, const std::string& at,
               const nlohmann::json& info) {
    if (described.layout != BundleDescription::Layout::mac)
        fail(at, "applies only to the \"mac\" layout");
    const auto file = infoString(info, "CFBundleIconFile");
    if (!file || !isSingleName(*file))
        fail(at, "needs a plain file name in the info's CFBundleIconFile");
    const std::string name = text::deletingPathExtension(text::lastPathComponent(described.path));
    if (icon.is_boolean() && icon.get<bool>()) {
        described.iconColor = iconColorFor(name);
    } else if (icon.is_string() &&
               std::regex_match(icon.get<std::string>(), std::regex("#[0-9A-Fa-f]{6}"))) {
        described.iconColor =
            static_cast<std::uint32_t>(std::stoul(icon.get<std::string>().substr(1), nullptr, 16));
    } else {
        fail(at, "must be true or a colour \"#RRGGBB\", not " + icon.dump());
    }
    described.iconFile =
        "Contents/Resources/" + *file +
        (text::lastPathComponent(*file).find('.') == std::string::npos ? ".icns" : "");
}

}  // namespace

BundleDescription BundleDescription::parse(const nlohmann::json& value, const std::string& pointer,
                                           const PathResolver& resolve, const MacPaths& paths) {
    ObjectReader reader(
        value, pointer,
        {"path", "layout", "info", "plistFormat", "infoPlist", "wrapper", "executable", "signature",
         "embedded", "directories", "files", "propertyLists", "hardLinks", "symlinks", "icon"});
    BundleDescription described;
    described.pointer = pointer;
    described.path = resolve(reader.requiredString("path"), reader.at("path"));
    refuseReservedPath(described.path, reader.at("path"));

    const std::string layout = reader.choice("layout", {"mac", "wrapped", "flat"}).value_or("mac");
    described.layout = layout == "wrapped" ? Layout::wrapped
                       : layout == "flat"  ? Layout::flat
                                           : Layout::mac;

    const std::string infoMode =
        reader.choice("infoPlist", {"present", "none", "malformed"}).value_or("present");
    described.infoPlist = infoMode == "none"        ? InfoPlist::none
                          : infoMode == "malformed" ? InfoPlist::malformed
                                                    : InfoPlist::present;
    const nlohmann::json info =
        reader.has("info") ? *reader.find("info") : nlohmann::json::object();
    const PlistFormat format =
        plistFormatFrom(reader.find("plistFormat"), reader.at("plistFormat"));
    PlistHandle node = plistFromJson(info, reader.at("info"));
    described.infoBytes = serializePlist(node.get(), format);
    described.infoEntries = info.is_object() ? static_cast<std::int64_t>(info.size()) : 0;
    described.bundleIdentifier = infoString(info, "CFBundleIdentifier");
    described.bundleName = infoString(info, "CFBundleName");
    described.executableName = infoString(info, "CFBundleExecutable");
    if (described.executableName && !isSingleName(*described.executableName))
        fail(childPointer(reader.at("info"), "CFBundleExecutable"),
             "must be a plain file name to be placed in the bundle, not \"" +
                 *described.executableName + "\"");

    described.wrapperInner = text::lastPathComponent(described.path);
    described.wrappedBundleLink = described.wrapperInner;
    if (const auto* wrapper = reader.find("wrapper")) {
        if (described.layout != Layout::wrapped)
            fail(reader.at("wrapper"), "applies only to the \"wrapped\" layout");
        ObjectReader wrapperReader(*wrapper, reader.at("wrapper"), {"inner", "link"});
        if (auto inner = wrapperReader.string("inner")) {
            if (!isSingleName(*inner))
                fail(wrapperReader.at("inner"), "must be a plain folder name");
            described.wrapperInner = *inner;
            described.wrappedBundleLink = *inner;
        }
        if (const auto* link = wrapperReader.find("link")) {
            if (link->is_null())
                described.wrappedBundleLink.reset();
            else
                described.wrappedBundleLink = wrapperReader.string("link");
        }
    }

    const std::string executable =
        reader.choice("executable", {"placeholder", "program", "none"}).value_or("placeholder");
    described.executable = executable == "program" ? Executable::program
                           : executable == "none"  ? Executable::none
                                                   : Executable::placeholder;
    if (auto program = described.mainExecutable())
        refuseReservedPath(joinRelative(described.path, *program),
                           described.executableName
                               ? childPointer(reader.at("info"), "CFBundleExecutable")
                               : reader.at("executable"));

    if (const auto* signature = reader.find("signature")) {
        described.signature = SignatureDescription::parse(*signature, reader.at("signature"));
        if (described.signature->modifiedFile)
            refuseReservedPath(joinRelative(described.path, *described.signature->modifiedFile),
                               childPointer(reader.at("signature"), "modifiedFile"));
    }

    if (const auto* icon = reader.find("icon"))
        parseIcon(described, *icon, reader.at("icon"), info);

    const PathResolver inside = [base = described.path](std::string_view path,
                                                        const std::string& at) {
        return joinRelative(base, bundleRelative(path, at));
    };
    for (auto key : TreeEntries::kKeys)
        if (const auto* entries = reader.find(key))
            described.contents.parse(key, *entries, reader.at(key), inside, paths);

    const auto embedded = reader.array("embedded");
    for (std::size_t i = 0; i < embedded.size(); ++i)
        described.embedded.push_back(
            parse(*embedded[i], childPointer(reader.at("embedded"), i), inside, paths));
    return described;
}

std::string BundleDescription::contentRoot() const {
    switch (layout) {
        case Layout::mac:
            return "Contents";
        case Layout::wrapped:
            return "Wrapper/" + wrapperInner;
        case Layout::flat:
            return "";
    }
    return "";
}

std::optional<std::string> BundleDescription::mainExecutable() const {
    // A Mac bundle keeps its executable in Contents/MacOS, the others at their content root.
    const std::string folder =
        layout == Layout::mac ? joinRelative(contentRoot(), "MacOS") : contentRoot();
    if (executable == Executable::program)
        return joinRelative(
            folder,
            executableName.value_or(text::deletingPathExtension(text::lastPathComponent(path))));
    if (executable == Executable::placeholder && executableName)
        return joinRelative(folder, *executableName);
    return std::nullopt;
}

void BundleDescription::build(BuildContext& context) const {
    SafeTree& tree = context.tree;
    const std::string content = joinRelative(path, contentRoot());

    const auto program = mainExecutable();
    atLocation(pointer, [&] {
        tree.makeDirectories(content);
        if (infoPlist == InfoPlist::present)
            tree.writeFile(content + "/Info.plist", infoBytes);
        else if (infoPlist == InfoPlist::malformed)
            tree.writeFile(content + "/Info.plist", kMalformedInfoPlist);
        if (layout == Layout::wrapped && wrappedBundleLink)
            tree.makeSymlink(path + "/Wrapper/WrappedBundle", *wrappedBundleLink);
        if (executable == Executable::program)
            tree.copyFile(context.options.sampleAppPath, joinRelative(path, *program), 0755);
        else if (program)
            tree.writeFile(joinRelative(path, *program), "placeholder executable\n", 0755);
        if (iconColor) {
            const std::string initialFrom =
                bundleName.value_or(text::deletingPathExtension(text::lastPathComponent(path)));
            tree.makeDirectories(joinRelative(path, "Contents/Resources"));
            tree.writeFile(joinRelative(path, iconFile),
                           makeIcns(*iconColor, initialFrom.empty() ? ' ' : initialFrom.front()));
        }
    });

    contents.build(context);
    for (const auto& child : embedded) child.build(context);

    const std::string baseName = text::deletingPathExtension(text::lastPathComponent(path));
    context.launchServicesRegistrations.push_back(
        {"/" + path, bundleIdentifier.value_or(""), bundleName.value_or(baseName), "", 0});

    if (signature) {
        const std::string name = text::lastPathComponent(path);
        SignedBundle bundle;
        bundle.path = path;
        bundle.signatureFolder = joinRelative(contentRoot(), "_CodeSignature");
        bundle.contentRoot = contentRoot();
        bundle.defaultIdentifier = bundleIdentifier.value_or(text::deletingPathExtension(name));
        bundle.displayName = bundleName.value_or(text::deletingPathExtension(name));
        bundle.mainExecutable = program.value_or("");
        bundle.infoPlistEntries = infoPlist == InfoPlist::present ? infoEntries : 0;
        bundle.isApplication =
            name.ends_with(".app") || name.ends_with(".appex") || name.ends_with(".xpc");
        signBundle(context, *signature, bundle);
    }
}

BuildStep parseApps(const nlohmann::json& value, const std::string& pointer,
                    const MacPaths& paths) {
    if (!value.is_array()) fail(pointer, "must be an array, not " + describeJsonType(value));
    const PathResolver resolve = [&paths](std::string_view path, const std::string& at) {
        return paths.rootRelative(path, at);
    };
    auto bundles = std::make_shared<std::vector<BundleDescription>>();
    for (std::size_t i = 0; i < value.size(); ++i)
        bundles->push_back(
            BundleDescription::parse(value[i], childPointer(pointer, i), resolve, paths));
    // Two descriptions of one bundle would be built into one folder, mixed.
    std::map<std::string, std::string> described;
    const auto claim = [&](const auto& self, const BundleDescription& bundle) -> void {
        auto [earlier, added] = described.emplace(bundle.path, bundle.pointer);
        if (!added)
            fail(childPointer(bundle.pointer, "path"),
                 "the bundle \"/" + bundle.path + "\" is already described at " + earlier->second);
        for (const auto& child : bundle.embedded) self(self, child);
    };
    for (const auto& bundle : *bundles) claim(claim, bundle);
    return [bundles](BuildContext& context) {
        for (const auto& bundle : *bundles) bundle.build(context);
    };
}

}  // namespace tarnwick::standin
