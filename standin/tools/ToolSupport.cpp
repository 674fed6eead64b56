#include "standin/tools/ToolSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "core/text/TextUtilities.h"

namespace fs = std::filesystem;

namespace tarnwick::standin {

namespace {

constexpr std::int64_t kPlistEpochOffset = 978307200;

}  // namespace

std::optional<std::string> readStateFile(const Host& host, std::string_view macPath,
                                         std::size_t limit) {
    const std::string path = host.path(macPath);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) <= limit) {
        std::string content;
        char buffer[65536];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && content.size() <= limit)
            content.append(buffer, static_cast<std::size_t>(n));
        if (n == 0 && content.size() <= limit) bytes = std::move(content);
    }
    ::close(fd);
    return bytes;
}

PlistHandle readStateDictionary(const Host& host, std::string_view macPath) {
    auto bytes = readStateFile(host, macPath);
    if (!bytes) return PlistHandle();
    PlistHandle plist = parsePlist(*bytes);
    if (!plist || plist_get_node_type(plist.get()) != PLIST_DICT) return PlistHandle();
    return plist;
}

bool writeStateFile(const Host& host, std::string_view macPath, std::string_view bytes) {
    const std::string path = host.path(macPath);
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = true;
    for (std::string_view rest = bytes; written && !rest.empty();) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        written = n > 0;
        if (written) rest.remove_prefix(static_cast<std::size_t>(n));
    }
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::vector<plist_t> dictionaryItems(plist_t dictionary, const char* key) {
    std::vector<plist_t> items;
    plist_t array = dictionary ? plist_dict_get_item(dictionary, key) : nullptr;
    if (!array || plist_get_node_type(array) != PLIST_ARRAY) return items;
    for (uint32_t i = 0; i < plist_array_get_size(array); ++i) {
        plist_t item = plist_array_get_item(array, i);
        if (item && plist_get_node_type(item) == PLIST_DICT) items.push_back(item);
    }
    return items;
}

std::optional<std::string> stringMember(plist_t dictionary, const char* key) {
    plist_t node = dictionary ? plist_dict_get_item(dictionary, key) : nullptr;
    if (!isPlistString(node)) return std::nullopt;
    return plistString(node);
}

std::optional<std::int64_t> integerMember(plist_t dictionary, const char* key) {
    plist_t node = dictionary ? plist_dict_get_item(dictionary, key) : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return static_cast<std::int64_t>(value);
}

std::optional<bool> booleanMember(plist_t dictionary, const char* key) {
    plist_t node = dictionary ? plist_dict_get_item(dictionary, key) : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

std::optional<std::int64_t> dateMember(plist_t dictionary, const char* key) {
    plist_t node = dictionary ? plist_dict_get_item(dictionary, key) : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_DATE) return std::nullopt;
    int32_t seconds = 0;
    int32_t micros = 0;
    plist_get_date_val(node, &seconds, &micros);
    return static_cast<std::int64_t>(seconds) + kPlistEpochOffset;
}

std::vector<std::string> stringArrayMember(plist_t dictionary, const char* key) {
    std::vector<std::string> items;
    plist_t array = dictionary ? plist_dict_get_item(dictionary, key) : nullptr;
    if (!array || plist_get_node_type(array) != PLIST_ARRAY) return items;
    for (uint32_t i = 0; i < plist_array_get_size(array); ++i) {
        plist_t item = plist_array_get_item(array, i);
        if (isPlistString(item)) items.push_back(plistString(item));
    }
    return items;
}

std::string oneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            line += escaped;
        } else {
            line += static_cast<char>(c);
        }
    }
    return line;
}

std::string macPathOfArgument(const Host& host, std::string_view argument) {
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(std::string(argument)), ec);
    if (ec) path = fs::path("/") / std::string(argument);
    std::string normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    if (!host.root.empty() && text::isAtOrBelow(normal, host.root)) {
        normal = normal.substr(host.root.size());
        if (normal.empty()) normal = "/";
    }
    return normal;
}

bool runsAsRoot() {
    return ::geteuid() == 0;
}

std::string utcTimestamp(std::int64_t unixSeconds) {
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

}  // namespace tarnwick::standin
