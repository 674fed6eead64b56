// What one hostile property list costs the bounded reader: each input is
// written to a file and read with PropertyList::readFile in a fresh child
// process, whose time and peak memory are compared with reading an ordinary
// Info.plist the same way. Goal: every input under 1 s and 64 MB.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HostilePlists.h"
#include "core/plist/PropertyList.h"

namespace {

using namespace tarnwick;

struct Cost {
    double seconds = 0;
    double peakMegabytes = 0;
    bool readable = false;
};

// Reads `path` in a fresh process (this program run with "--read"), so its
// peak memory is its own.
Cost measure(const std::string& self, const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(self.c_str(), self.c_str(), "--read", path.c_str(), static_cast<char*>(nullptr));
        _exit(3);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    Cost cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    cost.readable = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds an input in a child, so the large texts never count toward a later reader's memory.
void makeApart(const std::function<void(const std::string&)>& make, const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        make(path);
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--read")
        return PropertyList::readFile(argv[2]) ? 0 : 1;
    char selfPath[4096];
    const ssize_t length = ::readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
    if (length <= 0) return 2;
    const std::string self(selfPath, static_cast<std::size_t>(length));

    char pattern[] = "/tmp/tarnwick-hostile-plists-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) return 2;
    const std::string dir = made;

    struct Input {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const std::vector<Input> inputs{
        {"2^40 shared paths (bomb)", [](auto& p) { write(p, testing::binaryReferenceBomb(40)); }},
        {"100,000 nested binary arrays", [](auto& p) { write(p, testing::binaryNested(100'000)); }},
        {"1,100,000 open XML arrays (7.7 MB)",
         [](auto& p) {
             std::string text = "<plist>";
             for (int i = 0; i < 1'100'000; ++i) text += "<array>";
             write(p, text);
         }},
        {"2,000,000 nested XML arrays", [](auto& p) { write(p, testing::xmlNested(2'000'000)); }},
        {"200 MB valid XML",
         [](auto& p) {
             std::ofstream out(p, std::ios::binary);
             out << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key><string>";
             const std::string chunk(1 << 20, 'x');
             for (int i = 0; i < 200; ++i) out << chunk;
             out << "</string></dict></plist>";
         }},
        {"3 GiB sparse file",
         [](auto& p) {
             write(p, "");
             if (::truncate(p.c_str(), off_t{3} << 30) != 0) std::perror("truncate");
         }},
        {"named pipe", [](auto& p) { ::mkfifo(p.c_str(), 0644); }},
        {"1 MiB text shared 7 times (accepted)",
         [](auto& p) { write(p, testing::binarySharedString(1 << 20, 7)); }},
        {"4 MB text (accepted)",
         [](auto& p) {
             write(p, "<plist><string>" + std::string((4u << 20) - 64, 'x') + "</string></plist>");
         }},
    };

    const std::string ordinary = dir + "/Ordinary.plist";
    write(ordinary,
          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
          "<string>com.example.app</string></dict></plist>");
    const Cost reference = measure(self, ordinary);
    std::printf("reference: ordinary Info.plist  %.3f s  %.1f MB\n", reference.seconds,
                reference.peakMegabytes);

    bool withinGoal = true;
    int index = 0;
    for (const Input& input : inputs) {
        const std::string path = dir + "/input-" + std::to_string(index++) + ".plist";
        makeApart(input.make, path);
        const Cost cost = measure(self, path);
        const bool ok = cost.seconds < 1.0 && cost.peakMegabytes < 64.0;
        withinGoal = withinGoal && ok;
        std::printf("%-40s %-10s %.3f s (x%.1f)  %.1f MB (x%.1f)  %s\n", input.name,
                    cost.readable ? "read" : "unreadable", cost.seconds,
                    cost.seconds / reference.seconds, cost.peakMegabytes,
                    cost.peakMegabytes / reference.peakMegabytes, ok ? "ok" : "OVER GOAL");
        ::unlink(path.c_str());
    }
    ::unlink(ordinary.c_str());
    ::rmdir(dir.c_str());
    return withinGoal ? 0 : 1;
}
