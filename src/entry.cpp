#include "main.h"

#include <csignal>

#if defined(__SANITIZE_ADDRESS__)
// The program keeps its matrices until it exits, on purpose: a leak report at
// exit would only restate that (and change the exit status).
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif

int main(int argc, char* argv[]) {
    // A file size limit then fails the write, which the writers report and
    // clean up after, instead of killing the run with its verdict unsaved.
    signal(SIGXFSZ, SIG_IGN);
    return grafeqMain(argc, argv);
}
