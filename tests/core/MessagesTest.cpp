// The two things every message that holds the operator's text must get right:
// placeholders filled once, and passwords never shown.

#include "core/Format.h"
#include "core/Secrets.h"

#include <gtest/gtest.h>

using namespace mirel::core;

// format fills each placeholder once, from the template only, so a %N inside an argument stays
// literal text.
TEST(Messages, PlaceholdersAreFilledOnceWhateverTheTextsHold) {
    // A chained QString::arg would put "12" into the file name's "%2".
    EXPECT_EQ(format(QStringLiteral("%1 holds %2 lines"), QStringLiteral("a%2.txt"), 12),
              QStringLiteral("a%2.txt holds 12 lines"));
    // An argument holding %1, %2 and %9 is inserted unchanged, and later placeholders are not
    // taken from it.
    EXPECT_EQ(format(QStringLiteral("{\"text\":%1,\"modul\":%2}"), QStringLiteral("\"%1%2%9\""), 3),
              QStringLiteral("{\"text\":\"%1%2%9\",\"modul\":3}"));
    // Numbers are formatted too (1.5, -7), and a text argument "%3" given for %3 is not expanded
    // again.
    EXPECT_EQ(format(QStringLiteral("%1/%2/%3"), 1.5, -7LL, QStringLiteral("%3")), QStringLiteral("1.5/-7/%3"));
}

// Each case gives the text with every password value replaced by ***, and the list of secrets that
// connectionSecrets extracts.
TEST(Messages, PasswordsInConnectionTextsAreMasked) {
    const struct {
        const char* text;
        const char* masked;
        QStringList secrets;
    } cases[] = {
        {"Host=db;Port=5432;User=shop;Password=s3cret;Database=labels",
         "Host=db;Port=5432;User=shop;Password=***;Database=labels",
         {"s3cret"}},
        {"DSN=labels;UID=shop;PWD={se;cret}", "DSN=labels;UID=shop;PWD=***", {"se;cret"}},
        {"host=db; password = p%1w ;dbname=x", "host=db; password = ***;dbname=x", {"p%1w"}},
        {"/srv/labels.db", "/srv/labels.db", {}},
        {"Host=db;User=pwd", "Host=db;User=pwd", {}},
    };
    for (const auto& c : cases) {
        // The braced PWD value keeps its semicolon as part of the secret, the spaces around "="
        // are kept in the masked text, and a key named "User" whose value is "pwd" is not a
        // password.
        EXPECT_EQ(maskedConnection(QString::fromUtf8(c.text)), QString::fromUtf8(c.masked)) << c.text;
        EXPECT_EQ(connectionSecrets(QString::fromUtf8(c.text)), c.secrets) << c.text;
    }
    // Every occurrence of a secret is masked, and the empty entry in the list adds no masks.
    EXPECT_EQ(withoutSecrets(QStringLiteral("login with s3cret failed: s3cret"), {QStringLiteral("s3cret"), QString()}),
              QStringLiteral("login with *** failed: ***"));
}
