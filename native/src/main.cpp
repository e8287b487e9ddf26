#include <cstdio>

int main() {
    std::puts("Selvane");
    return 0;
}
