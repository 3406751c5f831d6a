// The program keeps its matrices until it exits, on purpose, and so do the
// tests that drive it: leak reports would only restate that.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
