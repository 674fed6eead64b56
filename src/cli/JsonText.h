#pragma once

#include "cli/RecordJson.h"
#include "core/text/JsonText.h"

namespace tarnwick::cli {

using text::jsonText;
using text::parseJsonText;

}  // namespace tarnwick::cli
