#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/PlatformError.h"

namespace tarnwick {

// The only error the library throws: an inspection that cannot establish the
// bundle's identity. Domain "tarnwick", codes 1 to 3. One description covers
// several causes (a missing file, a permission error, a malformed property
// list); the underlying error says which one it was.
class TarnwickError : public std::runtime_error {
  public:
    TarnwickError(int code, const std::string& description,
                  std::optional<platform::PlatformError> underlying = std::nullopt)
        : std::runtime_error(description), code_(code), underlying_(std::move(underlying)) {}
    static constexpr const char* domain = "tarnwick";
    int code() const { return code_; }
    std::string description() const { return what(); }
    const std::optional<platform::PlatformError>& underlying() const { return underlying_; }

  private:
    int code_;
    std::optional<platform::PlatformError> underlying_;
};

}  // namespace tarnwick
