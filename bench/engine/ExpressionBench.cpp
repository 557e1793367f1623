// Label expressions as preparation runs them: the same few texts evaluated for
// every label, with a resolver that answers the label variables the way the main
// window does (a comparison with each of the eight names).
//
// Target, checked at the end of the run (exit code 1 when missed): evaluating a
// parsed "[编头][条形码编号][编尾]" costs well under a microsecond beyond what the
// resolver itself spends on its three lookups (target: under 500 ns), and so does
// the cached evaluateLine of the same line.

#include "BenchSmoke.h"
#include "engine/DisplayFormat.h"
#include "engine/Expression.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace mirel;
using namespace mirel::engine;

class LabelVariables : public NameResolver {
public:
    LabelVariables() {
        const char* names[8] = {"no", "条形码编号", "编头", "编尾", "数量", "数据扩充1", "数据扩充2", "二维码"};
        for (int i = 0; i < 8; ++i)
            m_names[i] = core::fromUtf8(names[i]);
        m_values = {Value::integer(0),   Value::string("000123456"), Value::string("SN-"),
                    Value::string("-A"), Value::real(100.0),         Value::string(core::fromUtf8("数据")),
                    Value::string(""),   Value::string("\r\n")};
    }

    std::optional<Value> resolveName(const AnsiString& name) override {
        for (std::size_t i = 0; i < m_names.size(); ++i)
            if (name == m_names[i])
                return m_values[i];
        return std::nullopt;
    }
    std::optional<Value> resolveField(const AnsiString&, const AnsiString& field) override {
        return Value::string(field);
    }

    void next() { m_values[0] = Value::integer(m_values[0].integerValue() + 1); }

private:
    std::array<AnsiString, 8> m_names;
    std::array<Value, 8> m_values;
};

const AnsiString kLine = core::fromUtf8("[编头][条形码编号][编尾]");
AnsiString asText(const Value& v) { return v.toString(); }

// The resolver alone, for the three names of the line: the cost the target leaves out.
void BM_ResolverThreeNames(benchmark::State& state) {
    LabelVariables names;
    const AnsiString a = core::fromUtf8("编头"), b = core::fromUtf8("条形码编号"), c = core::fromUtf8("编尾");
    for (auto _ : state) {
        benchmark::DoNotOptimize(names.resolveName(a));
        benchmark::DoNotOptimize(names.resolveName(b));
        benchmark::DoNotOptimize(names.resolveName(c));
    }
}
BENCHMARK(BM_ResolverThreeNames);

void BM_LineParsedOnce(benchmark::State& state) {
    LabelVariables names;
    const BracketText line = BracketText::parse(kLine);
    for (auto _ : state)
        benchmark::DoNotOptimize(line.expand(names, asText));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineParsedOnce);

void BM_EvaluateLineCached(benchmark::State& state) {
    LabelVariables names;
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluateLine(kLine, names));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateLineCached);

void BM_MemoLineWithFormat(benchmark::State& state) {
    LabelVariables names;
    const AnsiString text = core::fromUtf8("No. [条形码编号]  数量 [数量]");
    const std::int32_t fixed2 = makeDisplayFormat(FormatCategory::Number, 1, 2);
    const auto format = [&](const Value& v) { return formatValue(v, fixed2, {}); };
    for (auto _ : state)
        benchmark::DoNotOptimize(expandBrackets(text, names, format));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoLineWithFormat);

void BM_ExpressionWithFunctions(benchmark::State& state) {
    LabelVariables names;
    const Expression e = Expression::parse(
        core::fromUtf8("IF([no] mod 2 = 0, [编头] + FORMATFLOAT('000000', [no] + 1), COPY([条形码编号], 2, 4))"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.evaluate(names));
        names.next();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExpressionWithFunctions);

void BM_ParseLine(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(BracketText::parse(kLine));
}
BENCHMARK(BM_ParseLine);

class RecordingReporter : public mirel::bench::CheckingReporter {
public:
    std::map<std::string, double> nanoseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            nanoseconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
        CheckingReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    mirel::bench::initialize(argc, argv);
    RecordingReporter reporter;
    bool ok = mirel::bench::runBenchmarks(reporter) == 0;

    const auto& t = reporter.nanoseconds;
    if (t.count("BM_ResolverThreeNames")) {
        const double resolver = t.at("BM_ResolverThreeNames");
        for (const char* name : {"BM_LineParsedOnce", "BM_EvaluateLineCached"}) {
            if (!t.count(name))
                continue;
            const double own = t.at(name) - resolver;
            std::printf("%s: %.0f ns, %.0f ns beyond the resolver's %.0f ns (target under 500)\n", name, t.at(name),
                        own, resolver);
            ok = ok && !mirel::bench::judged(own >= 500.0);
        }
    }
    return ok ? 0 : 1;
}
