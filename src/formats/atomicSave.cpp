#include "atomicSave.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

void reportOpenFailure(const char* name) {
    std::cout << "Failed to open:" << name << "in saveSolution." << std::endl;
}

namespace {

/// A save that failed: the message, and the file left unfinished removed by
/// remove, which says whether it could be.
template <class removal>
void reportWriteFailure(const char* name, const char* why, const char* removed, removal remove) {
    std::cout << "Failed to write:" << name << " (" << why << ")";
    if (remove())
        std::cout << removed;
    std::cout << "." << std::endl;
}

/// A write that failed (a full disk, a size limit).
const char* const kWriteError = "write error; the disk may be full";
const char* const kIncompleteRemoved = "; the incomplete file is removed";

/// A stream buffer that writes to a file descriptor and remembers a failed
/// write; the stream that uses it then fails too.
class fdBuffer : public std::streambuf {
public:
    explicit fdBuffer(int fd) : fd_(fd), space_(1 << 16) { resetSpace(); }
    bool failed() const { return failed_; }

protected:
    int overflow(int c) override {
        if (!drain())
            return traits_type::eof();
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    void resetSpace() { setp(space_.data(), space_.data() + space_.size()); }
    bool drain() {
        const char* p = pbase();
        size_t left = static_cast<size_t>(pptr() - pbase());
        while (left > 0 && !failed_) {
            ssize_t done = write(fd_, p, left);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                failed_ = true;
                break;
            }
            p += done;
            left -= static_cast<size_t>(done);
        }
        resetSpace();
        return !failed_;
    }

    int fd_;
    std::vector<char> space_;
    bool failed_ = false;
};

// The temporary file of the save in progress, for the signal handler, which
// may read only plain memory: a buffer and a flag. One save runs at a time.
char pendingTemp[PATH_MAX + 1];
volatile sig_atomic_t tempPending = 0;

/// Signals that end the process by default and are commonly sent to stop a
/// run: a save they interrupt must not leave its temporary file behind.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kNrStopSignals = sizeof kStopSignals / sizeof kStopSignals[0];
struct sigaction previousAction[kNrStopSignals];

void removeTempAndStop(int sig) {
    if (tempPending)
        unlink(pendingTemp);
    tempPending = 0;
    for (int i = 0; i < kNrStopSignals; i++)
        if (kStopSignals[i] == sig)
            sigaction(sig, &previousAction[i], nullptr);
    raise(sig); // delivered with the previous action once this handler returns
}

/// Holds the stop signals back for its lifetime, so that a signal sees the
/// temporary file and its record in the same state.
class stopSignalsHeld {
public:
    stopSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kStopSignals)
            sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~stopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    stopSignalsHeld(const stopSignalsHeld&) = delete;
    stopSignalsHeld& operator=(const stopSignalsHeld&) = delete;

private:
    sigset_t old_;
};

/// A new, empty file beside a target (same directory, so that renaming it
/// over the target is atomic), removed again unless it took the target's
/// place. While it exists, the stop signals remove it before they end the
/// process; a signal the process ignores stays ignored.
class tempBeside {
public:
    explicit tempBeside(const std::string& destination) {
        size_t slash = destination.rfind('/');
        std::string dir = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? destination : destination.substr(slash + 1);
        // Room for the marks around the name within the longest file name.
        path_ = dir + "." + base.substr(0, 200) + ".XXXXXX";
        if (base.empty() || path_.size() >= sizeof pendingTemp) {
            errno = ENAMETOOLONG;
            return;
        }
        stopSignalsHeld held;
        fd_ = mkstemp(&path_[0]);
        if (fd_ < 0)
            return;
        live_ = true;
        memcpy(pendingTemp, path_.c_str(), path_.size() + 1);
        tempPending = 1;
        struct sigaction act;
        memset(&act, 0, sizeof act);
        act.sa_handler = removeTempAndStop;
        sigemptyset(&act.sa_mask);
        for (int sig : kStopSignals)
            sigaddset(&act.sa_mask, sig);
        for (int i = 0; i < kNrStopSignals; i++) {
            sigaction(kStopSignals[i], nullptr, &previousAction[i]);
            if (previousAction[i].sa_handler != SIG_IGN)
                sigaction(kStopSignals[i], &act, nullptr);
        }
    }
    ~tempBeside() { discard(); }
    tempBeside(const tempBeside&) = delete;
    tempBeside& operator=(const tempBeside&) = delete;

    int fd() const { return fd_; }

    /// Closes the file, after its bytes reached the disk; false when that
    /// fails (a full disk can show only here, on some file systems).
    bool close() {
        int fd = fd_;
        fd_ = -1;
        bool synced = fsync(fd) == 0 || errno == EINVAL; // EINVAL: nothing to sync
        return ::close(fd) == 0 && synced;
    }
    /// Renames the closed file over target; false when that fails.
    bool replace(const std::string& target) {
        stopSignalsHeld held;
        if (rename(path_.c_str(), target.c_str()) != 0)
            return false;
        release();
        return true;
    }
    /// Removes the file, if it is still there; true when it was removed.
    bool discard() {
        if (!live_)
            return false;
        stopSignalsHeld held;
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        bool removed = unlink(path_.c_str()) == 0;
        release();
        return removed;
    }

private:
    void release() {
        live_ = false;
        tempPending = 0;
        for (int i = 0; i < kNrStopSignals; i++)
            sigaction(kStopSignals[i], &previousAction[i], nullptr);
    }

    std::string path_;
    int fd_ = -1;
    bool live_ = false; ///< the file exists and is this object's to remove
};

mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

/// A target that is not a regular file (a device such as /dev/full, a
/// pipe), or a link to a missing file, cannot be replaced: it is written in
/// place, as a plain output stream would.
int writeInPlace(const char* name, const std::function<void(std::ostream&)>& body) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        reportOpenFailure(name);
        return 0;
    }
    bool ok;
    {
        fdBuffer buffer(fd);
        std::ostream out(&buffer);
        body(out);
        out.flush();
        ok = !out.fail() && !buffer.failed();
    }
    ok = ::close(fd) == 0 && ok;
    if (ok)
        return 1;
    reportWriteFailure(name, kWriteError, kIncompleteRemoved, [&] {
        struct stat st;
        return stat(name, &st) == 0 && S_ISREG(st.st_mode) && std::remove(name) == 0;
    });
    return 0;
}

} // namespace

int writeWholeFile(const char* name, const std::function<void(std::ostream&)>& body) {
    struct stat st, link;
    bool exists = stat(name, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        reportOpenFailure(name);
        return 0;
    }
    bool isLink = lstat(name, &link) == 0 && S_ISLNK(link.st_mode);
    if ((exists && !S_ISREG(st.st_mode)) || (isLink && !exists))
        return writeInPlace(name, body);
    // A file the user may not write is not replaced behind its back.
    if (exists && access(name, W_OK) != 0) {
        reportOpenFailure(name);
        return 0;
    }
    // Through a link the file it names is replaced, and the link kept.
    std::string destination = name;
    if (isLink) {
        char* real = realpath(name, nullptr);
        if (real == nullptr) {
            reportOpenFailure(name);
            return 0;
        }
        destination = real;
        free(real);
    }
    tempBeside temp(destination);
    if (temp.fd() < 0) {
        reportOpenFailure(name);
        return 0;
    }
    // The new file gets the mode a newly created file gets, or the owner
    // and mode of the file it replaces (an owner only root can give back).
    if (exists && fchown(temp.fd(), st.st_uid, st.st_gid) != 0) {
        // Not root: the new file is the user's own.
    }
    fchmod(temp.fd(), exists ? (st.st_mode & 07777) : (0666 & ~currentUmask()));
    bool ok;
    {
        fdBuffer buffer(temp.fd());
        std::ostream out(&buffer);
        body(out);
        out.flush();
        ok = !out.fail() && !buffer.failed();
    }
    ok = temp.close() && ok;
    if (!ok) {
        reportWriteFailure(name, kWriteError, kIncompleteRemoved, [&] { return temp.discard(); });
        return 0;
    }
    if (!temp.replace(destination)) {
        reportWriteFailure(name, "the new file could not take its place", "; it is removed",
                           [&] { return temp.discard(); });
        return 0;
    }
    return 1;
}
