#include "main.h"

#include <csignal>

int main(int argc, char* argv[]) {
    // A file size limit then fails the write, which the writers report and
    // clean up after, instead of killing the run with its verdict unsaved.
    signal(SIGXFSZ, SIG_IGN);
    // The pair of the run is still held by the globals here, on purpose: the
    // system takes back the memory of a big pair at once, while freeing its
    // matrices page by page would only add time before the exit.
    return grafeqMain(argc, argv);
}
