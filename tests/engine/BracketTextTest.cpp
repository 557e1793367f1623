// Texts with bracketed expressions: memo lines, tags and barcode lines.

#include "engine/Expression.h"

#include "TestResolver.h"

#include <gtest/gtest.h>

namespace mirel::engine {
namespace {

using mirel::test::ansi;
using test::labelResolver;
using test::TestResolver;

// Format callback that gives each value's own text, so the expected strings below show values
// exactly as Value::toString writes them.
AnsiString asText(const Value& v) { return v.toString(); }

// The whole text between an outermost pair is evaluated as one expression: "[[编头]]" evaluates
// "[编头]" and gives "AB". An opening bracket that never closes stays text, yet a complete pair
// after it still expands, as "a [b [编头] c" shows. Quoted texts may hold brackets.
TEST(BracketTextTest, EachOutermostBracketIsReplacedByItsValue) {
    const std::pair<const char*, const char*> cases[] = {
        {"No. [条形码编号] [PAGE#]", "No. 0001 3"},
        {"[编头][条形码编号][编尾]", "AB0001Z"},
        {"[IF([no]>1,\"x\",\"y\")]", "x"},
        {"[IF(no > 1, ']', '[')] done", "] done"}, // brackets inside quoted texts
        {"[[编头]]", "AB"},
        {"[数量]", "100"},
        {"He said \"hi\" to [编头]", "He said \"hi\" to AB"},
        {"A\r\n[编头]\r\n", "A\r\nAB\r\n"},
        {"a [b", "a [b"}, // never closed: plain text
        {"a ] b", "a ] b"},
        {"a [b [编头] c", "a [b AB c"},
        {"x [乚] y", "x V y"}, // 乚 is 81 5D, its second byte ']'
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        // A fresh resolver for each case. The name 乚 gets the text "V", and the expected "x V y"
        // shows the scan goes by character, so a trail byte equal to ']' does not close the
        // bracket.
        TestResolver names = labelResolver();
        names.text("乚", "V");
        EXPECT_EQ(expandBrackets(ansi(text), names, asText), ansi(expected)) << text;
    }
}

// The format callback receives Values, not texts: "no" arrives as integer 5 and "数量" as real
// 100.0, although the plain text of 数量 is "100".
TEST(BracketTextTest, FormatIsAppliedToEachValue) {
    TestResolver names = labelResolver();
    std::vector<Value> seen;
    const auto format = [&](const Value& v) {
        seen.push_back(v);
        return "<" + v.toString() + ">";
    };
    EXPECT_EQ(expandBrackets(ansi("[no] of [数量]."), names, format), "<5> of <100>.");
    EXPECT_EQ(seen, (std::vector<Value>{Value::integer(5), Value::real(100.0)}));
}

// One parse, then expansion against a resolver that changes between calls: "no" is rebound to 1
// and then 2, and the same parsed text gives "AB-1" and "AB-2".
TEST(BracketTextTest, ParsedOnceExpandedPerLabel) {
    const BracketText t = BracketText::parse(ansi("[编头]-[no]"));
    EXPECT_TRUE(t.hasExpressions());
    EXPECT_FALSE(BracketText::parse("a [b").hasExpressions());
    TestResolver names = labelResolver();
    for (int no = 1; no <= 2; ++no) {
        names.name("no", Value::integer(no));
        EXPECT_EQ(t.expand(names, asText), "AB-" + std::to_string(no));
    }
}

// Each error quotes the bracket's text, and positions count characters from 1: "编头 +" has four
// characters, so the missing operand is at character 5.
TEST(BracketTextTest, ABadBracketIsAnErrorNamingIt) {
    TestResolver names = labelResolver();
    const std::pair<const char*, const char*> cases[] = {
        {"x [1/0] y", "expression \"1/0\": division by zero"},
        {"x [] y", "expression \"\": empty expression at character 1"},
        {"[编头 +]", "expression \"编头 +\": unexpected end of expression at character 5"},
        {"[未知]", "expression \"未知\": unknown name \"未知\""},
    };
    for (const auto& [text, message] : cases) {
        try {
            expandBrackets(ansi(text), names, asText);
            ADD_FAILURE() << text;
        } catch (const ExpressionError& e) {
            EXPECT_EQ(std::string(e.what()), message) << text;
        }
    }
}

// evaluateLine expands a line only when its first character is '['; otherwise the line comes back
// unchanged. Between brackets "+" is arithmetic ("[no + 1]" gives 6), outside them "-" and "+" are
// text, and an unknown name throws.
TEST(BracketTextTest, BarcodeLines) {
    const std::pair<const char*, const char*> cases[] = {
        {"[条形码编号]", "0001"},
        {"[编头][条形码编号][编尾]", "AB0001Z"},
        {"[编头]-[条形码编号]", "AB-0001"}, // the dash stays text, no subtraction
        {"[编头] + [编尾]", "AB + Z"},
        {"[no]", "5"},
        {"[no + 1]", "6"},
        {"[frDBDataSet1.\"NO\"]", "000123"},
        {"abc[编头]", "abc[编头]"}, // not beginning with '[': as it is
        {" [编头]", " [编头]"},
        {"", ""},
    };
    for (const auto& [line, expected] : cases) {
        TestResolver names = labelResolver();
        EXPECT_EQ(evaluateLine(ansi(line), names), ansi(expected)) << line;
    }
    TestResolver names = labelResolver();
    EXPECT_THROW(evaluateLine(ansi("[未知]"), names), ExpressionError);
}

} // namespace
} // namespace mirel::engine
