// One libFuzzer target; GRAFEQ_FUZZ_ENTRY names the entry it drives.
#include "fuzzEntry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSetup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GRAFEQ_FUZZ_ENTRY(data, size);
    return 0;
}
