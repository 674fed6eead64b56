#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Host.h"

namespace tarnwick::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the operation itself failed
inline constexpr int kExitUsage = 2;    // the command line or the root is wrong

// A mistake in how the program was called. Reported as one line on standard
// error (what is wrong and what to do) with exit status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What every command gets: the Mac it manages and where to write.
class CommandContext {
  public:
    CommandContext(std::optional<std::string> rootArgument, std::ostream& out, std::ostream& err,
                   bool wide = false);

    // The managed Mac, opened on first use so that a command's own usage errors
    // and help never depend on the root. Throws UsageError for a root that is
    // not a simulated Mac.
    const Host& host();
    // The --root value as typed, when one was given.
    const std::optional<std::string>& rootArgument() const { return rootArgument_; }
    // The managed Mac once it has been opened, else nothing; never throws.
    const Host* openedHost() const { return host_ ? &*host_ : nullptr; }

    // Advice noticed while reading the arguments (a path the shell changed),
    // printed with the failure it may explain, if one follows.
    void addHint(std::string hint) { hints_.push_back(std::move(hint)); }
    const std::vector<std::string>& hints() const { return hints_; }

    // The columns text written to `stream` must fit: the terminal's width,
    // or nothing (full lines) for a pipe, a file, or with --wide.
    std::optional<std::size_t> columnsOf(const std::ostream& stream) const;
    // Text for a person, made terminal-safe and fitted to `stream`'s columns:
    // tables are fitted where they are made, the other lines wrapped here.
    void write(std::ostream& stream, std::string_view text) const;

    std::ostream& out;
    std::ostream& err;

  private:
    std::optional<std::string> rootArgument_;
    bool wide_;
    std::optional<Host> host_;
    std::vector<std::string> hints_;
};

// One subcommand. Adding a command means one new file that defines its
// Command and one line in the registry (Commands.cpp).
struct Command {
    std::string_view name;
    std::string_view synopsis;  // arguments after the name, e.g. "PATH [--json]"
    std::string_view summary;   // one line for the command list
    std::string_view details;   // the rest of the command's --help
    int (*run)(CommandContext& context, const std::vector<std::string>& arguments);
};

// A command's arguments split into options and positional values.
struct ParsedArguments {
    std::vector<std::string> options;  // the recognised options that were given
    std::vector<std::pair<std::string, std::string>> values;  // options with a value, in order
    std::vector<std::string> positionals;

    bool has(std::string_view option) const;
    std::vector<std::string> valuesOf(std::string_view option) const;
};

// Accepts only `knownOptions` and `valueOptions` (each followed by its value);
// everything after "--" is positional. Throws UsageError naming the command
// for anything else that starts with "-", with the option it most likely
// meant, and for a value option without its value.
ParsedArguments parseArguments(const Command& command, const std::vector<std::string>& arguments,
                               const std::vector<std::string_view>& knownOptions,
                               const std::vector<std::string_view>& valueOptions = {});

// The options every command takes besides its own (read by the dispatcher).
inline constexpr std::string_view kGlobalOptions[] = {"--root", "--wide", "--help", "--version"};

// Throws UsageError unless exactly `count` positionals were given.
void requirePositionals(const Command& command, const ParsedArguments& parsed, std::size_t count,
                        std::string_view what);

}  // namespace tarnwick::cli
