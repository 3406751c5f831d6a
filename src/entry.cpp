#include "main.h"

int main(int argc, char* argv[]) {
    return grafeqMain(argc, argv);
}
