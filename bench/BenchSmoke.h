#pragma once
// Smoke runs of the benchmarks: with MIREL_BENCH_SMOKE set (the suite's
// tests labelled "bench" set it), each benchmark does its work on a few
// hundred labels or codes and once, so that a change that breaks a benchmark
// fails `make test` instead of the next `make bench`. A smoke run's figures
// mean nothing: targets are printed but not judged; a benchmark that fails
// (wrong labels, a store that does not open) still fails the run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace mirel::bench {

inline bool smoke() {
    const char* value = std::getenv("MIREL_BENCH_SMOKE");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

// `full` in a measuring run, `small` in a smoke run.
template <class T>
T sized(T full, T small) {
    return smoke() ? small : full;
}

// A target missed counts only in a measuring run.
inline bool judged(bool missed) { return missed && !smoke(); }

// Console output that remembers whether a benchmark failed (SkipWithError).
class CheckingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            m_failed = m_failed || run.error_occurred;
        benchmark::ConsoleReporter::ReportRuns(runs);
    }
    bool failed() const { return m_failed; }

private:
    bool m_failed = false;
};

// benchmark::Initialize, with each benchmark run briefly in a smoke run.
inline void initialize(int& argc, char**& argv) {
    static std::vector<char*> args;
    static char briefly[] = "--benchmark_min_time=0.01";
    args.assign(argv, argv + argc);
    if (smoke())
        args.push_back(briefly);
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
}

// Runs the benchmarks the command line chose; 1 when one of them failed.
inline int runBenchmarks(CheckingReporter& reporter) {
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

inline int runBenchmarks() {
    CheckingReporter reporter;
    return runBenchmarks(reporter);
}

} // namespace mirel::bench
