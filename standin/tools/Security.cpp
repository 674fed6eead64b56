// The `security` tool of a simulated Mac: lists a keychain's items the way
// `security dump-keychain` does, and deletes the first item that matches, as
// `delete-generic-password`, `delete-internet-password` and
// `delete-certificate -c` do. A keychain file holds the simulated keychain's
// items (standin/common/SystemStateStore.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <sstream>

#include "standin/common/SystemStateStore.h"
#include "standin/tools/ToolContext.h"

namespace tarnwick::standin {

namespace {

enum class Format { blob, uint32, sint32, timedate };

struct Attribute {
    std::string_view tag;  // four-character code, or "" for a numeric tag
    unsigned numericTag;   // used when `tag` is empty
    Format format;
    std::string_view code;  // where the value is kept in the item's state
};

// Each class's attributes in the order the tool lists them: by tag.
constexpr Attribute kGenericAttributes[] = {
    {"", 7, Format::blob, "labl"},         {"", 8, Format::blob, ""},
    {"acct", 0, Format::blob, "acct"},     {"cdat", 0, Format::timedate, "cdat"},
    {"crtr", 0, Format::uint32, "crtr"},   {"cusi", 0, Format::sint32, "cusi"},
    {"desc", 0, Format::blob, "desc"},     {"gena", 0, Format::blob, "gena"},
    {"icmt", 0, Format::blob, "icmt"},     {"invi", 0, Format::sint32, "invi"},
    {"mdat", 0, Format::timedate, "mdat"}, {"nega", 0, Format::sint32, "nega"},
    {"prot", 0, Format::blob, "prot"},     {"scrp", 0, Format::sint32, "scrp"},
    {"svce", 0, Format::blob, "svce"},     {"type", 0, Format::uint32, "type"},
};
constexpr Attribute kInternetAttributes[] = {
    {"", 7, Format::blob, "labl"},         {"", 8, Format::blob, ""},
    {"acct", 0, Format::blob, "acct"},     {"atyp", 0, Format::blob, "atyp"},
    {"cdat", 0, Format::timedate, "cdat"}, {"crtr", 0, Format::uint32, "crtr"},
    {"cusi", 0, Format::sint32, "cusi"},   {"desc", 0, Format::blob, "desc"},
    {"icmt", 0, Format::blob, "icmt"},     {"invi", 0, Format::sint32, "invi"},
    {"mdat", 0, Format::timedate, "mdat"}, {"nega", 0, Format::sint32, "nega"},
    {"path", 0, Format::blob, "path"},     {"port", 0, Format::uint32, "port"},
    {"prot", 0, Format::blob, "prot"},     {"ptcl", 0, Format::uint32, "ptcl"},
    {"scrp", 0, Format::sint32, "scrp"},   {"sdmn", 0, Format::blob, "sdmn"},
    {"srvr", 0, Format::blob, "srvr"},     {"type", 0, Format::uint32, "type"},
};
constexpr Attribute kCertificateAttributes[] = {
    {"alis", 0, Format::blob, "alis"},   {"cenc", 0, Format::uint32, "cenc"},
    {"ctyp", 0, Format::uint32, "ctyp"}, {"hpky", 0, Format::blob, "hpky"},
    {"issu", 0, Format::blob, "issu"},   {"labl", 0, Format::blob, "labl"},
    {"skid", 0, Format::blob, "skid"},   {"snbr", 0, Format::blob, "snbr"},
    {"subj", 0, Format::blob, "subj"},
};

constexpr std::string_view kItemNotFound =
    "security: SecKeychainSearchCopyNext: The specified item could not be found in the keychain.";
constexpr int kItemNotFoundExitCode = 44;

bool printable(unsigned char c) {
    return c >= ' ' && c <= '~' && c != '\\';
}

// The tool's rendering of bytes: quoted when every byte is printable (the
// backslash is not), else "0x" and hexadecimal, then - when some byte is
// printable - two spaces and a quoted rendering with octal escapes. A value
// of only unprintable bytes keeps the one space the tool writes after it.
void printBuffer(std::ostream& out, std::string_view bytes) {
    bool hex = false;
    bool ascii = false;
    for (unsigned char c : bytes) (printable(c) ? ascii : hex) = true;
    if (hex) {
        char digits[3];
        out << "0x";
        for (unsigned char c : bytes) {
            std::snprintf(digits, sizeof digits, "%02X", c);
            out << digits;
        }
        out << (ascii ? "  " : " ");
    }
    if (ascii) {
        out << '"';
        for (unsigned char c : bytes) {
            if (printable(c)) {
                out << static_cast<char>(c);
            } else {
                out << '\\' << static_cast<char>('0' + ((c >> 6) & 7))
                    << static_cast<char>('0' + ((c >> 3) & 7)) << static_cast<char>('0' + (c & 7));
            }
        }
        out << '"';
    }
}

void printTag(std::ostream& out, const Attribute& attribute) {
    if (!attribute.tag.empty()) {
        printBuffer(out, attribute.tag);
        return;
    }
    const unsigned n = attribute.numericTag;
    const char bytes[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                           static_cast<char>(n >> 8), static_cast<char>(n)};
    printBuffer(out, std::string_view(bytes, 4));
}

const char* formatName(Format format) {
    switch (format) {
        case Format::blob:
            return "<blob>";
        case Format::uint32:
            return "<uint32>";
        case Format::sint32:
            return "<sint32>";
        case Format::timedate:
            return "<timedate>";
    }
    return "<blob>";
}

std::span<const Attribute> attributesOf(const std::string& itemClass) {
    if (itemClass == "genp") return kGenericAttributes;
    if (itemClass == "inet") return kInternetAttributes;
    return kCertificateAttributes;
}

void printItem(std::ostream& out, const std::string& keychainMacPath, const KeychainItem& item) {
    out << "keychain: \"" << keychainMacPath << "\"\n";
    out << "version: 512\n";
    out << "class: ";
    if (item.itemClass == "cert")
        printBuffer(out, std::string_view("\x80\x00\x10\x00", 4));
    else
        printBuffer(out, item.itemClass);
    out << "\nattributes:\n";
    for (const Attribute& attribute : attributesOf(item.itemClass)) {
        out << "    ";
        printTag(out, attribute);
        out << formatName(attribute.format) << '=';
        const auto value = attribute.code.empty()
                               ? item.attributes.end()
                               : item.attributes.find(std::string(attribute.code));
        if (value == item.attributes.end())
            out << "<NULL>";
        else
            printBuffer(out, value->second);
        out << '\n';
    }
}

struct OpenedKeychain {
    std::string onDisk;
    std::string macPath;
};

// A keychain argument as the tool takes it: a path, or a name in the user's
// Keychains folder; the login keychain when none is given.
OpenedKeychain locateKeychain(const ToolContext& context, const std::optional<std::string>& given) {
    const Host& host = context.host;
    std::string onDisk;
    if (!given) {
        onDisk = host.homePath(kLoginKeychainPath);
    } else if (given->find('/') == std::string::npos) {
        onDisk = host.homePath("Library/Keychains/" + *given);
    } else if (given->starts_with(host.root + "/")) {
        onDisk = *given;
    } else if (given->starts_with("/")) {
        onDisk = host.path(*given);
    } else {
        onDisk = *given;
    }
    return {onDisk, host.displayPath(onDisk)};
}

std::optional<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

enum class KeychainFault { none, missing, invalid };

std::optional<std::vector<KeychainItem>> loadKeychain(const OpenedKeychain& keychain,
                                                      KeychainFault& fault) {
    struct stat status {};
    if (::stat(keychain.onDisk.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        fault = KeychainFault::missing;
        return std::nullopt;
    }
    const auto text = readWhole(keychain.onDisk);
    auto items = text ? decodeKeychain(*text) : std::nullopt;
    fault = items ? KeychainFault::none : KeychainFault::invalid;
    return items;
}

int reportKeychainFault(ToolContext& context, KeychainFault fault) {
    if (fault == KeychainFault::missing)
        context.err << "security: SecKeychainSearchCopyNext: The specified keychain could not be "
                       "found.\n";
    else
        context.err << "security: SecKeychainSearchCopyNext: The keychain is not a valid "
                       "keychain file.\n";
    return 1;
}

// Replaces the keychain file whole, so a reader never sees half of it.
bool storeKeychain(const OpenedKeychain& keychain, const std::vector<KeychainItem>& items) {
    std::random_device random;
    const std::string temporary = keychain.onDisk + "." + std::to_string(random()) + ".tmp";
    struct stat status {};
    const mode_t mode =
        ::stat(keychain.onDisk.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0600;
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return false;
    const std::string bytes = encodeKeychain(items);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const bool ok = written == bytes.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), keychain.onDisk.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

int dumpKeychain(ToolContext& context, const Arguments& arguments) {
    for (const auto& argument : arguments)
        if (argument.starts_with("-")) return reportNotSimulated(context, arguments);
    std::vector<std::optional<std::string>> keychains;
    for (std::size_t i = 1; i < arguments.size(); ++i) keychains.emplace_back(arguments[i]);
    if (keychains.empty()) keychains.emplace_back(std::nullopt);
    for (const auto& given : keychains) {
        const OpenedKeychain keychain = locateKeychain(context, given);
        KeychainFault fault = KeychainFault::none;
        const auto items = loadKeychain(keychain, fault);
        if (!items) return reportKeychainFault(context, fault);
        for (const KeychainItem& item : *items) printItem(context.out, keychain.macPath, item);
    }
    return 0;
}

// delete-generic-password / delete-internet-password / delete-certificate.
int deleteItem(ToolContext& context, const Arguments& arguments) {
    const std::string& command = arguments.front();
    const std::string itemClass = command == "delete-generic-password"    ? "genp"
                                  : command == "delete-internet-password" ? "inet"
                                                                          : "cert";
    // Options this stand-in matches on, by the attribute code they name.
    std::map<std::string, std::string> wanted;
    std::optional<std::string> keychainArgument;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        std::string code;
        if (itemClass == "cert" && option == "-c")
            code = "labl";
        else if (itemClass != "cert" && option == "-a")
            code = "acct";
        else if (itemClass != "cert" && option == "-l")
            code = "labl";
        else if (itemClass == "genp" && option == "-s")
            code = "svce";
        else if (itemClass == "inet" && option == "-s")
            code = "srvr";
        else if (option.starts_with("-"))
            return reportNotSimulated(context, arguments);
        if (code.empty()) {
            if (keychainArgument) return reportNotSimulated(context, arguments);
            keychainArgument = option;
            continue;
        }
        if (i + 1 >= arguments.size()) return reportNotSimulated(context, arguments);
        wanted[code] = arguments[++i];
    }
    if (itemClass == "cert" && !wanted.contains("labl"))
        return reportNotSimulated(context, arguments);

    const OpenedKeychain keychain = locateKeychain(context, keychainArgument);
    KeychainFault fault = KeychainFault::none;
    auto items = loadKeychain(keychain, fault);
    if (!items) return reportKeychainFault(context, fault);

    for (auto it = items->begin(); it != items->end(); ++it) {
        if (it->itemClass != itemClass) continue;
        const bool matches = std::all_of(wanted.begin(), wanted.end(), [&](const auto& w) {
            const auto value = it->attributes.find(w.first);
            return value != it->attributes.end() && value->second == w.second;
        });
        if (!matches) continue;
        const KeychainItem removed = *it;
        items->erase(it);
        if (!storeKeychain(keychain, *items)) {
            context.err << "security: SecKeychainItemDelete: Write permissions error.\n";
            return 1;
        }
        if (itemClass != "cert") {
            printItem(context.out, keychain.macPath, removed);
            context.err << "password has been deleted.\n";
        }
        return 0;
    }
    if (itemClass == "cert") {
        // The real tool ends this message without a line break.
        context.err << "Unable to delete certificate matching \"" << wanted["labl"] << "\"";
        return 1;
    }
    context.err << kItemNotFound << '\n';
    return kItemNotFoundExitCode;
}

}  // namespace

int runSecurity(ToolContext& context, const Arguments& arguments) {
    if (arguments.empty()) return reportNotSimulated(context, arguments);
    const std::string& command = arguments.front();
    if (command == "dump-keychain") return dumpKeychain(context, arguments);
    if (command == "delete-generic-password" || command == "delete-internet-password" ||
        command == "delete-certificate")
        return deleteItem(context, arguments);
    return reportNotSimulated(context, arguments);
}

}  // namespace tarnwick::standin
