// `codesign -dv` and `codesign --verify` output: the team identifier line and
// the signature note.
#include <cstdint>
#include <string>

#include "core/inspector/AppInspectorInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string output(reinterpret_cast<const char*>(data), size);
    (void)tarnwick::AppInspector::teamIdentifierFrom(output);
    (void)tarnwick::AppInspector::signatureNoteFrom(output);
    return 0;
}
