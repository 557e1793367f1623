/*
 * Turns expression text into the compiled Program that Expression::parse returns. A hand-written
 * lexer reads one token ahead (advance), and a recursive-descent parser with one method per
 * precedence level, lowest first, emits stack-machine instructions as it reads. Constants, names,
 * fields and functions go into tables of the Program, and instructions refer to them by index.
 * While emitting, the parser counts how many values the instructions leave on the stack so that it
 * can record maxStack. or, and and IF compile to forward jumps that are patched once the end of
 * the skipped part is known, and every error throws ExpressionError with a position counted in
 * characters.
 */
#include "engine/Expression.h"

#include "engine/CodePageText.h"
#include "engine/ExpressionProgram.h"
#include "engine/Functions.h"
#include "engine/Operations.h"

#include "core/Numbers.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace mirel::engine {

using detail::Instruction;
using detail::messageText;
using detail::Op;

namespace {

// Parentheses, brackets, unary operators and function calls nest at most this
// deep, so that no text can exhaust the stack of the recursive parser.
constexpr int kMaxNesting = 64;

// clang-format off
enum class Tok {
    // And through Mod come only from words that keyword() recognises, Number, String and Name from
    // the three lex methods, and the rest from one or two punctuation characters.
    End, Number, String, Name,
    LBracket, RBracket, LParen, RParen, Comma, Dot,
    Plus, Minus, Star, Slash, Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual,
    And, Or, Xor, Not, Div, Mod,
};
// clang-format on

struct Token {
    // start and end are byte offsets; start is where fail reports errors about this token, and end
    // lets describe quote an operator as written.
    Tok kind = Tok::End;
    std::size_t start = 0; // byte offset in the text
    std::size_t end = 0;
    // For texts this is the content with doubled quotes already made single; number is set only
    // for Number tokens.
    AnsiString text; // names and texts; numbers: their spelling
    Value number;
};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) {
    // Only the first byte is tested, and every byte 0x80 or above starts a name, so any non-ASCII
    // character is a name character; wordEnd steps over the rest of the character.
    return isAsciiLetter(c) || c == '_' || c == '#' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}
bool isNameChar(char c) { return isNameStart(c) || isDigit(c); }
// Every byte up to 32 counts as a blank, so tabs, line breaks and other control characters
// separate tokens and words just like spaces.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Operators written as words, in any letter case.
std::optional<Tok> keyword(std::string_view word) {
    struct Entry {
        const char* word;
        Tok tok;
    };
    static constexpr Entry kKeywords[] = {{"and", Tok::And}, {"or", Tok::Or},   {"xor", Tok::Xor},
                                          {"not", Tok::Not}, {"div", Tok::Div}, {"mod", Tok::Mod}};
    // Only ASCII capitals are lowered, and the lengths must match, so "AND" matches and while
    // "order" fails the length test and stays a name.
    for (const Entry& e : kKeywords) {
        const std::string_view k = e.word;
        if (word.size() != k.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < k.size() && same; ++i) {
            char c = word[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = c == k[i];
        }
        if (same)
            return e.tok;
    }
    return std::nullopt;
}

// Reads with a one-token lookahead in m_token: each parse method starts on the first token of its
// part and leaves m_token on the first token after it.
class Parser {
public:
    // The Program keeps its own copy of the text, while m_text only views the caller's bytes for
    // the length of parse().
    explicit Parser(std::string_view text) : m_text(text) { m_program.text = AnsiString(text); }

    Expression::Program parse() {
        // advance() must run first to load the first token, and a text of blanks only reaches End
        // at once and counts as empty.
        advance();
        if (m_token.kind == Tok::End)
            fail(0, "empty expression");
        parseOr();
        // A leftover token is an error rather than being ignored: "1 2" fails on number 2, and "a
        // b)" fails on the ')'.
        if (m_token.kind != Tok::End)
            fail(m_token.start, "unexpected " + describe(m_token));
        // A complete expression leaves exactly one value counted on the stack, and every Nest has
        // been left.
        assert(m_depth == 0 && m_stack == 1);
        return std::move(m_program);
    }

private:
    [[noreturn]] void fail(std::size_t at, const std::string& what) const {
        // The byte offset becomes a 1-based character position: in "编头 ! 1" the '!' is at byte 5
        // (two 2-byte characters and a blank), charCount gives 3, so the message says character 4.
        const std::size_t column = charCount(m_text.substr(0, std::min(at, m_text.size()))) + 1;
        throw ExpressionError(m_text, what + " at character " + std::to_string(column));
    }

    // Numbers are shown by their spelling, texts and names by their content, and everything else
    // by the bytes it covered, so "<=" is quoted as written.
    std::string describe(const Token& t) const {
        switch (t.kind) {
        case Tok::End: return "end of expression";
        case Tok::Number: return "number " + t.text;
        case Tok::String: return "text \"" + messageText(t.text) + "\"";
        case Tok::Name: return "name \"" + messageText(t.text) + "\"";
        default: return "\"" + messageText(m_text.substr(t.start, t.end - t.start)) + "\"";
        }
    }

    void expect(Tok kind, const char* what) {
        if (m_token.kind != kind)
            fail(m_token.start, std::string("expected ") + what + " but found " + describe(m_token));
        advance();
    }

    // Raises m_depth for as long as the object lives; not, unary signs, parentheses, brackets and
    // calls each hold one while parsing their operand, and binary chains loop without nesting. If
    // the constructor throws, the destructor never runs and m_depth stays raised, which does no
    // harm because the parse is abandoned with the exception.
    struct Nest {
        explicit Nest(Parser& p) : parser(p) {
            if (++parser.m_depth > kMaxNesting)
                parser.fail(parser.m_token.start, "nesting deeper than " + std::to_string(kMaxNesting) + " levels");
        }
        ~Nest() { --parser.m_depth; }
        Parser& parser;
    };

    void skipBlanks() {
        while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
            ++m_pos;
    }

    // One word of a name: name characters, a code page character always whole.
    std::size_t wordEnd(std::size_t i) const {
        while (i < m_text.size() && isNameChar(m_text[i]))
            i += charLength(m_text, i);
        return std::min(i, m_text.size());
    }

    // Once the text is exhausted, it keeps yielding End, so callers may look past the end without
    // a bound check.
    void advance() {
        skipBlanks();
        Token t;
        t.start = m_pos;
        if (m_pos >= m_text.size()) {
            t.kind = Tok::End;
            t.end = m_pos;
            m_token = std::move(t);
            return;
        }
        const char c = m_text[m_pos];
        auto single = [&](Tok kind, std::size_t length = 1) {
            t.kind = kind;
            m_pos += length;
        };
        // Past the end, next is '\0', which matches neither two-character operator.
        const char next = m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : '\0';
        if (isDigit(c)) {
            lexNumber(t);
        } else if (c == '\'' || c == '"') {
            lexString(t, c);
        } else if (isNameStart(c)) {
            lexName(t);
        } else {
            switch (c) {
            case '[': single(Tok::LBracket); break;
            case ']': single(Tok::RBracket); break;
            case '(': single(Tok::LParen); break;
            case ')': single(Tok::RParen); break;
            case ',': single(Tok::Comma); break;
            case '.': single(Tok::Dot); break;
            case '+': single(Tok::Plus); break;
            case '-': single(Tok::Minus); break;
            case '*': single(Tok::Star); break;
            case '/': single(Tok::Slash); break;
            case '=': single(Tok::Equal); break;
            case '<':
                if (next == '>')
                    single(Tok::NotEqual, 2);
                else if (next == '=')
                    single(Tok::LessEqual, 2);
                else
                    single(Tok::Less);
                break;
            case '>':
                if (next == '=')
                    single(Tok::GreaterEqual, 2);
                else
                    single(Tok::Greater);
                break;
            default: {
                // The unknown character is quoted whole, so a multi-byte character appears in the
                // message as one character rather than a stray byte.
                const std::size_t length = charLength(m_text, m_pos);
                fail(m_pos, "unexpected character \"" + messageText(m_text.substr(m_pos, length)) + "\"");
            }
            }
        }
        t.end = m_pos;
        m_token = std::move(t);
    }

    void lexNumber(Token& t) {
        // A '.' counts only when a digit follows, and an exponent only when digits follow the 'e'
        // and its optional sign, so "1." lexes as 1 then a Dot, and in "2e" the e becomes the next
        // token.
        std::size_t i = m_pos;
        while (i < m_text.size() && isDigit(m_text[i]))
            ++i;
        bool real = false;
        if (i + 1 < m_text.size() && m_text[i] == '.' && isDigit(m_text[i + 1])) {
            real = true;
            ++i;
            while (i < m_text.size() && isDigit(m_text[i]))
                ++i;
        }
        if (i < m_text.size() && (m_text[i] == 'e' || m_text[i] == 'E')) {
            std::size_t k = i + 1;
            if (k < m_text.size() && (m_text[k] == '+' || m_text[k] == '-'))
                ++k;
            if (k < m_text.size() && isDigit(m_text[k])) {
                real = true;
                while (k < m_text.size() && isDigit(m_text[k]))
                    ++k;
                i = k;
            }
        }
        const std::string_view spelling = m_text.substr(m_pos, i - m_pos);
        t.kind = Tok::Number;
        t.text = AnsiString(spelling);
        std::optional<std::int64_t> whole;
        // A whole spelling too large for 64 bits, such as 9223372036854775808, gets no integer
        // from tryParseInteger and is read as a real below.
        if (!real)
            whole = core::tryParseInteger(spelling);
        if (whole) {
            t.number = Value::integer(*whole);
        } else {
            double v = 0;
            const auto r = std::from_chars(spelling.data(), spelling.data() + spelling.size(), v);
            // Text like 1e999 that does not fit a double is rejected here rather than becoming
            // infinity.
            if (r.ec != std::errc() || !std::isfinite(v))
                fail(m_pos, "number " + std::string(spelling) + " is out of range");
            t.number = Value::real(v);
        }
        m_pos = i;
    }

    void lexString(Token& t, char quote) {
        // Copies the content piece by piece up to each quote; a quote directly followed by the
        // same quote adds one quote and scanning continues, so '''' is a one-character text
        // holding '. The other quote kind is plain content, so "It's" needs no doubling.
        std::size_t i = m_pos + 1;
        AnsiString s;
        for (;;) {
            const std::size_t close = m_text.find(quote, i);
            if (close == std::string_view::npos)
                fail(m_pos, "text without its closing quote");
            s.append(m_text, i, close - i);
            if (close + 1 < m_text.size() && m_text[close + 1] == quote) {
                s += quote; // a doubled quote stands for the quote itself
                i = close + 2;
                continue;
            }
            i = close + 1;
            break;
        }
        t.kind = Tok::String;
        t.text = std::move(s);
        m_pos = i;
    }

    // A name of one or more words; blanks between words belong to the name unless
    // the next word is an operator.
    void lexName(Token& t) {
        // A first word that is an operator becomes that operator's token and never starts a name.
        std::size_t end = wordEnd(m_pos);
        if (const auto k = keyword(m_text.substr(m_pos, end - m_pos))) {
            t.kind = *k;
            m_pos = end;
            return;
        }
        // Later words join while only blanks separate them, so "Total Sum", "a b" and "Total 2"
        // are each one name, and in "a and b" the scan stops before and. The name keeps its inner
        // blanks as written and never takes trailing ones.
        for (;;) {
            std::size_t next = end;
            while (next < m_text.size() && isBlank(m_text[next]))
                ++next;
            // next == end means no blank followed, so the name ends at '.', '(' or an operator
            // character.
            if (next == end || next >= m_text.size() || !isNameChar(m_text[next]))
                break;
            const std::size_t nextEnd = wordEnd(next);
            if (keyword(m_text.substr(next, nextEnd - next)))
                break;
            end = nextEnd;
        }
        t.kind = Tok::Name;
        t.text = AnsiString(m_text.substr(m_pos, end - m_pos));
        m_pos = end;
    }

    // Returns the new instruction's index, which jump emitters keep for patch.
    std::size_t emitOp(Op op, std::uint32_t arg = 0, std::uint32_t argc = 0) {
        m_program.code.push_back({op, arg, argc});
        return m_program.code.size() - 1;
    }

    void push(int n = 1) {
        // m_stack counts the values that the instructions emitted so far leave on the stack, and
        // its peak becomes maxStack: 1 + 2 * 3 reaches 3 while * waits for its second operand.
        m_stack += n;
        m_program.maxStack = std::max(m_program.maxStack, static_cast<std::size_t>(m_stack));
    }
    void pop(int n = 1) { m_stack -= n; }

    // Aims the jump at the next instruction still to be emitted, so it must be called right after
    // the last instruction the jump skips.
    void patch(std::size_t at) { m_program.code[at].arg = static_cast<std::uint32_t>(m_program.code.size()); }

    void emitConstant(Value v) {
        // Constants are appended without searching for an equal one, unlike names, fields and
        // functions.
        m_program.constants.push_back(std::move(v));
        emitOp(Op::Constant, static_cast<std::uint32_t>(m_program.constants.size() - 1));
        push();
    }

    void emitBinary(Op op) {
        emitOp(op);
        pop();
    }

    template <typename T>
    static std::uint32_t indexOf(std::vector<T>& table, T item) {
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i] == item)
                return static_cast<std::uint32_t>(i);
        table.push_back(std::move(item));
        return static_cast<std::uint32_t>(table.size() - 1);
    }

    void parseOr() {
        parseAnd();
        // xor evaluates both sides as a plain binary operation. For or, OrTest is patched to the
        // instruction after the right side's ToBoolean, and the compile-time pop lets the right
        // operand take the left one's slot, so the count is one value either way.
        while (m_token.kind == Tok::Or || m_token.kind == Tok::Xor) {
            const Tok op = m_token.kind;
            advance();
            if (op == Tok::Xor) {
                parseAnd();
                emitBinary(Op::Xor);
                continue;
            }
            const std::size_t test = emitOp(Op::OrTest);
            pop();
            parseAnd();
            emitOp(Op::ToBoolean);
            patch(test);
        }
    }

    void parseAnd() {
        parseNot();
        while (m_token.kind == Tok::And) {
            advance();
            // Built like or: AndTest skips the right side and its ToBoolean.
            const std::size_t test = emitOp(Op::AndTest);
            pop();
            parseNot();
            emitOp(Op::ToBoolean);
            patch(test);
        }
    }

    void parseNot() {
        // not binds below comparisons, so "not a = 1" negates the comparison; each repeated not
        // recurses with its own Nest, and the count stays unchanged.
        if (m_token.kind == Tok::Not) {
            Nest nest(*this);
            advance();
            parseNot();
            emitOp(Op::Not);
            return;
        }
        parseComparison();
    }

    void parseComparison() {
        parseAdditive();
        // The loop chains comparisons, so a < b < c compares the boolean result of a < b with c.
        for (;;) {
            Op op;
            switch (m_token.kind) {
            case Tok::Equal: op = Op::Equal; break;
            case Tok::NotEqual: op = Op::NotEqual; break;
            case Tok::Less: op = Op::Less; break;
            case Tok::Greater: op = Op::Greater; break;
            case Tok::LessEqual: op = Op::LessEqual; break;
            case Tok::GreaterEqual: op = Op::GreaterEqual; break;
            default: return;
            }
            advance();
            parseAdditive();
            emitBinary(op);
        }
    }

    void parseAdditive() {
        parseMultiplicative();
        while (m_token.kind == Tok::Plus || m_token.kind == Tok::Minus) {
            const Op op = m_token.kind == Tok::Plus ? Op::Add : Op::Subtract;
            advance();
            parseMultiplicative();
            emitBinary(op);
        }
    }

    void parseMultiplicative() {
        parseUnary();
        for (;;) {
            Op op;
            switch (m_token.kind) {
            case Tok::Star: op = Op::Multiply; break;
            case Tok::Slash: op = Op::Divide; break;
            case Tok::Div: op = Op::IntegerDivide; break;
            case Tok::Mod: op = Op::Modulo; break;
            default: return;
            }
            advance();
            parseUnary();
            emitBinary(op);
        }
    }

    void parseUnary() {
        if (m_token.kind == Tok::Minus || m_token.kind == Tok::Plus) {
            const bool minus = m_token.kind == Tok::Minus;
            Nest nest(*this);
            advance();
            // A minus directly before a number literal, blanks allowed, folds into one constant.
            // On its own 9223372036854775808 lexes as a real, but here its digits are parsed again
            // with the sign as the whole number -9223372036854775808; spellings with '.' or an
            // exponent are negated as read.
            if (minus && m_token.kind == Tok::Number) {
                // A negative literal is one constant: -9223372036854775808 fits.
                const Token t = m_token;
                advance();
                const bool whole = t.text.find_first_not_of("0123456789") == std::string::npos;
                const auto n = whole ? core::tryParseInteger("-" + t.text) : std::nullopt;
                emitConstant(n ? Value::integer(*n) : negate(t.number));
                return;
            }
            parseUnary();
            emitOp(minus ? Op::Negate : Op::Plus);
            return;
        }
        parsePrimary();
    }

    // Only these tokens can begin an operand, so an operator where a value belongs, as in "1 + *
    // 2", fails in the default case.
    void parsePrimary() {
        switch (m_token.kind) {
        case Tok::Number: {
            Value v = m_token.number;
            advance();
            emitConstant(std::move(v));
            return;
        }
        case Tok::String: {
            AnsiString s = std::move(m_token.text);
            advance();
            emitConstant(Value::string(std::move(s)));
            return;
        }
        case Tok::LParen:
        case Tok::LBracket: {
            // Parentheses and brackets group alike, but each must be closed by its own kind: "(a]"
            // fails on the ']'.
            const bool bracket = m_token.kind == Tok::LBracket;
            Nest nest(*this);
            advance();
            if (m_token.kind == (bracket ? Tok::RBracket : Tok::RParen))
                fail(m_token.start, bracket ? "empty brackets" : "empty parentheses");
            parseOr();
            expect(bracket ? Tok::RBracket : Tok::RParen, bracket ? "\"]\"" : "\")\"");
            return;
        }
        case Tok::Name: parseNameOrCall(); return;
        default: fail(m_token.start, "unexpected " + describe(m_token));
        }
    }

    void parseNameOrCall() {
        const Token name = m_token;
        advance();
        // A name directly followed by '(' is always a call, so DATE() calls the function while a
        // bare DATE goes to the resolver through the Name instruction.
        if (m_token.kind == Tok::LParen) {
            parseCall(name);
            return;
        }
        if (m_token.kind != Tok::Dot) {
            emitOp(Op::Name, indexOf(m_program.names, name.text));
            push();
            return;
        }
        // Dataset."Field", Dataset.Field, Owner.Dataset."Field": the last part is the
        // field, the parts before it the dataset.
        AnsiString dataset = name.text;
        AnsiString field;
        // Form1.frDBDataSet1."NO" gives dataset "Form1.frDBDataSet1" and field "NO". A quoted part
        // ends the chain, so in ds."a".b the second dot is left over and the parse fails on it,
        // and a keyword after a dot fails at once.
        for (;;) {
            advance(); // the dot
            if (m_token.kind != Tok::Name && m_token.kind != Tok::String)
                fail(m_token.start, "expected a field name after \".\" but found " + describe(m_token));
            const bool quoted = m_token.kind == Tok::String;
            field = m_token.text;
            advance();
            if (m_token.kind != Tok::Dot || quoted)
                break;
            dataset += '.';
            dataset += field;
        }
        emitOp(Op::Field, indexOf(m_program.fields, std::make_pair(dataset, field)));
        push();
    }

    void parseCall(const Token& name) {
        // Unknown functions fail here at parse time, at the name's position. wrongCount reports
        // the accepted count: a single number, "at least n" when maxArguments is negative (no
        // upper bound), or "n or m".
        const Function* function = findFunction(name.text);
        if (!function)
            fail(name.start, "unknown function \"" + messageText(name.text) + "\"");
        Nest nest(*this);
        advance(); // "("
        const auto wrongCount = [&] {
            std::string count;
            if (function->maxArguments == function->minArguments)
                count = std::to_string(function->minArguments);
            else if (function->maxArguments < 0)
                count = "at least " + std::to_string(function->minArguments);
            else
                count = std::to_string(function->minArguments) + " or " + std::to_string(function->maxArguments);
            fail(name.start,
                 std::string(function->name) + " takes " + count +
                     (function->maxArguments == 1 && function->minArguments == 1 ? " argument" : " arguments"));
        };

        // JumpIfFalse is patched to the start of the else value, and Jump, placed after the then
        // value, is patched to the end. Both branches are popped back at compile time, so only one
        // result is counted. Fewer than three values, or a comma after the third, is a wrong
        // count.
        if (!function->call) { // IF(c, a, b): only the chosen branch is computed
            if (m_token.kind == Tok::RParen)
                wrongCount();
            parseOr();
            const std::size_t toElse = emitOp(Op::JumpIfFalse);
            pop();
            if (m_token.kind != Tok::Comma)
                wrongCount();
            advance();
            parseOr();
            const std::size_t toEnd = emitOp(Op::Jump);
            pop();
            patch(toElse);
            if (m_token.kind != Tok::Comma)
                wrongCount();
            advance();
            parseOr();
            patch(toEnd);
            if (m_token.kind == Tok::Comma)
                wrongCount();
            expect(Tok::RParen, "\")\"");
            return;
        }

        // A comma followed by ')' fails in parsePrimary on the ')'. A missing ')' is reported
        // before any count error, and at End the message comes from expect.
        int count = 0;
        if (m_token.kind != Tok::RParen) {
            for (;;) {
                parseOr();
                ++count;
                if (m_token.kind != Tok::Comma)
                    break;
                advance();
            }
        }
        if (m_token.kind != Tok::RParen && m_token.kind != Tok::End)
            fail(m_token.start, "expected \",\" or \")\" but found " + describe(m_token));
        expect(Tok::RParen, "\")\"");
        if (count < function->minArguments || (function->maxArguments >= 0 && count > function->maxArguments))
            wrongCount();
        // Call carries the function's table index and argument count; the count pops the arguments
        // and pushes one result, so F(a, b, c) needs three slots above whatever lies below.
        emitOp(Op::Call, indexOf(m_program.functions, function), static_cast<std::uint32_t>(count));
        pop(count);
        push();
    }

    std::string_view m_text;
    // Byte offset just past m_token, where the next advance starts.
    std::size_t m_pos = 0;
    Token m_token;
    int m_depth = 0;
    int m_stack = 0;
    Expression::Program m_program;
};

} // namespace

Expression Expression::parse(std::string_view text) {
    // The Parser lives only for this call, and the Program is moved into a shared const object
    // that all copies of the Expression share.
    return Expression(std::make_shared<const Program>(Parser(text).parse()));
}

} // namespace mirel::engine
