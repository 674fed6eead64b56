#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

// A new folder of this run's own in the temporary folder: two runs side by side
// never clear or fill each other's Macs.
inline std::string freshBenchFolder(const std::string& stem) {
    std::string path = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(path.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return path;
}
