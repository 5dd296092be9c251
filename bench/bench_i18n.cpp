// Translation lookups and formatting, as page builders and the tick use them.
#include <benchmark/benchmark.h>

#include <string>

#include "i18n.h"
#include "i18n_data.h"

namespace {

// Every key in turn, so the search visits all depths of the table.
void BM_TrHit(benchmark::State& state) {
    I18n::instance().set_language("de");
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tr(i18n_data::KEYS[k]));
        if (++k == i18n_data::KEY_COUNT) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrHit);

// A key that is not in the table, after its first lookup stored it.
void BM_TrMiss(benchmark::State& state) {
    I18n::instance().set_language("de");
    const char* key = "f.no_such_label";
    tr(key);
    for (auto _ : state) benchmark::DoNotOptimize(tr(key));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrMiss);

void BM_TrfInt(benchmark::State& state) {
    I18n& i = I18n::instance();
    i.set_language("de");
    int n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(i.trf("summary.n_of_m_slots", n++ & 7, 8));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrfInt);

void BM_TrfText(benchmark::State& state) {
    I18n& i = I18n::instance();
    i.set_language("de");
    const std::string snap = "corvella";
    for (auto _ : state) benchmark::DoNotOptimize(i.trf("msg.snap_connect", "hardware-observe", snap, "hardware-observe"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrfText);

void BM_SetLanguageAuto(benchmark::State& state) {
    for (auto _ : state) I18n::instance().set_language("auto");
}
BENCHMARK(BM_SetLanguageAuto);

}  // namespace
