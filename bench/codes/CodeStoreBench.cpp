// The code store's reads over a million codes: the grid's row windows (by
// position and by key) and the print job's stream of every record.

#include "BenchSmoke.h"
#include "codes/Cipher.h"
#include "codes/CodeDraw.h"
#include "codes/CodeLines.h"
#include "codes/CodeStore.h"
#include "codes/LocalCodeStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

const std::int64_t kCodes = mirel::bench::sized<std::int64_t>(1000000, 500);

// One store of a million generated codes for every benchmark of the run.
mirel::codes::CodeStore& millionStore() {
    static QTemporaryDir dir;
    static std::unique_ptr<mirel::codes::CodeStore> store = [] {
        auto s = std::make_unique<mirel::codes::LocalCodeStore>(dir.filePath(QStringLiteral("dbno.csh")));
        mirel::codes::CodeList list;
        s->generate("abcd", kCodes, list);
        return s;
    }();
    return *store;
}

// The codes of a generation as they were drawn before (a random start each,
// repeats allowed) and as they are drawn now (without repeats, block after
// block): bench/codes.sh prints the ratio (target: under 1.05).
void BM_CodesWithRandomStarts(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < 100000; ++i)
            benchmark::DoNotOptimize(mirel::codes::Encipher("abcd", mirel::codes::kCodeKey, -1));
}
BENCHMARK(BM_CodesWithRandomStarts)->Unit(benchmark::kMillisecond);

void BM_CodesDrawnWithoutRepeats(benchmark::State& state) {
    for (auto _ : state) {
        mirel::codes::CodeDraw draw("abcd");
        for (int i = 0; i < 100000; ++i)
            benchmark::DoNotOptimize(draw.next());
    }
}
BENCHMARK(BM_CodesDrawnWithoutRepeats)->Unit(benchmark::kMillisecond);

// A grid scrolled to a random row shows about 40 rows from there.
void BM_WindowAtRandomPosition(benchmark::State& state) {
    auto& store = millionStore();
    std::mt19937 random(1);
    std::uniform_int_distribution<std::int64_t> position(0, kCodes - 40);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.records(position(random), 40));
}
BENCHMARK(BM_WindowAtRandomPosition);

void BM_WindowAfterRandomId(benchmark::State& state) {
    auto& store = millionStore();
    std::mt19937 random(2);
    std::uniform_int_distribution<std::int64_t> id(0, kCodes - 40);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.recordsAfter(id(random), 40));
}
BENCHMARK(BM_WindowAfterRandomId);

void BM_StreamEveryRecord(benchmark::State& state) {
    auto& store = millionStore();
    for (auto _ : state) {
        std::int64_t n = 0;
        for (auto reader = store.reader(); !reader.atEnd(); reader.next())
            n += static_cast<std::int64_t>(reader.current().key1.size());
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_StreamEveryRecord)->Unit(benchmark::kMillisecond);

void BM_SplitImportLine(benchmark::State& state) {
    const std::string line = "123456\tA12 batch\t001F729IBF  ";
    for (auto _ : state)
        benchmark::DoNotOptimize(mirel::codes::splitImportLine(line));
}
BENCHMARK(BM_SplitImportLine);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    mirel::bench::initialize(argc, argv);
    return mirel::bench::runBenchmarks();
}
