#include "standin/common/SimulatedState.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace tarnwick::standin::state {

std::string onDisk(const Host& host, std::string_view statePath) {
    if (statePath.starts_with("~/")) return host.homePath(statePath.substr(2));
    return host.path(statePath);
}

std::optional<nlohmann::json> read(const Host& host, std::string_view statePath) {
    std::ifstream in(onDisk(host, statePath));
    if (!in) return std::nullopt;
    return nlohmann::json::parse(in);
}

bool write(const Host& host, std::string_view statePath, const nlohmann::json& value) {
    const std::string path = onDisk(host, statePath);
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string temporary = path + ".new-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!(out << value.dump(2) << '\n')) return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace tarnwick::standin::state
