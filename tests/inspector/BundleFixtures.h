#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "TempDir.h"

namespace tarnwick::testing {

// An XML property list whose top-level dictionary holds `body` (raw members).
inline std::string plistXML(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
}

// Dictionary members with string values.
inline std::string stringEntries(
    std::initializer_list<std::pair<std::string, std::string>> entries) {
    std::string body;
    for (const auto& [key, value] : entries)
        body += "<key>" + key + "</key><string>" + value + "</string>\n";
    return body;
}

// A Mac bundle at `relative` whose Contents/Info.plist holds string `entries`.
inline std::string makeMacBundle(
    const TempDir& dir, const std::string& relative,
    std::initializer_list<std::pair<std::string, std::string>> entries) {
    dir.writeFile(relative + "/Contents/Info.plist", plistXML(stringEntries(entries)));
    return dir / relative;
}

}  // namespace tarnwick::testing
