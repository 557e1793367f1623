// mirel-cli encipher: one anti-counterfeit code from a seed.

#include "cli/Cli.h"
#include "cli/Command.h"
#include "codes/Cipher.h"
#include "codes/CodeDraw.h"
#include "core/Encoding.h"

namespace mirel::cli {

// Declares its options, checks each value, turns the key and seed into code-page bytes, and prints
// the requested number of codes, one line each.
int runEncipher(const QStringList& args) {
    OptionParser parser;
    parser.setApplicationDescription(QStringLiteral("Enciphers a seed text into an anti-counterfeit code."));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed text (converted to the code page)."),
                                  QStringLiteral("TEXT"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Key text (default: the code generation key)."),
                                 QStringLiteral("TEXT"));
    const QCommandLineOption start(QStringLiteral("start"), QStringLiteral("Start value 0..1023 (default: random)."),
                                   QStringLiteral("N"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("Number of codes to print (default 1)."),
                                   QStringLiteral("N"));
    const QCommandLineOption block(
        QStringLiteral("block"),
        QStringLiteral("Encipher block N's seed of SEED, as codes generate makes it (default 0: the seed itself); "
                       "with --start and the block that codes verify names, gives that code again."),
        QStringLiteral("N"));
    parser.addOptions({seed, key, start, count, block});
    // No positional argument is allowed, since the default count is 0; -1 means go on, and any
    // other value is the exit code for help, a wrong command line or a describe run.
    if (const int rc = parseArguments(parser, QStringLiteral("encipher"), args); rc >= 0)
        return rc;
    if (!parser.isSet(seed)) {
        printError(QStringLiteral("encipher: --seed is required"));
        return kExitUsage;
    }
    // -1 marks that no --start was given and reaches Encipher unchanged; a given value must lie in
    // 0..1023, so the later narrowing to int loses nothing.
    long long startValue = -1;
    if (parser.isSet(start)) {
        if (!optionInteger(parser, QStringLiteral("start"), startValue))
            return kExitUsage;
        if (startValue < 0 || startValue > 1023) {
            printError(QStringLiteral("--start: %1 is not in 0..1023").arg(startValue));
            return kExitUsage;
        }
    }
    long long n = 1;
    // If optionInteger fails, it has already printed its own message, so a second message comes
    // only for a negative count; --count 0 passes and prints nothing.
    if (parser.isSet(count) && (!optionInteger(parser, QStringLiteral("count"), n) || n < 0)) {
        if (n < 0)
            printError(QStringLiteral("--count: must be 0 or more"));
        return kExitUsage;
    }
    // --key is TEXT, so it may be given empty; an empty key, given or converted, is refused here.
    const std::string keyBytes =
        parser.isSet(key) ? core::fromUnicode(parser.value(key)) : std::string(codes::kCodeKey);
    if (keyBytes.empty()) {
        printError(QStringLiteral("--key: the key must not be empty"));
        return kExitUsage;
    }
    std::string seedBytes = core::fromUnicode(parser.value(seed));
    if (parser.isSet(block)) {
        long long blockValue = 0;
        if (!optionInteger(parser, QStringLiteral("block"), blockValue))
            return kExitUsage;
        // Valid blocks are 0..blockCount-1 for the seed's byte length; with a blockCount of 4,
        // --block 4 is refused and the message names 0..3.
        if (blockValue < 0 || blockValue >= codes::blockCount(seedBytes.size())) {
            printError(QStringLiteral("--block: %1 is not in 0..%2 (the blocks a seed of %3 bytes offers)")
                           .arg(blockValue)
                           .arg(codes::blockCount(seedBytes.size()) - 1)
                           .arg(seedBytes.size()));
            return kExitUsage;
        }
        // Every code printed below comes from this block seed.
        seedBytes = codes::blockSeed(seedBytes, blockValue);
    }
    // Each code is a fresh Encipher call with the same seed, key and start.
    for (long long i = 0; i < n; ++i)
        printLine(QString::fromStdString(codes::Encipher(seedBytes, keyBytes, static_cast<int>(startValue))));
    return kExitOk;
}

} // namespace mirel::cli
