#include "main.h"

#include <csignal>

int main(int argc, char* argv[]) {
    // A file size limit then fails the write, which the writers report and
    // clean up after, instead of killing the run with its verdict unsaved.
    signal(SIGXFSZ, SIG_IGN);
    // A reader of standard output that goes away early (a pipe into head)
    // fails the writes instead of killing the run: the files asked for are
    // still written, and the failure is told on standard error at the end.
    signal(SIGPIPE, SIG_IGN);
    // The pair of the run is still held by the globals here, on purpose: the
    // system takes back the memory of a big pair at once, while freeing its
    // matrices page by page would only add time before the exit.
    return grafeqMain(argc, argv);
}
