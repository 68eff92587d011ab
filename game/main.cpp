#include <cstdio>

int main(int, char**) {
    std::puts("velimo");
    return 0;
}
