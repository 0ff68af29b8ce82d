#include <cstdio>

int main() {
    std::fprintf(stderr, "[hsk] main start\n");
    return 0;
}
