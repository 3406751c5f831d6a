#pragma once
// What the tests share about their surroundings: a scratch directory, the
// names in a directory, an environment variable set for a scope, and whether
// AddressSanitizer is on.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define GRAFEQ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRAFEQ_ADDRESS_SANITIZER 1
#endif
#endif

namespace testEnv {

namespace fs = std::filesystem;

/// A fresh, empty directory "grafeq-NAME-PID" in the temporary directory,
/// removed with everything in it when the object goes.
class scratchDir {
public:
    explicit scratchDir(const std::string& name) {
        path = fs::temp_directory_path() / ("grafeq-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~scratchDir() { fs::remove_all(path); }
    scratchDir(const scratchDir&) = delete;
    scratchDir& operator=(const scratchDir&) = delete;
    fs::path path;
};

/// The names in a directory, sorted (a save leaves no temporary file).
inline std::vector<std::string> namesIn(const fs::path& d) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(d))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// Sets an environment variable (null: unsets it) for the lifetime of the
/// object; the runs started meanwhile inherit it.
class scopedEnv {
public:
    scopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~scopedEnv() {
        if (hadOld_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    scopedEnv(const scopedEnv&) = delete;
    scopedEnv& operator=(const scopedEnv&) = delete;

private:
    const char* name_;
    bool hadOld_;
    std::string old_;
};

} // namespace testEnv
