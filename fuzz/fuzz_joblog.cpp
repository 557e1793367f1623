// Any bytes as the job log file: the log opens or is refused with
// JobLogError, never a crash; a log that opens reads its entries, and a job
// written to it reads back.

#include "FuzzFile.h"
#include "production/JobLog.h"

#include <QFile>
#include <cstdint>

using namespace mirel::production;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    // SQLite's files beside the log belong to the last input's log.
    for (const char* side : {"joblog.db-wal", "joblog.db-shm", "joblog.db-journal"})
        QFile::remove(mirel::fuzz::scratchPath(QLatin1String(side)));
    const QString path = mirel::fuzz::writeScratch(QStringLiteral("joblog.db"), mirel::fuzz::asBytes(data, size));
    try {
        JobLog log(path);
        for (const JobEntry& entry : log.entries())
            (void)entry.toJson();
        (void)log.unfinished();
        JobStart start;
        start.station = QStringLiteral("fuzz");
        start.quantity = 3;
        const std::int64_t number = log.begin(start);
        JobResult result;
        result.result = QStringLiteral("printed");
        result.labels = 3;
        log.end(number, result);
        const auto entry = log.entry(number);
        if (!entry || !entry->result || entry->result->labels != 3 || entry->start.station != start.station)
            __builtin_trap();
    } catch (const JobLogError&) {
        // Refused, or a damaged file found while reading: said with a message.
    }
    return 0;
}
