// The network page: the collection on this machine and on a container host
// of 500 interfaces (tests/net_machines.h), and one live refresh of each.
#include <benchmark/benchmark.h>

#include <memory>

#include "fixture_kit.h"
#include "net_machines.h"
#include "probe.h"
#include "probe_net.h"

namespace {

void BM_CollectNetHere(benchmark::State& state) {
    for (auto _ : state) {
        probe::Page p = probe::collect_net(-1);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CollectNetHere)->Unit(benchmark::kMicrosecond);

void BM_RefreshNetHere(benchmark::State& state) {
    probe::Page p = probe::collect_net(-1);
    for (auto _ : state) probe::refresh_live_net(p);
}
BENCHMARK(BM_RefreshNetHere)->Unit(benchmark::kMicrosecond);

// 500 interfaces up: one physical port and 499 veths.
struct ContainerHost {
    fixture::Tree tree;
    std::unique_ptr<fixture::Root> root;
    ContainerHost() {
        netmachines::container_host(tree, 499);
        root = std::make_unique<fixture::Root>(tree.root());
        probe::net::set_address_source(fixture::addresses_from_file);
    }
    ~ContainerHost() { probe::net::set_address_source(nullptr); }
};

void BM_CollectNet500(benchmark::State& state) {
    ContainerHost m;
    for (auto _ : state) {
        probe::Page p = probe::collect_net(-1);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_CollectNet500)->Unit(benchmark::kMillisecond);

void BM_RefreshNet500(benchmark::State& state) {
    ContainerHost m;
    probe::Page p = probe::collect_net(-1);
    for (auto _ : state) probe::refresh_live_net(p);
}
BENCHMARK(BM_RefreshNet500)->Unit(benchmark::kMicrosecond);

}  // namespace
