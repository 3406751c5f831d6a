#pragma once
// Runs the built grafeq program as a user does and compares what it prints.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testEnv.h"

namespace e2e {

namespace fs = std::filesystem;

/// The line by which a build without the exact decision says so, in its help
/// and (indented) in its usage text.
inline const char* const kExactNotBuiltIn =
    "exact decision: not built in (install libnauty2-dev and build grafeq again)";

struct runResult {
    std::string out;
    int status;
};

inline std::string binary() {
    const char* bin = getenv("GRAFEQ_BIN");
    return bin ? bin : "grafeq";
}

/// A fresh directory for one run, removed afterwards.
class scratchDir : public testEnv::scratchDir {
public:
    explicit scratchDir(const std::string& name) : testEnv::scratchDir("e2e-" + name) {}
};

using testEnv::scopedEnv;

/// Runs a shell command line as given (add "2>&1" for standard error too):
/// its standard output, and its status, 128 + the signal when one ended it;
/// status -1 when no shell could be started.
inline runResult shell(const std::string& cmd) {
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

/// Runs grafeq with the given argument text (shell words) in dir.
inline runResult run(const fs::path& dir, const std::string& args) {
    return shell("cd '" + dir.string() + "' && '" + binary() + "' " + args + " 2>&1");
}

/// The canonical form nauty's command-line tools give a DIMACS file
/// (nauty-dimacs2g, then nauty-labelg), or "" when they are not installed.
inline std::string nautyCanonicalForm(const fs::path& file) {
    return shell("command -v nauty-dimacs2g >/dev/null && command -v nauty-labelg >/dev/null && "
                 "nauty-dimacs2g '" +
                 file.string() + "' 2>/dev/null | nauty-labelg -q 2>/dev/null")
        .out;
}

/// Replaces the numbers that depend on the clock by '#': "TExpGraph=   0,"
/// becomes "TExpGraph=#,", "TOnlyGen=3," becomes "TOnlyGen=#,", and the timing
/// report "finished in      1 seconds,1000, ms,log10= ..." up to the end of
/// its line becomes "finished in # seconds#"; in an exact check's piece the
/// library version and the milliseconds become '#'.
inline std::string maskTimes(const std::string& s) {
    std::string m;
    size_t i = 0;
    auto digitsFrom = [&](size_t k) {
        while (k < s.size() && isdigit(static_cast<unsigned char>(s[k])))
            k++;
        return k;
    };
    while (i < s.size()) {
        if (s.compare(i, 10, "TExpGraph=") == 0 || s.compare(i, 9, "TOnlyGen=") == 0) {
            size_t k = s.find('=', i) + 1;
            m.append(s, i, k - i);
            while (k < s.size() && s[k] == ' ')
                k++;
            size_t e = digitsFrom(k);
            if (e > k && e < s.size() && s[e] == ',') {
                m += "#,";
                i = e + 1;
            } else {
                i = k;
            }
            continue;
        }
        // "Exact check (Traces, nauty 2.8.6): canonical forms differ, 20 ms"
        // becomes "Exact check (Traces, nauty #): canonical forms differ, # ms".
        if (s.compare(i, 13, "Exact check (") == 0) {
            size_t close = s.find("): ", i);
            size_t ms = s.find(" ms", i);
            if (close != std::string::npos && ms != std::string::npos && close < ms) {
                size_t version = s.find("nauty ", i);
                if (version != std::string::npos && version < close)
                    m.append(s, i, version + 6 - i).append("#");
                else
                    m.append(s, i, close - i);
                size_t e = ms;
                while (e > close && isdigit(static_cast<unsigned char>(s[e - 1])))
                    e--;
                m.append(s, close, e - close).append("#");
                i = ms;
                continue;
            }
        }
        if (s.compare(i, 12, "finished in ") == 0) {
            size_t k = i + 12;
            while (k < s.size() && s[k] == ' ')
                k++;
            size_t e = digitsFrom(k);
            if (e > k && s.compare(e, 8, " seconds") == 0) {
                m += "finished in # seconds#";
                i = s.find('\n', e);
                if (i == std::string::npos)
                    i = s.size();
                continue;
            }
        }
        m += s[i++];
    }
    return m;
}

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// A DIMACS file as the tests read it, independently of the program: the
/// order of its 'p' line and its 'e' lines' endpoints as written (from 1),
/// in file order; every other line is passed over.
struct dimacsText {
    int n = 0;
    std::vector<std::pair<int, int>> edges;
};

inline dimacsText readDimacsText(const fs::path& p) {
    std::istringstream in(readFile(p));
    dimacsText d;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string kind;
        l >> kind;
        if (kind == "p") {
            std::string word;
            l >> word >> d.n;
        } else if (kind == "e") {
            int a = 0, b = 0;
            l >> a >> b;
            d.edges.emplace_back(a, b);
        }
    }
    return d;
}

inline void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

} // namespace e2e
