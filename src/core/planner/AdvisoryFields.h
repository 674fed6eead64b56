#pragma once

#include <optional>
#include <string>
#include <string_view>

// The fields of one advisory line as the system's tools print it, for showing a
// registration as what it is rather than as the tool's columns. Both front ends read
// the lines of `AdvisoryEvidence` through these.
namespace tarnwick::AdvisoryFields {

struct Registration {
    std::string identifier;
    std::string version;  // the short version ("1.2.0"); empty when the tool shows none
    std::string build;    // system extensions only: the build after the "/"
    std::string teamID;   // system extensions only; as the tool prints it
    std::string name;     // system extensions only
    std::string state;    // "activated enabled", "elected to use", "no election"…
    std::string path;     // plug-ins only: the .appex, when the line names it

    bool operator==(const Registration&) const = default;
};

// A row of `systemextensionsctl list`: flags, team, "identifier (version/build)",
// name, "[state]", separated by tabs (a copied terminal shows runs of spaces instead).
// Absent for the count, category and header lines and for anything else.
std::optional<Registration> systemExtension(std::string_view line);

// A line of `pluginkit -m [-A -D] [-v]`: an election mark, "identifier(version)" and,
// with -v, the UUID, the time of registration and the .appex path. Absent for
// anything else.
std::optional<Registration> plugIn(std::string_view line);

// What the election mark at the start of a pluginkit line means.
std::string plugInElection(char mark);

}  // namespace tarnwick::AdvisoryFields
