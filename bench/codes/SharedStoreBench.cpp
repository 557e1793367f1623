// codes verify on a shared PostgreSQL store while another station generates:
// the latency of each check, in this process, over a store another process
// fills at the same time. bench/shared-store.sh runs it.
//
//   shared_store_bench MIREL_CLI CONNECTION [COUNT]
//
// Prints the median and 99th percentile of the checks while the store is idle
// and while another station generates COUNT codes (default 1,000,000); the
// target is a 99th percentile under 50 ms. Exit 1 when it is missed.

#include "BenchSmoke.h"
#include "codes/CodeLines.h"
#include "codes/CodeStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: shared_store_bench MIREL_CLI CONNECTION [COUNT]\n");
        return 2;
    }
    const QString cli = args[1];
    const QString store = QStringLiteral("QPSQL:") + args[2];
    const QString count = args.size() > 3 ? args[3] : QStringLiteral("1000000");
    auto checker = mirel::codes::openCodeStore(*mirel::codes::parseStoreLocation(store), QStringLiteral("checker"));
    mirel::codes::CodeList list = mirel::codes::CodeList::discarding();
    checker->generate("VERIFYME1", 1000, list);
    std::vector<std::string> codes;
    for (auto reader = checker->reader(); !reader.atEnd(); reader.next())
        codes.push_back(reader.current().key1);
    std::mt19937 random(1);
    std::uniform_int_distribution<size_t> pick(0, codes.size() - 1);
    const auto check = [&] {
        QElapsedTimer clock;
        clock.start();
        const auto history = checker->verify(codes[pick(random)]);
        if (!history.issued)
            std::fprintf(stderr, "a generated code is not issued\n");
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };
    std::vector<double> idle;
    for (int i = 0; i < 300; ++i)
        idle.push_back(check());

    QProcess generator;
    generator.start(cli, {QStringLiteral("codes"), QStringLiteral("generate"), QStringLiteral("--store"), store,
                          QStringLiteral("--station"), QStringLiteral("generator"), QStringLiteral("--seed"),
                          QStringLiteral("SN2026LOT"), QStringLiteral("--count"), count});
    if (!generator.waitForStarted())
        return 1;
    QElapsedTimer total;
    total.start();
    std::vector<double> busy;
    while (generator.state() != QProcess::NotRunning) {
        busy.push_back(check());
        generator.waitForFinished(5);
    }
    const double generateSeconds = static_cast<double>(total.elapsed()) / 1000;
    if (generator.exitCode() != 0) {
        std::fprintf(stderr, "the generation failed: %s\n", generator.readAllStandardError().constData());
        return 1;
    }
    const double p99 = percentile(busy, 0.99);
    std::printf("%-52s %8s %8s %8s\n", "codes verify, in process (ms)", "median", "p99", "checks");
    std::printf("%-52s %8.2f %8.2f %8zu\n", "store idle", percentile(idle, 0.5), percentile(idle, 0.99), idle.size());
    std::printf(
        "%-52s %8.2f %8.2f %8zu\n",
        qPrintable(
            QStringLiteral("while another station generates %1 (%2 s)").arg(count).arg(generateSeconds, 0, 'f', 1)),
        percentile(busy, 0.5), p99, busy.size());
    std::printf("%-52s %8.2f  target < 50 ms  %s\n", "p99 while generating / 50 ms", p99 / 50,
                p99 < 50 ? "ok" : "OVER");
    return mirel::bench::judged(p99 >= 50) ? 1 : 0;
}
