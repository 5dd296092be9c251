// /proc/stat text of any shape: the load sampler never crashes, and every
// ratio it gives is -1 or lies between 0 and 1. The input is cut in two: the
// first half is the first sample, the whole input the second.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "load.h"
#include "util.h"

namespace {

const std::string& root() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/fuzz-proc-stat-XXXXXX";
        std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        ::mkdir((d + "/proc").c_str(), 0755);
        return d;
    }();
    return dir;
}

void write(const std::string& text) {
    FILE* f = std::fopen((root() + "/proc/stat").c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void check(double r) {
    if (!(r == -1 || (r >= 0 && r <= 1))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    util::set_fixture_root(root());
    load::CpuLoad l;
    write(s.substr(0, size / 2));
    l.sample();
    write(s);
    l.sample();
    check(l.total());
    for (int cpu = -2; cpu < 64; ++cpu) check(l.of(cpu));
    util::set_fixture_root("");
    return 0;
}
