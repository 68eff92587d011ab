// Prints the digest of the simulation's elementary functions
// (tests/support/DetMathDigest.h): scripts/det-arm64.sh runs it under qemu.
#include <cstdio>

#include "tests/support/DetMathDigest.h"

int main() {
    std::printf("%llu\n", static_cast<unsigned long long>(velimo_test::detMathDigest()));
    return 0;
}
