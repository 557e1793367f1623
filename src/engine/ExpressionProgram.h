#pragma once
// The compiled form of an expression, shared by its parser and its evaluator:
// a small stack machine, so that evaluation is a loop (a long chain
// "a + b + c + ..." costs no recursion) and short-circuits by jumps.

#include "engine/Expression.h"
#include "engine/Functions.h"

#include "core/Encoding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirel::engine {

namespace detail {

// clang-format off
enum class Op : std::uint8_t {
    Constant,     // push constants[arg]
    Name,         // push the value of names[arg]
    Field,        // push the value of fields[arg]
    Negate, Plus, Not,
    Add, Subtract, Multiply, Divide, IntegerDivide, Modulo,
    Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Xor,
    AndTest,      // top false: replace by false and jump to arg; else pop
    OrTest,       // top true: replace by true and jump to arg; else pop
    ToBoolean,
    JumpIfFalse,  // pop; jump to arg when false
    Jump,
    Call,         // functions[arg] with argc arguments from the stack
};
// clang-format on

struct Instruction {
    Op op;
    std::uint32_t arg = 0;
    std::uint32_t argc = 0;
};

// An expression's text in messages (UTF-8).
inline std::string messageText(std::string_view ansi) { return core::toUtf8(ansi); }

} // namespace detail

struct Expression::Program {
    AnsiString text;
    std::vector<detail::Instruction> code;
    std::vector<Value> constants;
    std::vector<AnsiString> names;
    std::vector<std::pair<AnsiString, AnsiString>> fields;
    std::vector<const Function*> functions;
    std::size_t maxStack = 0;
};

} // namespace mirel::engine
