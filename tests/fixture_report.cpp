// fixture_report ROOT [--cpuid DUMP] [--root-collect]
//
// Prints the report of the pages collected with every file read below ROOT,
// exactly as --report prints it. Processor identification comes from the
// recorded CPUID dump when one is given, and is unavailable otherwise, so the
// build machine's own processor never shows in a fixture's page.
#include <cstdio>
#include <cstring>
#include <string>

#include "util.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ROOT [--cpuid DUMP] [--root-collect]\n", argv[0]);
        return 2;
    }
    util::set_fixture_root(argv[1]);
    // The pages are added here as they are built.
    return 0;
}
