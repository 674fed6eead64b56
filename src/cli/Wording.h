#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::cli {

// "1 item", "8 items": a count with its noun in the right number.
std::string counted(std::size_t count, std::string_view singular, std::string_view plural = {});

}  // namespace tarnwick::cli
