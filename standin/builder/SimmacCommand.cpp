#include "standin/builder/SimmacCommand.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <variant>

#include "standin/builder/DescriptionText.h"
#include "standin/builder/ScaleGenerator.h"
#include "standin/builder/SimulatedMacBuilder.h"

namespace tarnwick::standin {

namespace {

constexpr int kUsageExitCode = 2;

class Command {
  public:
    Command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
        : args_(arguments), out_(out), err_(err) {}

    int run() {
        if (args_.empty()) return usage("no command given");
        const std::string& command = args_[0];
        if (command == "--help" || command == "-h") {
            printUsage(out_);
            return 0;
        }
        if (command == "build") {
            if (args_.size() != 3) return usage("build takes a description file and a folder");
            nlohmann::json description;
            if (!readDescription(args_[1], description)) return 1;
            return report(buildSimulatedMac(description, args_[2]), args_[1]);
        }
        if (command == "check") {
            if (args_.size() != 2) return usage("check takes a description file");
            nlohmann::json description;
            if (!readDescription(args_[1], description)) return 1;
            return report(validateDescription(description), args_[1]);
        }
        if (command == "generate") return generate();
        return usage("unknown command \"" + command + "\"");
    }

  private:
    static void printUsage(std::ostream& stream) {
        stream << "usage: tarnwick-simmac build DESCRIPTION.json DIR\n"
               << "       tarnwick-simmac check DESCRIPTION.json\n"
               << "       tarnwick-simmac generate --apps N [--files-per-app F] [--orphans O] "
                  "[--orphan-files F] [--seed S] (DIR | --print)\n";
    }

    int usage(const std::string& problem) {
        err_ << "tarnwick-simmac: " << problem << "\n";
        printUsage(err_);
        return kUsageExitCode;
    }

    bool readDescription(const std::string& file, nlohmann::json& description) {
        std::string text;
        if (const int error = readWholeFile(file, text)) {
            err_ << "tarnwick-simmac: cannot read " << file << ": " << std::strerror(error) << '\n';
            return false;
        }
        auto parsed = parseDescriptionText(text);
        if (auto* problem = std::get_if<DescriptionTextError>(&parsed)) {
            err_ << "tarnwick-simmac: " << file << ':' << problem->line << ':' << problem->column
                 << ": " << problem->message << '\n';
            return false;
        }
        description = std::move(std::get<nlohmann::json>(parsed));
        return true;
    }

    // Reads `file` (anything read(2) can read: a folder fails) into `text`; 0 or the errno.
    static int readWholeFile(const std::string& file, std::string& text) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        char buffer[65536];
        int error = 0;
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) error = errno;
            if (count <= 0) break;
            text.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(fd);
        return error;
    }

    int report(const std::optional<BuildError>& error, const std::string& source) {
        if (!error) return 0;
        err_ << "tarnwick-simmac: " << source << ": at \"" << error->location
             << "\": " << error->message << '\n';
        return 1;
    }

    static bool parseCount(const std::string& text, long long& value) {
        if (text.empty() || text.size() > 7 ||
            text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::stoll(text);
        return value <= 1000000;
    }

    int generate() {
        ScaleOptions options;
        std::optional<std::string> target;
        bool print = false;
        bool appsGiven = false;
        for (std::size_t i = 1; i < args_.size(); ++i) {
            const std::string& arg = args_[i];
            if (arg == "--print") {
                print = true;
            } else if (arg == "--apps" || arg == "--files-per-app" || arg == "--orphans" ||
                       arg == "--orphan-files" || arg == "--seed") {
                long long value = 0;
                if (i + 1 >= args_.size() || !parseCount(args_[i + 1], value))
                    return usage(arg + " needs a whole number up to 1000000");
                ++i;
                if (arg == "--apps") {
                    options.apps = static_cast<int>(value);
                    appsGiven = true;
                } else if (arg == "--files-per-app") {
                    options.filesPerApp = static_cast<int>(value);
                } else if (arg == "--orphans") {
                    options.orphanApps = static_cast<int>(value);
                } else if (arg == "--orphan-files") {
                    options.filesPerOrphan = static_cast<int>(value);
                } else {
                    options.seed = static_cast<std::uint32_t>(value);
                }
            } else if (arg.starts_with("-")) {
                return usage("unknown option " + arg);
            } else if (target) {
                return usage("generate takes one folder");
            } else {
                target = arg;
            }
        }
        if (!appsGiven) return usage("generate needs --apps N");
        if (print == target.has_value()) return usage("generate needs either a folder or --print");
        const nlohmann::json description = generateScaleDescription(options);
        if (print) {
            out_ << description.dump(2) << '\n';
            return 0;
        }
        return report(buildSimulatedMac(description, *target), "generated description");
    }

    const std::vector<std::string>& args_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace

int runSimmacCommand(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
    return Command(arguments, out, err).run();
}

}  // namespace tarnwick::standin
