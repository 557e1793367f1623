#pragma once
// Smoke runs of the benchmarks: with MIREL_BENCH_SMOKE set (the suite's
// tests labelled "bench" set it), each benchmark does its work on a few
// hundred labels or codes and once, so that a change that breaks a benchmark
// fails `make test` instead of the next `make bench`. A smoke run's figures
// mean nothing: targets are printed but not judged; a benchmark that fails
// (wrong labels, a store that does not open) still fails the run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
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

// The --benchmark_format the command line asked for ("console" when none).
inline std::string& outputFormat() {
    static std::string format = "console";
    return format;
}

// benchmark::Initialize, with each benchmark run briefly in a smoke run.
inline void initialize(int& argc, char**& argv) {
    static std::vector<char*> args;
    static char briefly[] = "--benchmark_min_time=0.01";
    args.assign(argv, argv + argc);
    constexpr std::string_view kFormat = "--benchmark_format=";
    for (char* arg : args)
        if (std::string_view(arg).substr(0, kFormat.size()) == kFormat)
            outputFormat() = std::string(std::string_view(arg).substr(kFormat.size()));
    if (smoke())
        args.push_back(briefly);
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
}

// The output --benchmark_format asks for (the scripts read CSV), remembering
// whether a benchmark failed.
class FormatReporter : public benchmark::BenchmarkReporter {
public:
    FormatReporter() {
        if (outputFormat() == "csv") {
            // Deprecated upstream, but what bench/codes.sh reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            m_inner = std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
        } else if (outputFormat() == "json")
            m_inner = std::make_unique<benchmark::JSONReporter>();
        else
            m_inner = std::make_unique<benchmark::ConsoleReporter>();
    }
    bool ReportContext(const Context& context) override { return m_inner->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            m_failed = m_failed || run.error_occurred;
        m_inner->ReportRuns(runs);
    }
    void Finalize() override { m_inner->Finalize(); }
    bool failed() const { return m_failed; }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> m_inner;
    bool m_failed = false;
};

// Runs the benchmarks the command line chose; 1 when one of them failed.
inline int runBenchmarks(CheckingReporter& reporter) {
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

inline int runBenchmarks() {
    FormatReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

} // namespace mirel::bench
