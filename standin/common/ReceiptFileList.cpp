#include "standin/common/ReceiptFileList.h"

#include <charconv>

namespace tarnwick::standin {

namespace {

std::string octal(unsigned value) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 8);
    return std::string(buffer, end);
}

template <typename Number>
bool parseNumber(std::string_view text, Number& value, int base) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

std::string trimmedSlashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

std::string encodeReceiptFileList(const std::vector<ReceiptFileEntry>& entries) {
    std::string text;
    for (const auto& entry : entries)
        text += entry.path + '\t' + octal(entry.mode) + '\t' + std::to_string(entry.uid) + '/' +
                std::to_string(entry.gid) + '\n';
    return text;
}

std::vector<ReceiptFileEntry> decodeReceiptFileList(std::string_view text) {
    std::vector<ReceiptFileEntry> entries;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        const auto ownerTab = line.rfind('\t');
        if (ownerTab == std::string_view::npos || ownerTab == 0) continue;
        const auto modeTab = line.rfind('\t', ownerTab - 1);
        if (modeTab == std::string_view::npos) continue;
        const std::string_view path = line.substr(0, modeTab);
        const std::string_view mode = line.substr(modeTab + 1, ownerTab - modeTab - 1);
        const std::string_view owner = line.substr(ownerTab + 1);
        const auto slash = owner.find('/');
        ReceiptFileEntry entry;
        if (path.empty() || slash == std::string_view::npos || !parseNumber(mode, entry.mode, 8) ||
            !parseNumber(owner.substr(0, slash), entry.uid, 10) ||
            !parseNumber(owner.substr(slash + 1), entry.gid, 10))
            continue;
        entry.path = std::string(path);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string receiptRelativePath(std::string_view macPath, std::string_view prefix) {
    const std::string location = "/" + trimmedSlashes(prefix);
    std::string path(macPath);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == location) return ".";
    const std::string base = location == "/" ? "/" : location + "/";
    if (!path.starts_with(base) || path.size() == base.size()) return {};
    return "./" + path.substr(base.size());
}

}  // namespace tarnwick::standin
