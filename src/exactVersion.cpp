#include "main.h"

// The program without the exact decision. Weak, so that the file that builds
// the exact decision in defines the real one beside it.
__attribute__((weak)) const char* exactLibraryVersion() {
    return nullptr;
}
