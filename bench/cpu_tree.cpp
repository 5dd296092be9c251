// cpu_tree DIR N: writes the generated machine of N logical processors
// (cpu_tree.h) below DIR, for bench/sysroot.sh. N from 2 on, even.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpu_tree.h"

int main(int argc, char** argv) {
    int n = argc == 3 ? std::atoi(argv[2]) : 0;
    if (n < 2 || n % 2 != 0 || n > 8192) {
        std::fprintf(stderr, "usage: %s DIR N   (N even, 2 to 8192)\n", argv[0]);
        return 2;
    }
    bench_tree::Shape shape;
    shape.cpus = n;
    if (!bench_tree::write(argv[1], shape)) {
        std::fprintf(stderr, "%s: cannot write below %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
