#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick::standin {

// A problem with the description or the build, at a JSON pointer into the
// description ("" is the whole description). Thrown inside the builder and
// turned into a BuildError at its boundary.
struct BuildFailure : std::runtime_error {
    BuildFailure(std::string location, const std::string& message)
        : std::runtime_error(message), location(std::move(location)) {}
    std::string location;
};

// A file-system operation that failed; the caller knows where in the description it came from.
struct TreeFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail(const std::string& location, const std::string& message) {
    throw BuildFailure(location, message);
}

// `pointer` extended by one member name or array index (RFC 6901 escaping).
std::string childPointer(const std::string& pointer, std::string_view key);
std::string childPointer(const std::string& pointer, std::size_t index);

// Runs `operation`, reporting a file-system failure at `location`.
template <typename Operation>
decltype(auto) atLocation(const std::string& location, Operation&& operation) {
    try {
        return std::forward<Operation>(operation)();
    } catch (const TreeFailure& failure) {
        throw BuildFailure(location, failure.what());
    }
}

}  // namespace tarnwick::standin
