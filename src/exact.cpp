#include "exact.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "common.h"
#include "myThreads.h"

#ifdef GRAFEQ_HAVE_NAUTY
#include "exactNauty.h"
#endif

double exactTimeLimit = 600.0;

namespace {
/// Set by exactRequestStop; looked at between slices and while children run.
std::atomic<bool> stopAsked(false);
} // namespace

namespace {

typedef std::chrono::steady_clock steadyClock;

/// The neighbours of every vertex of g, each edge listed at both ends (a
/// repeated edge as often as it is given): vertex v's are
/// adj[start[v] .. start[v + 1]). O(n + m).
struct neighbourLists {
    std::vector<size_t> start;
    std::vector<int> adj;
    explicit neighbourLists(const exactGraph& g)
        : start(static_cast<size_t>(g.n) + 1, 0), adj(2 * g.from.size()) {
        for (size_t k = 0; k < g.from.size(); k++) {
            start[static_cast<size_t>(g.from[k]) + 1]++;
            start[static_cast<size_t>(g.to[k]) + 1]++;
        }
        for (size_t v = 0; v < static_cast<size_t>(g.n); v++)
            start[v + 1] += start[v];
        std::vector<size_t> fill(start.begin(), start.end() - 1);
        for (size_t k = 0; k < g.from.size(); k++) {
            adj[fill[static_cast<size_t>(g.from[k])]++] = g.to[k];
            adj[fill[static_cast<size_t>(g.to[k])]++] = g.from[k];
        }
    }
};

/// The number of vertex pairs a simple graph on n vertices can join.
long double pairCount(int n) {
    return static_cast<long double>(n) * (n - 1) / 2.0L;
}

/// More than half of all vertex pairs are edges: the complement is smaller.
bool handsComplement(int n, size_t edgeCount) {
    return static_cast<long double>(edgeCount) > pairCount(n) / 2.0L;
}

#ifdef GRAFEQ_HAVE_NAUTY

/// The edges of g as sorted pairs (smaller end first), each once; counted
/// in O(n + m), not compared.
std::vector<std::pair<int, int>> sortedEdges(const exactGraph& g) {
    std::vector<uint64_t> keys(g.from.size());
    for (size_t k = 0; k < keys.size(); k++) {
        const auto ends = std::minmax(g.from[k], g.to[k]);
        keys[k] = static_cast<uint64_t>(static_cast<uint32_t>(ends.first)) << 32 |
                  static_cast<uint32_t>(ends.second);
    }
    sortEdgeKeys(keys, g.n);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::pair<int, int>> e(keys.size());
    for (size_t k = 0; k < keys.size(); k++)
        e[k] = {static_cast<int>(keys[k] >> 32), static_cast<int>(keys[k] & 0xFFFFFFFFu)};
    return e;
}

std::vector<int> sortedLoops(const exactGraph& g) {
    std::vector<int> l = g.loops;
    std::sort(l.begin(), l.end());
    l.erase(std::unique(l.begin(), l.end()), l.end());
    return l;
}

const char* methodName(exactMethod m) {
    return m == exactMethod::traces        ? "Traces"
           : m == exactMethod::sparseNauty ? "sparse nauty"
                                           : "dense nauty";
}

long long msBetween(steadyClock::time_point a, steadyClock::time_point b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

/// A graph in the library's adjacency-list form with its colour partition.
struct labelInput {
    int n = 0;
    std::vector<size_t> start;
    std::vector<int> deg;
    std::vector<int> adj;
    std::vector<int> lab; ///< the vertices cell by cell (buildPartition)
    std::vector<int> ptn;
};

/// The initial partition of g into in.lab and in.ptn: one cell per vertex
/// colour, in ascending order of colour, each split into its looped
/// vertices and then the others, the vertices of a cell in ascending order.
/// G and H so get their cells in the same order of colour values; cells
/// that do not match make the canonical forms differ, as they must.
void buildPartition(const exactGraph& g, const std::vector<int>& loops, labelInput& in) {
    const int n = g.n;
    std::vector<char> looped(static_cast<size_t>(n), 0);
    for (int v : loops)
        looped[static_cast<size_t>(v)] = 1;
    // The key of a vertex: its colour, then 0 for a looped vertex, 1 else.
    std::vector<uint64_t> key(static_cast<size_t>(n));
    for (int v = 0; v < n; v++) {
        const uint64_t c = g.colours.empty() ? 0 : g.colours[static_cast<size_t>(v)];
        key[static_cast<size_t>(v)] = (c << 1) | (looped[static_cast<size_t>(v)] ? 0u : 1u);
    }
    in.lab.resize(static_cast<size_t>(n));
    for (int v = 0; v < n; v++)
        in.lab[static_cast<size_t>(v)] = v;
    std::stable_sort(in.lab.begin(), in.lab.end(), [&key](int a, int b) {
        return key[static_cast<size_t>(a)] < key[static_cast<size_t>(b)];
    });
    in.ptn.assign(static_cast<size_t>(n), 1);
    for (int i = 0; i + 1 < n; i++)
        if (key[static_cast<size_t>(in.lab[static_cast<size_t>(i)])] !=
            key[static_cast<size_t>(in.lab[static_cast<size_t>(i) + 1])])
            in.ptn[static_cast<size_t>(i)] = 0;
    in.ptn[static_cast<size_t>(n) - 1] = 0;
}

/// Builds the lists of g (or of its complement) from its distinct edges, and
/// the partition of buildPartition.
labelInput buildInput(const exactGraph& g, const std::vector<std::pair<int, int>>& edges,
                      const std::vector<int>& loops, bool complement) {
    labelInput in;
    const int n = g.n;
    in.n = n;
    in.start.assign(static_cast<size_t>(n), 0);
    in.deg.assign(static_cast<size_t>(n), 0);
    for (const auto& e : edges) {
        in.deg[static_cast<size_t>(e.first)]++;
        in.deg[static_cast<size_t>(e.second)]++;
    }
    if (complement)
        for (int v = 0; v < n; v++)
            in.deg[static_cast<size_t>(v)] = n - 1 - in.deg[static_cast<size_t>(v)];
    size_t total = 0;
    for (int v = 0; v < n; v++) {
        in.start[static_cast<size_t>(v)] = total;
        total += static_cast<size_t>(in.deg[static_cast<size_t>(v)]);
    }
    in.adj.assign(total, 0);
    if (!complement) {
        std::vector<size_t> fill(in.start);
        for (const auto& e : edges) {
            in.adj[fill[static_cast<size_t>(e.first)]++] = e.second;
            in.adj[fill[static_cast<size_t>(e.second)]++] = e.first;
        }
    } else {
        // The edges sorted by their smaller end give, vertex by vertex, the
        // neighbours above it; those below come from the vertices before.
        std::vector<std::vector<int>> below(static_cast<size_t>(n));
        std::vector<char> mark(static_cast<size_t>(n), 0);
        size_t k = 0;
        for (int v = 0; v < n; v++) {
            size_t first = k;
            while (k < edges.size() && edges[k].first == v)
                mark[static_cast<size_t>(edges[k++].second)] = 1;
            for (int u : below[static_cast<size_t>(v)])
                mark[static_cast<size_t>(u)] = 1;
            size_t at = in.start[static_cast<size_t>(v)];
            for (int u = 0; u < n; u++)
                if (u != v && !mark[static_cast<size_t>(u)])
                    in.adj[at++] = u;
            for (size_t t = first; t < k; t++) {
                mark[static_cast<size_t>(edges[t].second)] = 0;
                below[static_cast<size_t>(edges[t].second)].push_back(v);
            }
            for (int u : below[static_cast<size_t>(v)])
                mark[static_cast<size_t>(u)] = 0;
            std::vector<int>().swap(below[static_cast<size_t>(v)]);
        }
    }
    buildPartition(g, loops, in);
    return in;
}

int libraryMethod(exactMethod m) {
    return m == exactMethod::traces        ? exactNautyTraces
           : m == exactMethod::sparseNauty ? exactNautySparse
                                           : exactNautyDense;
}

/// A labelling that ended inside the library without a result: reported as
/// an allocation failure, the library's only way to fail, with what ended it.
class labellingFailed : public std::bad_alloc {
public:
    labellingFailed(const char* method, const char* how) {
        snprintf(text, sizeof text, "%s ended without a labelling (%s)", method, how);
    }
    const char* what() const noexcept override { return text; }

private:
    char text[160];
};

/// The first slice of each method, and the factor by which the slices grow
/// from one round to the next. The first slice grows with the lists handed
/// over: Traces labels a random 10-regular graph on 100 000 vertices (1.1
/// million entries) in about 2.5 s, so that an easy graph of any size ends
/// within the first turn of the first method.
const double kFirstSlice = 1.0;
const double kFirstSlicePerEntry = 4e-6;
const double kSliceGrowth = 4.0;

/// How often a wait for the children looks at the stop request.
const int kStopPollMs = 20;

// ---------------------------------------------------------------------------
// One labelling per child process.

/// Exit status of a child whose library ended the process itself.
const int kChildLibraryExit = 3;

void childLibraryExit() {
    _exit(kChildLibraryExit);
}

bool writeAll(int fd, const void* data, size_t bytes) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        ssize_t w = write(fd, p, bytes);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        bytes -= static_cast<size_t>(w);
    }
    return true;
}

/// The body of a child: labels x with the library's method and writes the
/// status, then the labelling, to fd. The child of a process that may have
/// other threads only calls the library, whose allocations glibc keeps
/// usable across fork, and system calls; it never returns into the
/// program. Its standard streams go to /dev/null, so that whatever the
/// library prints on a failure reaches no one, and an exit by the library
/// ends at the handler registered last, before anything of the program's
/// own runs at exit. It dies with the process that made it.
[[noreturn]] void labelInChild(labelInput& x, int method, int fd, pid_t parent) {
    // The program's handlers are not the child's (one removes a temporary
    // file); a signal the program ignores stays ignored.
    struct sigaction dfl, now;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM})
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(kChildLibraryExit);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    atexit(childLibraryExit);
    exactNautyClearInterrupt();
    int status = exactNautyLabel(method, x.n, x.start.data(), x.deg.data(), x.adj.data(),
                                 x.adj.size(), x.lab.data(), x.ptn.data());
    bool ok = writeAll(fd, &status, sizeof status);
    if (ok && status == exactNautyDone)
        writeAll(fd, x.lab.data(), x.lab.size() * sizeof(int));
    _exit(0);
}

/// One labelling (of one graph by one method) in its own child process.
struct childLabelling {
    pid_t pid = -1;
    int fd = -1;
    bool running = false;
    bool done = false;
    double used = 0; ///< seconds it ran, up to its last pause
    steadyClock::time_point since;
    std::vector<int> result; ///< the status, then the labelling
    size_t got = 0;          ///< bytes of result read

    double usedAt(steadyClock::time_point now) const {
        return used + (running ? std::chrono::duration<double>(now - since).count() : 0.0);
    }
};

/// Ends c's child, if any, and waits for it.
void endChild(childLabelling& c) {
    if (c.fd >= 0)
        close(c.fd);
    c.fd = -1;
    if (c.pid > 0) {
        kill(c.pid, SIGKILL);
        while (waitpid(c.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    c.pid = -1;
    c.running = false;
}

/// The labellings of one exact step; the children that still run are
/// killed, and every child is waited for, when it ends.
class childSet {
public:
    std::vector<childLabelling> items;
    explicit childSet(size_t count) : items(count) {}
    childSet(const childSet&) = delete;
    childSet& operator=(const childSet&) = delete;
    ~childSet() {
        for (childLabelling& c : items)
            endChild(c);
    }
};

/// Starts c as a child labelling x. False when no child can be made.
bool startChild(childLabelling& c, labelInput& x, int method) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        labelInChild(x, method, fds[1], parent);
    }
    close(fds[1]);
    c.pid = pid;
    c.fd = fds[0];
    c.running = true;
    c.since = steadyClock::now();
    c.result.assign(static_cast<size_t>(x.n) + 1, 0);
    c.got = 0;
    return true;
}

void pauseChild(childLabelling& c, steadyClock::time_point now) {
    if (!c.running)
        return;
    kill(c.pid, SIGSTOP);
    c.used = c.usedAt(now);
    c.running = false;
}

void resumeChild(childLabelling& c) {
    kill(c.pid, SIGCONT);
    c.since = steadyClock::now();
    c.running = true;
}

/// Reads what c has written; at its end, waits for it and keeps its
/// labelling. Returns what ended it when it ended without one, else empty.
std::string readChild(childLabelling& c) {
    char* buffer = reinterpret_cast<char*>(c.result.data());
    const size_t total = c.result.size() * sizeof(int);
    ssize_t r = read(c.fd, buffer + c.got, total - c.got);
    if (r < 0 && (errno == EINTR || errno == EAGAIN))
        return "";
    if (r > 0) {
        c.got += static_cast<size_t>(r);
        return "";
    }
    close(c.fd);
    c.fd = -1;
    int ws = 0;
    while (waitpid(c.pid, &ws, 0) < 0 && errno == EINTR) {
    }
    c.pid = -1;
    c.used = c.usedAt(steadyClock::now());
    c.running = false;
    if (c.got == total && c.result[0] == exactNautyDone && WIFEXITED(ws) && WEXITSTATUS(ws) == 0) {
        c.done = true;
        c.result.erase(c.result.begin());
        return "";
    }
    char how[64];
    if (WIFSIGNALED(ws))
        snprintf(how, sizeof how, "ended by signal %d", WTERMSIG(ws));
    else if (WIFEXITED(ws) && WEXITSTATUS(ws) == kChildLibraryExit)
        snprintf(how, sizeof how, "the library ended its process, out of memory");
    else
        snprintf(how, sizeof how, "the library reported a failure");
    return how;
}

/// What a labelling schedule ended with.
enum { scheduleDeadline = -1, scheduleNoChild = -2 };

/// Labels both graphs of in by the methods in turn, each labelling in its
/// own child, in rounds of slices that grow by kSliceGrowth: in a round, a
/// method's labellings run (both at once with two workers or more, else one
/// after the other) until each has run for the round's slice in all, or,
/// once the other graph is labelled, for twice what that one took. A
/// method with one graph labelled goes first in the next round. Returns the
/// index of the method that labelled both, with their labellings in lab, or
/// scheduleDeadline at the deadline or a stop request, or scheduleNoChild
/// when a child cannot be made. ran tells which methods had a turn. A
/// method whose labelling fails (no memory, a crash: sparse nauty overflows
/// its stack on some large graphs) leaves the turns to the others; throws
/// labellingFailed when every method has failed.
int labelInChildren(labelInput (&in)[2], const std::vector<exactMethod>& methods,
                    steadyClock::time_point deadline, double firstSlice, int parallel,
                    std::vector<int> (&lab)[2], std::vector<char>& ran) {
    const size_t count = methods.size();
    childSet kids(2 * count);
    auto item = [&](size_t m, int t) -> childLabelling& {
        return kids.items[2 * m + static_cast<size_t>(t)];
    };
    std::vector<std::string> failure(count);
    for (double slice = firstSlice;; slice *= kSliceGrowth) {
        std::vector<size_t> order;
        for (size_t m = 0; m < count; m++)
            if (failure[m].empty() && item(m, 0).done != item(m, 1).done)
                order.push_back(m);
        for (size_t m = 0; m < count; m++)
            if (failure[m].empty() && item(m, 0).done == item(m, 1).done)
                order.push_back(m);
        if (order.empty()) {
            size_t first = 0;
            while (failure[first].empty())
                first++;
            throw labellingFailed(methodName(methods[first]), failure[first].c_str());
        }
        for (size_t m : order) {
            const int method = libraryMethod(methods[m]);
            while (failure[m].empty()) {
                steadyClock::time_point now = steadyClock::now();
                if (stopAsked.load() || now >= deadline)
                    return scheduleDeadline;
                double allowance[2];
                std::vector<int> wanted;
                for (int t = 0; t < 2; t++) {
                    const childLabelling& other = item(m, 1 - t);
                    allowance[t] = std::max(slice, other.done ? 2.0 * other.used : 0.0);
                    const childLabelling& c = item(m, t);
                    if (!c.done && c.usedAt(now) < allowance[t])
                        wanted.push_back(t);
                }
                if (wanted.empty())
                    break;
                ran[m] = 1;
                int running = 0;
                for (int t : wanted)
                    running += item(m, t).running ? 1 : 0;
                for (int t : wanted) {
                    childLabelling& c = item(m, t);
                    if (running >= parallel || c.running)
                        continue;
                    if (c.pid > 0) {
                        resumeChild(c);
                    } else if (!startChild(c, in[t], method)) {
                        return scheduleNoChild;
                    }
                    running++;
                }
                // Wait for a result, the end of a running labelling's share,
                // the deadline, or the next look at the stop request.
                now = steadyClock::now();
                double wait = std::chrono::duration<double>(deadline - now).count();
                for (int t : wanted)
                    if (item(m, t).running)
                        wait = std::min(wait, allowance[t] - item(m, t).usedAt(now));
                int waitMs = static_cast<int>(std::min(wait * 1000.0 + 1.0, double(kStopPollMs)));
                std::vector<pollfd> fds;
                std::vector<childLabelling*> owners;
                for (childLabelling& c : kids.items)
                    if (c.fd >= 0) {
                        fds.push_back({c.fd, POLLIN, 0});
                        owners.push_back(&c);
                    }
                int ready = poll(fds.data(), fds.size(), std::max(waitMs, 1));
                for (size_t k = 0; ready > 0 && k < fds.size(); k++) {
                    if (fds[k].revents == 0 || owners[k]->fd < 0)
                        continue;
                    std::string how = readChild(*owners[k]);
                    const size_t of = static_cast<size_t>(owners[k] - kids.items.data()) / 2;
                    if (!how.empty() && failure[of].empty()) {
                        failure[of] = how;
                        endChild(item(of, 0));
                        endChild(item(of, 1));
                    }
                }
                // A labelling paused just as it ended reports at any turn:
                // whichever method has labelled both graphs decides.
                for (size_t k = 0; k < count; k++)
                    if (item(k, 0).done && item(k, 1).done) {
                        lab[0] = std::move(item(k, 0).result);
                        lab[1] = std::move(item(k, 1).result);
                        return static_cast<int>(k);
                    }
                if (!failure[m].empty())
                    break;
                now = steadyClock::now();
                for (int t = 0; t < 2; t++) {
                    childLabelling& c = item(m, t);
                    if (c.running && c.usedAt(now) >= allowance[t])
                        pauseChild(c, now);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// In this process, where no child can be made.

extern "C" void onSliceAlarm(int) {
    exactNautyInterrupt();
}

/// Asks the library to stop the labelling under way when a slice ends: an
/// interval timer, so that no thread has to be started for it.
class alarmTimer {
public:
    explicit alarmTimer(double seconds) {
        struct sigaction on;
        memset(&on, 0, sizeof on);
        on.sa_handler = onSliceAlarm;
        on.sa_flags = SA_RESTART;
        sigemptyset(&on.sa_mask);
        sigaction(SIGALRM, &on, &before);
        itimerval t;
        memset(&t, 0, sizeof t);
        const double s = std::max(seconds, 0.001);
        t.it_value.tv_sec = static_cast<time_t>(s);
        t.it_value.tv_usec =
            static_cast<suseconds_t>((s - static_cast<double>(t.it_value.tv_sec)) * 1e6);
        setitimer(ITIMER_REAL, &t, nullptr);
    }
    alarmTimer(const alarmTimer&) = delete;
    alarmTimer& operator=(const alarmTimer&) = delete;
    ~alarmTimer() {
        itimerval zero;
        memset(&zero, 0, sizeof zero);
        setitimer(ITIMER_REAL, &zero, nullptr);
        sigaction(SIGALRM, &before, nullptr);
    }

private:
    struct sigaction before;
};

/// The schedule of labelInChildren in this process, on the calling thread:
/// one labelling at a time, and a labelling stopped at the end of its slice
/// starts over at its method's next turn. A failure inside the library may
/// end the process here.
int labelInProcess(labelInput (&in)[2], const std::vector<exactMethod>& methods,
                   steadyClock::time_point deadline, double firstSlice, std::vector<int> (&lab)[2],
                   std::vector<char>& ran) {
    std::vector<std::vector<int>> labs(2 * methods.size());
    std::vector<char> failed(methods.size(), 0);
    for (double slice = firstSlice;; slice *= kSliceGrowth) {
        if (std::find(failed.begin(), failed.end(), 0) == failed.end())
            throw labellingFailed(methodName(methods[0]), "the library reported a failure");
        for (size_t m = 0; m < methods.size(); m++) {
            for (int t = 0; t < 2 && !failed[m]; t++) {
                std::vector<int>& l = labs[2 * m + static_cast<size_t>(t)];
                if (!l.empty())
                    continue;
                double left = std::chrono::duration<double>(deadline - steadyClock::now()).count();
                if (left <= 0 || stopAsked.load())
                    return scheduleDeadline;
                ran[m] = 1;
                labelInput& x = in[t];
                std::vector<int> mine(x.lab), p(x.ptn);
                int status;
                {
                    exactNautyClearInterrupt();
                    alarmTimer timer(std::min(slice, left));
                    status = exactNautyLabel(libraryMethod(methods[m]), x.n, x.start.data(),
                                             x.deg.data(), x.adj.data(), x.adj.size(), mine.data(),
                                             p.data());
                }
                exactNautyClearInterrupt();
                if (status == exactNautyFailed)
                    failed[m] = 1;
                else if (status == exactNautyDone)
                    l = std::move(mine);
            }
            if (!labs[2 * m].empty() && !labs[2 * m + 1].empty()) {
                lab[0] = std::move(labs[2 * m]);
                lab[1] = std::move(labs[2 * m + 1]);
                return static_cast<int>(m);
            }
        }
        if (steadyClock::now() >= deadline || stopAsked.load())
            return scheduleDeadline;
    }
}

#endif

} // namespace

bool exactAvailable() {
#ifdef GRAFEQ_HAVE_NAUTY
    return true;
#else
    return false;
#endif
}

std::string exactLibraryVersion() {
#ifdef GRAFEQ_HAVE_NAUTY
    std::string v = exactNautyVersion();
    return "nauty " + v.substr(0, v.find(' '));
#else
    return "";
#endif
}

namespace {
/// The library's peak while it labels one graph, per vertex and per edge
/// handed over: Traces was measured at about 140 bytes per vertex and 24 per
/// edge (bench/exact_memory.sh, 10^5 to 10^6 vertices, up to 5 edges per
/// vertex), sparse nauty at less. A quarter more per vertex and a third
/// more per edge, and the child's own copy of the partition (8 bytes per
/// vertex), make the figures used.
const long double kLibraryPerVertex = 184.0L;
const long double kLibraryPerEdge = 32.0L;
/// The first MiB of each labelling is part of the fixed 64 MiB: a small
/// graph costs the library far less than the figures per vertex say.
const long double kLibraryWithinFixed = 1024.0L * 1024;
} // namespace

long double exactMemoryNeed(const exactGraph& g, const exactGraph& h, const exactOptions& options) {
    const std::vector<exactMethod>& methods =
        options.methods.empty() ? exactOptions().methods : options.methods;
    long double need = 64.0L * 1024 * 1024;
    for (const exactGraph* x : {&g, &h}) {
        const long double n = static_cast<long double>(x->n);
        const long double m = static_cast<long double>(x->from.size());
        const long double handed = handsComplement(x->n, x->from.size()) ? pairCount(x->n) - m : m;
        // The lists handed over (starts, degrees, the partition, two entries
        // per edge) and the sorted edges of the check.
        need += 20.0L * n + 8.0L * handed + 16.0L * m;
        for (exactMethod method : methods) {
            long double library = kLibraryPerVertex * n;
            if (method == exactMethod::denseNauty)
                library += 16.0L * n * std::ceil(n / 64.0L); // the matrix and the canonical one
            else
                library += kLibraryPerEdge * handed;
            need += std::max(0.0L, library - kLibraryWithinFixed);
        }
    }
    return need;
}

bool exactMappingIsIsomorphism(const exactGraph& g, const exactGraph& h,
                               const std::vector<int>& mapping) {
    const int n = g.n;
    if (h.n != n || static_cast<int>(mapping.size()) != n)
        return false;
    std::vector<char> hit(static_cast<size_t>(n), 0);
    for (int c : mapping) {
        if (c < 0 || c >= n || hit[static_cast<size_t>(c)])
            return false;
        hit[static_cast<size_t>(c)] = 1;
    }
    auto colourOf = [](const exactGraph& x, int v) {
        return x.colours.empty() ? 0u : x.colours[static_cast<size_t>(v)];
    };
    for (int v = 0; v < n; v++)
        if (colourOf(g, v) != colourOf(h, mapping[static_cast<size_t>(v)]))
            return false;
    // The mapping is an isomorphism when, for every vertex u of G, the set
    // of its neighbours' images is the set of the neighbours of u's image:
    // every image is a neighbour there (marked with the image's number), and
    // the two sets have as many members (each counted once, however often an
    // edge is listed). O(n + m), without sorting.
    const neighbourLists inG(g), inH(h);
    std::vector<int> inImage(static_cast<size_t>(n), -1), seen(static_cast<size_t>(n), -1);
    for (int u = 0; u < n; u++) {
        const int x = mapping[static_cast<size_t>(u)];
        long countH = 0, countG = 0;
        for (size_t k = inH.start[static_cast<size_t>(x)];
             k < inH.start[static_cast<size_t>(x) + 1]; k++) {
            int& mark = inImage[static_cast<size_t>(inH.adj[k])];
            if (mark != x) {
                mark = x;
                countH++;
            }
        }
        for (size_t k = inG.start[static_cast<size_t>(u)];
             k < inG.start[static_cast<size_t>(u) + 1]; k++) {
            const int y = mapping[static_cast<size_t>(inG.adj[k])];
            if (inImage[static_cast<size_t>(y)] != x)
                return false;
            int& mark = seen[static_cast<size_t>(y)];
            if (mark != u) {
                mark = u;
                countG++;
            }
        }
        if (countG != countH)
            return false;
    }
    // The loops the same way, as one set.
    std::fill(inImage.begin(), inImage.end(), 0);
    std::fill(seen.begin(), seen.end(), 0);
    long loopsH = 0, loopsG = 0;
    for (int v : h.loops)
        if (inImage[static_cast<size_t>(v)] == 0) {
            inImage[static_cast<size_t>(v)] = 1;
            loopsH++;
        }
    for (int v : g.loops) {
        const int y = mapping[static_cast<size_t>(v)];
        if (inImage[static_cast<size_t>(y)] == 0)
            return false;
        if (seen[static_cast<size_t>(y)] == 0) {
            seen[static_cast<size_t>(y)] = 1;
            loopsG++;
        }
    }
    return loopsG == loopsH;
}

exactResult exactDecide(const exactGraph& g, const exactGraph& h, double limitSeconds,
                        const exactOptions& options) {
    exactResult r;
#ifndef GRAFEQ_HAVE_NAUTY
    (void)g;
    (void)h;
    (void)limitSeconds;
    (void)options;
    return r;
#else
    steadyClock::time_point begin = steadyClock::now();
    checkNeedFits(g.n, exactMemoryNeed(g, h, options));
    std::vector<exactMethod> methods = options.methods;
    if (methods.empty())
        methods = exactOptions().methods;
    // A stop asked for while the lists are made ends the step before its
    // labellings, as one asked for while they run ends them: the lists of
    // a large pair take longer to sort than a labelling takes to stop.
    auto stoppedEarly = [&r, &methods, begin]() {
        if (!stopAsked.load())
            return false;
        r.verdict = exactVerdict::limitReached;
        r.method = methodName(methods[0]);
        r.ms = msBetween(begin, steadyClock::now());
        return true;
    };
    if (stoppedEarly())
        return r;
    std::vector<std::pair<int, int>> edgesG = sortedEdges(g);
    if (stoppedEarly())
        return r;
    std::vector<std::pair<int, int>> edgesH = sortedEdges(h);
    if (stoppedEarly())
        return r;
    std::vector<int> loopsG = sortedLoops(g), loopsH = sortedLoops(h);
    const int n = g.n;
    if (h.n != n || edgesG.size() != edgesH.size() || loopsG.size() != loopsH.size()) {
        r.verdict = exactVerdict::notIsomorphic;
        r.method = methodName(methods[0]);
        r.ms = msBetween(begin, steadyClock::now());
        return r;
    }
    if (n <= 1) {
        r.method = methodName(methods[0]);
        r.mapping.assign(static_cast<size_t>(n), 0);
        // One vertex: the only mapping, which its colour may still refuse.
        if (exactMappingIsIsomorphism(g, h, r.mapping)) {
            r.verdict = exactVerdict::isomorphic;
        } else {
            r.verdict = exactVerdict::notIsomorphic;
            r.mapping.clear();
        }
        r.ms = msBetween(begin, steadyClock::now());
        return r;
    }
    // Complementing keeps the loops apart (they are a colour, not edges), and
    // both graphs have the same number of edges, so both are complemented or
    // neither is.
    bool complement = handsComplement(n, edgesG.size());
    labelInput in[2] = {buildInput(g, edgesG, loopsG, complement),
                        buildInput(h, edgesH, loopsH, complement)};
    std::vector<std::pair<int, int>>().swap(edgesG);
    std::vector<std::pair<int, int>>().swap(edgesH);
    if (stoppedEarly())
        return r;

    std::vector<int> lab[2];
    steadyClock::time_point deadline =
        begin + std::chrono::duration_cast<steadyClock::duration>(
                    std::chrono::duration<double>(limitSeconds > 0 ? limitSeconds : 0));
    const double firstSlice =
        std::max(kFirstSlice, kFirstSlicePerEntry * static_cast<double>(n + in[0].adj.size()));
    std::vector<char> ran(methods.size(), 0);
    const int parallel = options.parallel == 1 || options.parallel == 2 ? options.parallel
                         : workerCount() >= 2                           ? 2
                                                                        : 1;
    int decidedBy = options.inThisProcess
                        ? scheduleNoChild
                        : labelInChildren(in, methods, deadline, firstSlice, parallel, lab, ran);
    if (decidedBy == scheduleNoChild)
        decidedBy = labelInProcess(in, methods, deadline, firstSlice, lab, ran);
    if (decidedBy < 0) {
        r.verdict = exactVerdict::limitReached;
        r.method = methodName(methods[0]);
        for (size_t m = 1; m < methods.size(); m++)
            if (ran[m])
                r.method += std::string(" and ") + methodName(methods[m]);
        r.ms = msBetween(begin, steadyClock::now());
        return r;
    }
    // Equal canonical forms mean that the vertex at each canonical position
    // in G goes to the vertex at the same position in H; when that is no
    // isomorphism, the canonical forms differ.
    const std::vector<int>& labG = lab[0];
    const std::vector<int>& labH = lab[1];
    std::vector<int> mapping(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        mapping[static_cast<size_t>(labG[static_cast<size_t>(i)])] = labH[static_cast<size_t>(i)];
    r.method = methodName(methods[static_cast<size_t>(decidedBy)]);
    if (exactMappingIsIsomorphism(g, h, mapping)) {
        r.verdict = exactVerdict::isomorphic;
        r.mapping = std::move(mapping);
    } else {
        r.verdict = exactVerdict::notIsomorphic;
    }
    r.ms = msBetween(begin, steadyClock::now());
    return r;
#endif
}

void exactRequestStop() {
    stopAsked.store(true);
#ifdef GRAFEQ_HAVE_NAUTY
    exactNautyInterrupt();
#endif
}

void exactWithdrawStop() {
    stopAsked.store(false);
}

namespace {

// A second copy is made for processors with 64-bit vector multiplies
// (AVX-512 DQ), which the loop then runs on eight values at a time; the
// sums are the same.
template <class cell>
__attribute__((always_inline)) inline uint64_t rowFingerprintOf(const cell* row, int n) {
    uint64_t sum = 0;
    for (int j = 0; j < n; j++) {
        // The finaliser of splitmix64.
        uint64_t x = row[j] + 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        sum += x ^ (x >> 31);
    }
    return sum;
}

__attribute__((target_clones("arch=x86-64-v4", "default"))) uint64_t
rowFingerprint(const unsigned int* row, int n) {
    return rowFingerprintOf(row, n);
}

__attribute__((target_clones("arch=x86-64-v4", "default"))) uint64_t
rowFingerprint(const uint16_t* row, int n) {
    return rowFingerprintOf(row, n);
}

} // namespace

uint64_t valueRowFingerprint(const unsigned int* row, int n) {
    return rowFingerprint(row, n);
}

uint64_t valueRowFingerprint(const uint16_t* row, int n) {
    return rowFingerprint(row, n);
}

std::vector<uint64_t> valueRowFingerprints(const unsigned int* const* m, int n) {
    std::vector<uint64_t> f(static_cast<size_t>(n > 0 ? n : 0));
    overValueRows(m, [&](auto rows) {
        runTasks(bandCount(n), [&](long t) {
            for (int i = bandStart(t, n); i < bandStart(t + 1, n); i++)
                f[static_cast<size_t>(i)] = rowFingerprint(rows[i], n);
        });
        return 0;
    });
    return f;
}

bool valueRowsDiffer(const unsigned int* const* g, const unsigned int* const* h, int n,
                     bool sortedRows) {
    if (n <= 0)
        return false;
    return valueRowsDiffer(g, h, n, sortedRows, valueRowFingerprints(g, n),
                           valueRowFingerprints(h, n));
}

bool valueRowsDiffer(const unsigned int* const* g, const unsigned int* const* h, int n,
                     bool sortedRows, const std::vector<uint64_t>& fg,
                     const std::vector<uint64_t>& fh) {
    if (n <= 0)
        return false;
    std::vector<int> og(static_cast<size_t>(n)), oh(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        og[static_cast<size_t>(i)] = oh[static_cast<size_t>(i)] = i;
    auto byPrint = [](const std::vector<uint64_t>& f) {
        return [&f](int a, int b) {
            return f[static_cast<size_t>(a)] != f[static_cast<size_t>(b)]
                       ? f[static_cast<size_t>(a)] < f[static_cast<size_t>(b)]
                       : a < b;
        };
    };
    std::sort(og.begin(), og.end(), byPrint(fg));
    std::sort(oh.begin(), oh.end(), byPrint(fh));
    for (int k = 0; k < n; k++)
        if (fg[static_cast<size_t>(og[static_cast<size_t>(k)])] !=
            fh[static_cast<size_t>(oh[static_cast<size_t>(k)])])
            return true;
    if (!sortedRows)
        return false;

    // Where fingerprints tie, the sorted rows themselves: a class of rows with
    // one fingerprint, k in each graph, differs surely when all k rows of one
    // graph are the same multiset and a row of the other is not. (A class
    // whose rows differ among themselves in both graphs is left undecided:
    // telling it apart would need all its sorted rows at once.)
    std::vector<std::pair<int, int>> classes;
    for (int a = 0; a < n;) {
        int b = a + 1;
        while (b < n && fg[static_cast<size_t>(og[static_cast<size_t>(b)])] ==
                            fg[static_cast<size_t>(og[static_cast<size_t>(a)])])
            b++;
        classes.emplace_back(a, b);
        a = b;
    }
    std::vector<char> differs(classes.size(), 0);
    runTasks(static_cast<long>(classes.size()), [&](long c) {
        int a = classes[static_cast<size_t>(c)].first, b = classes[static_cast<size_t>(c)].second;
        std::vector<unsigned int> rep(static_cast<size_t>(n)), row(static_cast<size_t>(n));
        auto sortedRow = [n](const auto* src, std::vector<unsigned int>& dst) {
            std::copy(src, src + n, dst.begin());
            std::sort(dst.begin(), dst.end());
        };
        // 1 when the class differs surely, 0 when it does not, -1 when the
        // rows of same differ among themselves; stopped leaves it undecided.
        auto sideDiffers = [&](auto same, auto other, const std::vector<int>& os,
                               const std::vector<int>& oo, bool& stopped) {
            sortedRow(same[os[static_cast<size_t>(a)]], rep);
            for (int k = a + 1; k < b; k++) {
                // A stop asked for (the check runs beside the search) leaves
                // the class undecided: one class may hold every row.
                if (stopAsked.load()) {
                    stopped = true;
                    return 0;
                }
                sortedRow(same[os[static_cast<size_t>(k)]], row);
                if (row != rep)
                    return -1;
            }
            for (int k = a; k < b; k++) {
                if (stopAsked.load()) {
                    stopped = true;
                    return 0;
                }
                sortedRow(other[oo[static_cast<size_t>(k)]], row);
                if (row != rep)
                    return 1;
            }
            return 0;
        };
        overValueRows(g, [&](auto gRows) {
            return overValueRows(h, [&](auto hRows) {
                bool stopped = false;
                int found = sideDiffers(gRows, hRows, og, oh, stopped);
                if (found < 0 && !stopped)
                    found = sideDiffers(hRows, gRows, oh, og, stopped);
                if (found > 0)
                    differs[static_cast<size_t>(c)] = 1;
                return 0;
            });
        });
    });
    return std::find(differs.begin(), differs.end(), 1) != differs.end();
}
