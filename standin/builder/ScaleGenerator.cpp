#include "standin/builder/ScaleGenerator.h"

#include <array>
#include <cctype>
#include <set>
#include <string_view>

#include "core/text/TextUtilities.h"

namespace tarnwick::standin {

namespace {

// A small deterministic generator, so that one seed always gives the same Mac.
class Random {
  public:
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint32_t>(bound)); }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[next() % N];
    }

  private:
    std::uint32_t state_;
};

constexpr std::array<std::string_view, 24> kSyllables = {
    "vel", "mor", "an", "qui", "tor", "ish", "bel", "ka",  "ren", "dal", "syl", "vo",
    "nix", "ter", "lu", "ma",  "zen", "cor", "ily", "pra", "ost", "fen", "ra",  "wyn"};
constexpr std::array<std::string_view, 6> kDomains = {"com", "io", "net", "org", "app", "dev"};
constexpr std::array<std::string_view, 16> kProducts = {
    "Notes", "Studio", "Sync",   "Capture", "Mixer", "Reader", "Vault",  "Timer",
    "Draw",  "Mail",   "Player", "Board",   "Clips", "Photos", "Backup", "Terminal"};
constexpr std::array<std::string_view, 4> kExtensionPoints = {
    "com.apple.share-services", "com.apple.widgetkit-extension", "com.apple.quicklook.preview",
    "com.apple.Safari.web-extension"};

std::string capitalized(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// An identifier component: lower-case letters and digits only.
std::string identifierPart(const std::string& text) {
    std::string part;
    for (char c : text::asciiLowercased(text))
        if (std::isalnum(static_cast<unsigned char>(c))) part += c;
    return part;
}

std::string teamFor(Random& random) {
    static constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string team;
    for (int i = 0; i < 10; ++i) team += alphabet[random.below(static_cast<int>(alphabet.size()))];
    return team;
}

struct Vendor {
    std::string name;    // "Velmora"
    std::string domain;  // "com.velmora"
    std::string team;
};

struct Generator {
    explicit Generator(const ScaleOptions& options) : options(options), random(options.seed) {}

    const ScaleOptions& options;
    Random random;
    std::set<std::string> usedIdentifiers;
    nlohmann::json apps = nlohmann::json::array();
    nlohmann::json files = nlohmann::json::array();
    nlohmann::json directories = nlohmann::json::array();
    nlohmann::json propertyLists = nlohmann::json::array();

    Vendor makeVendor(int index) {
        std::string name = capitalized(std::string(random.pick(kSyllables)) +
                                       std::string(random.pick(kSyllables)) +
                                       std::string(random.pick(kSyllables)));
        name += std::to_string(index);
        return {name, std::string(random.pick(kDomains)) + "." + text::asciiLowercased(name),
                teamFor(random)};
    }

    nlohmann::json info(const std::string& identifier, const std::string& name,
                        const std::string& executable) {
        const int major = 1 + random.below(12);
        const int minor = random.below(10);
        return {{"CFBundleIdentifier", identifier},
                {"CFBundleName", name},
                {"CFBundleExecutable", executable},
                {"CFBundlePackageType", "APPL"},
                {"CFBundleShortVersionString", std::to_string(major) + "." + std::to_string(minor)},
                {"CFBundleVersion", std::to_string(1000 + random.below(9000))},
                {"LSMinimumSystemVersion", "13.0"}};
    }

    void addData(const std::string& identifier, const Vendor& vendor, const std::string& product,
                 bool withGroup, const std::string& appPath) {
        const std::string caches = "~/Library/Caches/" + identifier;
        for (int i = 0; i < 3; ++i)
            files.push_back({{"path", caches + "/Cache.db-" + std::to_string(i)},
                             {"size", 1024 + random.below(16384)}});
        propertyLists.push_back(
            {{"path", "~/Library/Preferences/" + identifier + ".plist"},
             {"format", "binary"},
             {"value",
              {{"NSWindow Frame Main", "120 80 960 640"}, {"LaunchCount", random.below(500)}}}});
        files.push_back({{"path", "~/Library/Application Support/" + vendor.name + "/" + product +
                                      "/library.db"},
                         {"size", 4096 + random.below(32768)}});
        files.push_back({{"path", "~/Library/Containers/" + identifier +
                                      "/Data/Library/Preferences/" + identifier + ".plist"},
                         {"content", "container"}});
        files.push_back({{"path", "~/Library/HTTPStorages/" + identifier + "/httpstorages.sqlite"},
                         {"size", 8192}});
        files.push_back({{"path", "~/Library/Saved Application State/" + identifier +
                                      ".savedState/windows.plist"},
                         {"size", 512}});
        files.push_back(
            {{"path", "$DARWIN_USER_CACHE_DIR/" + identifier + "/com.apple.metal/functions.data"},
             {"size", 16384}});
        files.push_back({{"path", "~/Library/Logs/" + product + "/" + product + ".log"},
                         {"size", 1024 + random.below(8192)}});
        if (withGroup)
            directories.push_back({{"path", "~/Library/Group Containers/" + vendor.team +
                                                ".group." + vendor.domain + "/Library"}});
        if (random.below(4) == 0)
            propertyLists.push_back(
                {{"path", "~/Library/LaunchAgents/" + identifier + ".updater.plist"},
                 {"value",
                  {{"Label", identifier + ".updater"},
                   {"ProgramArguments", {appPath + "/Contents/MacOS/" + product}},
                   {"RunAtLoad", true}}}});
    }

    // The bulk of an uninstalled application's leftovers: folders of up to
    // 100 files, half in its Application Support folder, a quarter in its
    // caches, the rest in its container and the system's Application Support.
    // Every eighth file holds data; the others are empty. No random draws, so
    // the rest of the Mac is the same whatever the count.
    void addLeftoverBulk(const std::string& identifier, const Vendor& vendor,
                         const std::string& product) {
        const int count = options.filesPerOrphan;
        const std::string places[] = {
            "~/Library/Application Support/" + vendor.name + "/" + product + "/Data",
            "~/Library/Caches/" + identifier + "/Cache",
            "~/Library/Containers/" + identifier + "/Data/Library/Application Support",
            "/Library/Application Support/" + vendor.name + "/Shared"};
        const int firstOf[] = {0, count / 2, count * 3 / 4, count * 9 / 10, count};
        for (int place = 0; place < 4; ++place) {
            for (int i = firstOf[place]; i < firstOf[place + 1]; ++i) {
                const int index = i - firstOf[place];
                nlohmann::json file = {{"path", places[place] + "/" + std::to_string(index / 100) +
                                                    "/item" + std::to_string(index) + ".dat"}};
                if (i % 8 == 0) file["size"] = 512 + (i * 37) % 3584;
                files.push_back(std::move(file));
            }
        }
    }

    nlohmann::json bundle(const Vendor& vendor, const std::string& path, const std::string& product,
                          const std::string& identifier, bool withGroup) {
        nlohmann::json app = {{"path", path},
                              {"info", info(identifier, product, product)},
                              {"plistFormat", random.below(2) ? "binary" : "xml"}};
        nlohmann::json resources = nlohmann::json::array();
        for (int i = 0; i < options.filesPerApp; ++i)
            resources.push_back(
                {{"path", "Contents/Resources/Resource" + std::to_string(i) + ".dat"},
                 {"size", 64 + random.below(4096)}});
        app["files"] = resources;

        nlohmann::json embedded = nlohmann::json::array();
        const int extensions = random.below(3);
        for (int i = 0; i < extensions; ++i) {
            const std::string name = product + "Extension" + std::to_string(i);
            embedded.push_back(
                {{"path", "Contents/PlugIns/" + name + ".appex"},
                 {"info",
                  {{"CFBundleIdentifier", identifier + "." + identifierPart(name)},
                   {"CFBundleExecutable", name},
                   {"NSExtension",
                    {{"NSExtensionPointIdentifier", random.pick(kExtensionPoints)}}}}}});
        }
        if (random.below(3) == 0)
            embedded.push_back({{"path", "Contents/XPCServices/" + product + "Service.xpc"},
                                {"info", {{"CFBundleIdentifier", identifier + ".service"}}}});
        if (random.below(4) == 0)
            embedded.push_back(
                {{"path", "Contents/Library/LoginItems/" + product + " Helper.app"},
                 {"info", info(identifier + ".helper", product + " Helper", product + " Helper")}});
        if (!embedded.empty()) app["embedded"] = embedded;

        nlohmann::json entitlements = {{"com.apple.security.app-sandbox", true}};
        if (withGroup)
            entitlements["com.apple.security.application-groups"] = {vendor.team + ".group." +
                                                                     vendor.domain};
        if (random.below(10) == 0)
            app["signature"] = "unsigned";
        else
            app["signature"] = {{"teamIdentifier", vendor.team}, {"entitlements", entitlements}};
        return app;
    }

    std::string uniqueIdentifier(const Vendor& vendor, const std::string& product) {
        std::string identifier = vendor.domain + "." + identifierPart(product);
        for (int n = 2; !usedIdentifiers.insert(identifier).second; ++n)
            identifier = vendor.domain + "." + identifierPart(product) + std::to_string(n);
        return identifier;
    }

    void generate() {
        int made = 0;
        for (int v = 0; made < options.apps; ++v) {
            const Vendor vendor = makeVendor(v);
            const int count = std::min(1 + random.below(4), options.apps - made);
            const bool suite = count > 1 && random.below(2) == 0;
            for (int i = 0; i < count; ++i, ++made) {
                const std::string product = vendor.name + " " + std::string(random.pick(kProducts));
                const std::string identifier = uniqueIdentifier(
                    vendor, std::string(random.pick(kProducts)) + std::to_string(i));
                std::string folder = suite ? "/Applications/" + vendor.name + " Suite"
                                     : random.below(8) == 0
                                         ? "/Users/" + options.user + "/Applications"
                                         : "/Applications";
                const std::string path =
                    folder + "/" + product + " " + std::to_string(made) + ".app";
                const bool withGroup = random.below(3) == 0;
                apps.push_back(bundle(vendor, path, product, identifier, withGroup));
                addData(identifier, vendor, product, withGroup, path);
            }
        }
        const int orphans = options.orphanApps >= 0 ? options.orphanApps : options.apps / 5;
        for (int o = 0; o < orphans; ++o) {
            const Vendor vendor = makeVendor(10000 + o);
            const std::string product = vendor.name + " " + std::string(random.pick(kProducts));
            const std::string identifier = uniqueIdentifier(vendor, "gone" + std::to_string(o));
            addData(identifier, vendor, product, random.below(2) == 0,
                    "/Applications/" + product + ".app");
            addLeftoverBulk(identifier, vendor, product);
        }
    }
};

}  // namespace

nlohmann::json generateScaleDescription(const ScaleOptions& options) {
    Generator generator(options);
    generator.generate();
    return {{"user", options.user},
            {"apps", generator.apps},
            {"directories", generator.directories},
            {"files", generator.files},
            {"propertyLists", generator.propertyLists}};
}

}  // namespace tarnwick::standin
