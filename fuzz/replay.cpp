// Replays fuzz corpora through the fuzz entries, without libFuzzer:
//   grafeq_fuzz_replay [--show] TARGET PATH...
// TARGET is dimacs, binary, matrix, graph6, edges, mtx, metis, colours or cmdline; each PATH
// is an input file or a directory of them. An input that breaks a check aborts the process.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzzEntry.h"

namespace fs = std::filesystem;

int main(int argc, char* argv[]) {
    int first = 1;
    if (argc > 1 && strcmp(argv[1], "--show") == 0) {
        fuzzShowOutput = true;
        first = 2;
    }
    // The target and at least one path must follow the optional flag: with --show first is 2, so
    // argc has to be at least 4.
    if (argc - first < 2) {
        fprintf(stderr,
                "usage: %s [--show] dimacs|binary|matrix|graph6|edges|mtx|metis|colours|cmdline "
                "PATH...\n",
                argv[0]);
        return 2;
    }
    using fuzzEntry = void (*)(const uint8_t*, size_t);
    static const std::pair<const char*, fuzzEntry> kTargets[] = {
        {"dimacs", fuzzDimacs}, {"binary", fuzzBinary},   {"matrix", fuzzMatrix},
        {"graph6", fuzzGraph6}, {"edges", fuzzEdges},     {"mtx", fuzzMtx},
        {"metis", fuzzMetis},   {"colours", fuzzColours}, {"cmdline", fuzzCommandLine}};
    // A target that matches no row leaves entry null, and the run stops before any path is looked
    // at.
    fuzzEntry entry = nullptr;
    std::string target = argv[first];
    for (const auto& t : kTargets)
        if (target == t.first)
            entry = t.second;
    if (entry == nullptr) {
        fprintf(stderr, "unknown target %s\n", target.c_str());
        return 2;
    }

    std::vector<fs::path> inputs;
    for (int i = first + 1; i < argc; i++) {
        fs::path p = argv[i];
        if (fs::is_directory(p)) {
            // Only the directory's own regular files are taken; subdirectories are not entered.
            for (const auto& e : fs::directory_iterator(p))
                if (e.is_regular_file())
                    inputs.push_back(e.path());
        } else {
            inputs.push_back(p);
        }
    }
    // A directory is listed in no fixed order, so sorting makes repeated runs over the same paths
    // replay in the same sequence.
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        fprintf(stderr, "no inputs\n");
        return 2;
    }
    fuzzSetup();
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (fuzzShowOutput)
            printf("== %s\n", p.string().c_str());
        // An entry that aborts ends the process without flushing stdio, so the name of the input
        // must be written out before the call or the culprit would be lost.
        fflush(stdout);
        entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // Reached only when no input aborted, so this line and status 0 together mean that the whole
    // corpus passed.
    printf("%s: %zu inputs replayed\n", target.c_str(), inputs.size());
    return 0;
}
