/*
 * Evaluates parsed expressions on a value stack and expands texts that hold bracketed expressions.
 * evaluate runs a Program's instructions through run, asking the NameResolver for names and fields
 * and falling back to built-in names. A ValueError raised along the way comes back as an
 * ExpressionError that carries the expression text. BracketText splits a text into literals and
 * the expressions between brackets, and expand evaluates and formats each one with the caller's
 * function. evaluateExpression and expandBrackets keep parsed forms per thread in a ParseCache
 * keyed by text, and a thread-local counter limits how deeply evaluations nest through the
 * resolver.
 */
#include "engine/Expression.h"

#include "engine/CodePageText.h"
#include "engine/ExpressionProgram.h"
#include "engine/Functions.h"
#include "engine/Operations.h"

#include "core/Numbers.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace mirel::engine {

using detail::Instruction;
using detail::messageText;
using detail::Op;

namespace {

// Evaluations that start further evaluations through the resolver (a dictionary
// variable whose expression names another) stop at this depth.
constexpr int kMaxEvaluationDepth = 64;

// Parsed texts kept per thread; the cache is emptied when it reaches this size.
constexpr std::size_t kCacheLimit = 4096;

} // namespace

ExpressionError::ExpressionError(std::string_view expression, const std::string& reason)
    : std::runtime_error("expression \"" + messageText(expression) + "\": " + reason), m_expression(expression),
      m_reason(reason) {}

namespace {

// Thread-local, so evaluations on different threads count their depth separately.
thread_local int tEvaluationDepth = 0;

// Held for one evaluation: the count rises on construction and falls when the guard is destroyed,
// also when an exception leaves evaluate.
struct EvaluationDepth {
    explicit EvaluationDepth(const AnsiString& text) {
        if (++tEvaluationDepth > kMaxEvaluationDepth) {
            // A constructor that throws runs no destructor, so the increment is undone here before
            // throwing.
            --tEvaluationDepth;
            throw ExpressionError(text, "expressions call each other deeper than " +
                                            std::to_string(kMaxEvaluationDepth) +
                                            " levels (a variable that names itself?)");
        }
    }
    ~EvaluationDepth() { --tEvaluationDepth; }
};

Value resolveName(const Expression::Program& p, std::uint32_t index, NameResolver& names) {
    const AnsiString& name = p.names[index];
    // The resolver is asked first, so its names take precedence over built-in names spelled the
    // same.
    if (auto v = names.resolveName(name))
        return std::move(*v);
    if (auto v = builtinName(name))
        return std::move(*v);
    throw ExpressionError(p.text, "unknown name \"" + messageText(name) + "\"");
}

Value resolveField(const Expression::Program& p, std::uint32_t index, NameResolver& names) {
    const auto& [dataset, field] = p.fields[index];
    if (auto v = names.resolveField(dataset, field))
        return std::move(*v);
    throw ExpressionError(p.text, "unknown field " + messageText(dataset) + ".\"" + messageText(field) + "\"");
}

bool comparisonHolds(Op op, int c) {
    // An unordered comparison makes every operator false except NotEqual.
    if (c == kUnordered)
        return op == Op::NotEqual;
    switch (op) {
    case Op::Equal: return c == 0;
    case Op::NotEqual: return c != 0;
    case Op::Less: return c < 0;
    case Op::Greater: return c > 0;
    case Op::LessEqual: return c <= 0;
    case Op::GreaterEqual: return c >= 0;
    default: return false;
    }
}

// Each instruction pushes a value, replaces the top or pops. The caller's array must hold at least
// p.maxStack slots; sp counts the used ones.
Value run(const Expression::Program& p, NameResolver& names, Value* stack) {
    std::size_t sp = 0; // values on the stack
    const std::size_t size = p.code.size();
    for (std::size_t pc = 0; pc < size;) {
        const Instruction& in = p.code[pc++];
        switch (in.op) {
        case Op::Constant: stack[sp++] = p.constants[in.arg]; break;
        case Op::Name: stack[sp++] = resolveName(p, in.arg, names); break;
        case Op::Field: stack[sp++] = resolveField(p, in.arg, names); break;
        case Op::Negate: stack[sp - 1] = negate(stack[sp - 1]); break;
        case Op::Plus: stack[sp - 1] = unaryPlus(stack[sp - 1]); break;
        case Op::Not: stack[sp - 1] = Value::boolean(!stack[sp - 1].toBoolean()); break;
        case Op::ToBoolean: stack[sp - 1] = Value::boolean(stack[sp - 1].toBoolean()); break;
        case Op::Add:
        case Op::Subtract:
        case Op::Multiply:
        case Op::Divide:
        case Op::IntegerDivide:
        case Op::Modulo:
        case Op::Xor:
        case Op::Equal:
        case Op::NotEqual:
        case Op::Less:
        case Op::Greater:
        case Op::LessEqual:
        case Op::GreaterEqual: {
            // r is computed before any slot changes because a and b refer into the stack; the
            // vacated top slot is then reset so the popped value is released at once.
            const Value& a = stack[sp - 2];
            const Value& b = stack[sp - 1];
            Value r;
            switch (in.op) {
            case Op::Add: r = add(a, b); break;
            case Op::Subtract: r = subtract(a, b); break;
            case Op::Multiply: r = multiply(a, b); break;
            case Op::Divide: r = divide(a, b); break;
            case Op::IntegerDivide: r = integerDivide(a, b); break;
            case Op::Modulo: r = modulo(a, b); break;
            case Op::Xor: r = Value::boolean(a.toBoolean() != b.toBoolean()); break;
            default: r = Value::boolean(comparisonHolds(in.op, compareValues(a, b))); break;
            }
            --sp;
            stack[sp - 1] = std::move(r);
            stack[sp] = Value();
            break;
        }
        // Short-circuit and: a false left operand becomes the result and control jumps past the
        // right operand, so in "false and x" x is never evaluated; a true left operand is popped
        // and the right operand decides.
        case Op::AndTest:
            if (!stack[sp - 1].toBoolean()) {
                stack[sp - 1] = Value::boolean(false);
                pc = in.arg;
            } else {
                stack[--sp] = Value();
            }
            break;
        // The mirror of AndTest: a true left operand becomes true and skips the right operand.
        case Op::OrTest:
            if (stack[sp - 1].toBoolean()) {
                stack[sp - 1] = Value::boolean(true);
                pc = in.arg;
            } else {
                stack[--sp] = Value();
            }
            break;
        // The condition is popped whether or not the jump is taken.
        case Op::JumpIfFalse: {
            const bool condition = stack[sp - 1].toBoolean();
            stack[--sp] = Value();
            if (!condition)
                pc = in.arg;
            break;
        }
        case Op::Jump: pc = in.arg; break;
        case Op::Call: {
            // The last argc values are the arguments, passed in place as a mutable span; they are
            // cleared afterwards and the result takes the first argument's slot.
            const std::size_t first = sp - in.argc;
            Value r = p.functions[in.arg]->call(std::span<Value>(stack + first, in.argc));
            for (std::size_t k = first; k < sp; ++k)
                stack[k] = Value();
            sp = first;
            stack[sp++] = std::move(r);
            break;
        }
        }
    }
    // A well-formed program leaves exactly one value.
    assert(sp == 1);
    return std::move(stack[0]);
}

} // namespace

const AnsiString& Expression::text() const { return m_program->text; }

Value Expression::evaluate(NameResolver& names) const {
    const Program& p = *m_program;
    EvaluationDepth depth(p.text);
    try {
        if (p.code.size() == 1 && p.code[0].op == Op::Name) // "[编头]": the usual case
            return resolveName(p, p.code[0].arg, names);
        constexpr std::size_t kInline = 16;
        // Programs that need at most 16 slots run on an array in this frame with no heap
        // allocation; larger ones use a vector.
        if (p.maxStack <= kInline) {
            std::array<Value, kInline> stack;
            return run(p, names, stack.data());
        }
        std::vector<Value> stack(p.maxStack);
        return run(p, names, stack.data());
    } catch (const ValueError& e) {
        throw ExpressionError(p.text, e.what());
    }
}

// Each piece is the literal text before one expression; a last piece with no expression holds any
// trailing text. literalBytes sums the literals so expand can size its output.
struct BracketText::Pieces {
    struct Piece {
        AnsiString literal; // text before the expression
        std::optional<Expression> expression;
    };
    std::vector<Piece> pieces;
    std::size_t literalBytes = 0;
};

namespace {

// Offset of the ']' that closes the '[' at `open`, skipping nested brackets and
// quoted texts; npos when it is never closed.
std::size_t closingBracket(std::string_view s, std::size_t open) {
    // The '[' at open raises depth to 1, so nested pairs are counted: in "[x[1]]" the first ']'
    // brings depth back to 1, and the second one, at 0, closes the expression "x[1]".
    int depth = 0;
    for (std::size_t i = open; i < s.size();) {
        const std::size_t length = charLength(s, i);
        // Only single-byte characters are examined, so no byte of a multi-byte character is taken
        // for a bracket or quote.
        if (length == 1) {
            const char c = s[i];
            if (c == '[') {
                ++depth;
            } else if (c == ']') {
                if (--depth == 0)
                    return i;
            } else if (c == '\'' || c == '"') {
                const std::size_t close = s.find(c, i + 1);
                // An unclosed quote leaves the bracket unclosed too.
                if (close == std::string_view::npos)
                    return std::string_view::npos;
                i = close + 1;
                continue;
            }
        }
        i += length;
    }
    return std::string_view::npos;
}

} // namespace

BracketText BracketText::parse(std::string_view text) {
    auto pieces = std::make_shared<Pieces>();
    AnsiString literal;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = charLength(text, i);
        // A '[' with no closing ']' stays in the literal text.
        if (length == 1 && text[i] == '[') {
            const std::size_t close = closingBracket(text, i);
            if (close != std::string_view::npos) {
                // A parse error propagates, so a text with one bad expression fails to parse as a
                // whole.
                Expression e = Expression::parse(text.substr(i + 1, close - i - 1));
                pieces->literalBytes += literal.size();
                pieces->pieces.push_back({std::move(literal), std::move(e)});
                literal.clear();
                i = close + 1;
                continue;
            }
        }
        literal.append(text, i, length);
        i += length;
    }
    if (!literal.empty()) {
        pieces->literalBytes += literal.size();
        pieces->pieces.push_back({std::move(literal), std::nullopt});
    }
    return BracketText(std::move(pieces));
}

AnsiString BracketText::expand(NameResolver& names, const std::function<AnsiString(const Value&)>& format) const {
    AnsiString out;
    // Room for all literals plus a guess of 16 bytes per expression result.
    out.reserve(m_pieces->literalBytes + 16 * m_pieces->pieces.size());
    for (const Pieces::Piece& piece : m_pieces->pieces) {
        out += piece.literal;
        if (piece.expression)
            out += format(piece.expression->evaluate(names));
    }
    return out;
}

bool BracketText::hasExpressions() const {
    for (const Pieces::Piece& piece : m_pieces->pieces)
        if (piece.expression)
            return true;
    return false;
}

namespace {

// is_transparent together with std::equal_to<> lets find look up a string_view without building an
// AnsiString.
struct TextHash {
    using is_transparent = void; // NOLINT(readability-identifier-naming): the name the standard library looks for
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Parsed forms by text, with the parse error for texts that do not parse. The
// entry is copied out (a shared parsed form) before it is used, so a resolver that
// parses more texts while an expression runs may empty the cache safely.
template <typename Parsed>
class ParseCache {
public:
    template <typename ParseFn>
    Parsed get(std::string_view text, ParseFn parse) {
        auto it = m_entries.find(text);
        if (it == m_entries.end()) {
            Entry entry;
            // Only an ExpressionError is stored as a failure; any other exception leaves no entry
            // and propagates.
            try {
                entry.parsed.emplace(parse(text));
            } catch (const ExpressionError& e) {
                entry.error.emplace(e);
            }
            // When the cache is full, every entry is dropped before the new one is inserted.
            if (m_entries.size() >= kCacheLimit)
                m_entries.clear();
            it = m_entries.emplace(AnsiString(text), std::move(entry)).first;
        }
        // A stored failure is thrown again, as a copy, on every lookup of the same text.
        if (it->second.error)
            throw ExpressionError(*it->second.error);
        return *it->second.parsed;
    }

private:
    struct Entry {
        std::optional<Parsed> parsed;
        std::optional<ExpressionError> error;
    };
    std::unordered_map<AnsiString, Entry, TextHash, std::equal_to<>> m_entries;
};

ParseCache<Expression>& expressionCache() {
    // Each thread has its own cache, so threads never share entries.
    thread_local ParseCache<Expression> cache;
    return cache;
}

ParseCache<BracketText>& bracketCache() {
    thread_local ParseCache<BracketText> cache;
    return cache;
}

} // namespace

Value evaluateExpression(std::string_view text, NameResolver& names) {
    const Expression e = expressionCache().get(text, [](std::string_view t) { return Expression::parse(t); });
    return e.evaluate(names);
}

AnsiString expandBrackets(std::string_view text, NameResolver& names,
                          const std::function<AnsiString(const Value&)>& format) {
    const BracketText t = bracketCache().get(text, [](std::string_view s) { return BracketText::parse(s); });
    return t.expand(names, format);
}

AnsiString evaluateLine(std::string_view line, NameResolver& names) {
    // Only a line whose first character is '[' is expanded: "Total [x]" comes back unchanged,
    // while "[x] kg" expands.
    if (line.empty() || line[0] != '[')
        return AnsiString(line);
    static const std::function<AnsiString(const Value&)> asText = [](const Value& v) { return v.toString(); };
    return expandBrackets(line, names, asText);
}

// ASCII letters match regardless of case, while every byte of a multi-byte character must match
// exactly; texts of different byte lengths never match.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size();) {
        // Character lengths come from a alone; b's bytes at the same offsets are compared, so any
        // difference in b still fails.
        const std::size_t length = charLength(a, i);
        if (length == 1) {
            char x = a[i], y = b[i];
            if (x >= 'a' && x <= 'z')
                x = static_cast<char>(x - 'a' + 'A');
            if (y >= 'a' && y <= 'z')
                y = static_cast<char>(y - 'a' + 'A');
            if (x != y)
                return false;
        } else if (a.compare(i, length, b, i, length) != 0) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace mirel::engine
