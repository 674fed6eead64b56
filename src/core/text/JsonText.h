#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

using Json = nlohmann::ordered_json;

namespace text {

// JSON text, indented by two spaces, with a final line break. File names may
// hold bytes that are not UTF-8; replacing them would let two names collide
// and name no file at all, so each such byte becomes the escape "\udcXX"
// (U+DC00 plus the byte), the convention of Python's "surrogateescape": a
// script that decodes the text that way, os.fsencode(value) for one, gets the
// exact bytes back. Valid UTF-8 cannot produce these escapes, so nothing is
// ambiguous.
std::string jsonText(const Json& json);

// The reverse of jsonText: JSON text whose strings may hold "\udcXX" escapes,
// each read back as the byte XX (0x80 to 0xFF) that it stands for; every other
// escape means what JSON says. Throws nlohmann::json::parse_error for text
// that is not JSON or nests deeper than platform::kMaxJsonNesting.
Json parseJsonText(std::string_view text);

// parseJsonText for files anyone may have written, with the format's own
// nesting limit: arrays and objects nested deeper than `maxDepth` are refused
// before parsing. Nothing, with `error` set, for text that is refused.
std::optional<Json> parseJsonTextWithin(std::string_view text, std::size_t maxDepth,
                                        std::string& error);

}  // namespace text
}  // namespace tarnwick
