#pragma once
// What mirel-cli print and check share: the options of a label job (its data,
// the code store, an external table, the printer, the stock sheet), their
// checks, and loading the template as a print job does.

#include "cli/Command.h"
#include "cli/StoreOptions.h"
#include "codes/CodeStore.h"
#include "jobs/LabelJob.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <memory>

namespace mirel::cli {

int fail(const QString& message);

// What a print job and its check read from the command line: the template's
// data and where the labels go.
struct JobOptions {
    QCommandLineOption db = dbOption();
    QCommandLineOption quantity{QStringLiteral("quantity"),
                                QStringLiteral("Labels to print at most from the code store (default 100)."),
                                QStringLiteral("N")};
    QCommandLineOption var{QStringLiteral("var"),
                           QStringLiteral("A label variable as typed into its field (repeatable): "
                                          "条形码编号, 编头, 编尾, 数量, 数据扩充1, 数据扩充2, 二维码."),
                           QStringLiteral("NAME=VALUE")};
    QCommandLineOption settings{QStringLiteral("settings"),
                                QStringLiteral("A system.ini whose section kz gives the label data."),
                                QStringLiteral("system.ini")};
    QCommandLineOption printer{QStringLiteral("printer"),
                               QStringLiteral("An installed printer to send the labels to; its paper, printable "
                                              "area and resolution are used for the layout."),
                               QStringLiteral("NAME")};
    QCommandLineOption external{QStringLiteral("external"),
                                QStringLiteral("Qt Sql driver of an external table (QSQLITE, QPSQL, QODBC, ...), "
                                               "or CSV for a CSV file."),
                                QStringLiteral("DRIVER")};
    QCommandLineOption connection{QStringLiteral("connection"),
                                  QStringLiteral("The external database: an SQLite file, an ODBC connection "
                                                 "string, or Host=..;Port=..;User=..;Password=..;Database=..; "
                                                 "for CSV the file"),
                                  QStringLiteral("TEXT")};
    QCommandLineOption table{QStringLiteral("table"), QStringLiteral("The external table (not needed for CSV)."),
                             QStringLiteral("NAME")};
    QCommandLineOption password{QStringLiteral("password"),
                                QStringLiteral("Answer to the template's password question."), QStringLiteral("P")};
    QCommandLineOption sheet{QStringLiteral("sheet"),
                             QStringLiteral("The stock sheet of glabels' catalogue to print on, \"BRAND PART\" "
                                            "(\"Avery L7160\"; see sheets), in place of the template's own: its "
                                            "paper, and each label where the sheet has it."),
                             QStringLiteral("NAME")};

    void AddTo(OptionParser& parser) const;
};

// A print job with its template loaded. Not moved: the adapters point at the store.
struct LoadedJob {
    jobs::LabelJob job;
    std::unique_ptr<codes::CodeStore> store;
};

// Checks the options a job reads; -1 when they are right, else the exit code
// (a message has been printed).
int checkJobOptions(const QCommandLineParser& parser, const JobOptions& o, const QString& command);

// Reads the resolution option; -1 to go on, else the exit code.
int readResolution(const QCommandLineParser& parser, long long& resolution);

// Loads the template as a print job would, ready to prepare its labels
// (`printing`: the job is to be printed, not only checked). Returns -1 when
// it is loaded, else the exit code (a message has been printed).
int loadJob(const QCommandLineParser& parser, const JobOptions& o, LoadedJob& prepared, bool printing);

} // namespace mirel::cli
