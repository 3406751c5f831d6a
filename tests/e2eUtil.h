#pragma once
// Runs the built grafeq program as a user does and compares what it prints.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace e2e {

namespace fs = std::filesystem;

struct runResult {
    std::string out;
    int status;
};

inline std::string binary() {
    const char* bin = getenv("GRAFEQ_BIN");
    return bin ? bin : "grafeq";
}

/// A fresh directory for one run, removed afterwards.
class scratchDir {
public:
    explicit scratchDir(const std::string& name) {
        path = fs::temp_directory_path() / ("grafeq-e2e-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~scratchDir() { fs::remove_all(path); }
    fs::path path;
};

/// Runs grafeq with the given argument text (shell words) in dir.
inline runResult run(const fs::path& dir, const std::string& args) {
    std::string cmd = "cd '" + dir.string() + "' && '" + binary() + "' " + args + " 2>&1";
    runResult r{"", -1};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, got);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

/// Replaces the numbers that depend on the clock by '#'.
inline std::string maskTimes(const std::string& s) {
    std::string m = std::regex_replace(s, std::regex("TExpGraph= *[0-9]+,"), "TExpGraph=#,");
    m = std::regex_replace(m, std::regex("TOnlyGen=[0-9]+,"), "TOnlyGen=#,");
    m = std::regex_replace(
        m,
        std::regex("finished in +[0-9]+ seconds(,-?[0-9]+, ms)?(,log10= [^,\n]*)?"
                   "(,LogT/Log\\(N/1000\\)=[^\n]*)?"),
        "finished in # seconds#");
    return m;
}

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

} // namespace e2e
