#pragma once

#include <string>

#include "cli/RecordJson.h"

namespace tarnwick::cli {

// JSON text, indented by two spaces, with a final line break. File names may
// hold bytes that are not UTF-8; replacing them would let two names collide
// and name no file at all, so each such byte becomes the escape "\udcXX"
// (U+DC00 plus the byte), the convention of Python's "surrogateescape": a
// script that decodes the text that way, os.fsencode(value) for one, gets the
// exact bytes back. Valid UTF-8 cannot produce these escapes, so nothing is
// ambiguous.
std::string jsonText(const Json& json);

}  // namespace tarnwick::cli
