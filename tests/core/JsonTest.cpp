#include "core/Json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace mirel::core {
namespace {

// What scripts read: the short escapes where JSON has them, \u00XX for the other
// control characters, text outside ASCII as it is.
struct JsonCase {
    const char16_t* text;
    const char* json;
};
const JsonCase kJsonCases[] = {
    {u"", R"("")"},
    {u"plain", R"("plain")"},
    {u"say \"hi\"", R"("say \"hi\"")"},
    {u"C:\\labels", R"("C:\\labels")"},
    {u"a\nb\rc\td", R"("a\nb\rc\td")"},
    {u"\b\f", R"("\b\f")"},
    {u"\x01\x1f", R"("\u0001\u001f")"},
    {u"标签/\x7f", "\"标签/\x7f\""},
    {u"\U0001F600", "\"\U0001F600\""},
    {u"x\xD800y", R"("x\ud800y")"},
    {u"\xDC00", R"("\udc00")"},
};

TEST(JsonTest, StringsAreQuotedAndEscaped) {
    for (const auto& c : kJsonCases) {
        const QString text = QString::fromUtf16(c.text);
        const QString json = jsonString(text);
        EXPECT_EQ(json, QString::fromUtf8(c.json)) << c.json;
        // Qt's own reader gives the text back (a lone surrogate aside, which
        // Qt reads as U+FFFD).
        if (json.contains(QLatin1String("\\ud")))
            continue;
        const QJsonDocument read = QJsonDocument::fromJson((QLatin1Char('[') + json + QLatin1Char(']')).toUtf8());
        ASSERT_TRUE(read.isArray()) << c.json;
        EXPECT_EQ(read.array().at(0).toString(), text) << c.json;
    }
}

} // namespace
} // namespace mirel::core
