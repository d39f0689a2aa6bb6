// Expression grammar internals shared with the statement parser: binding strengths, contexts, precedence climbing.
#pragma once

#include <cstdint>
#include <vector>

#include "syntax/ast.hpp"
#include "syntax/parser.hpp"

namespace pinlift::syntax {

// Binding strength of infix operators and casts, loosest first.
enum class Prec : uint8_t {
    Lowest,
    Assign,   // `=`, `+=`, ... right-associative
    Range,    // `..`, `..=`, not associative
    Or,       // `||`
    And,      // `&&`
    Compare,  // `==`, `<`, ... not associative
    BitOr,
    BitXor,
    BitAnd,
    Shift,
    Sum,
    Product,
    Cast,  // `as`
};

// Where an expression is parsed: the caller's restrictions, and whether `let` may stand here
// (the head of `if`/`while` and the operands of its `&&` chain).
struct Ctx : Restrictions {
    bool let_ok = false;

    static constexpr Ctx of(Restrictions r) {
        Ctx c;
        static_cast<Restrictions&>(c) = r;
        return c;
    }
    constexpr Ctx allowing_let() const {
        Ctx c = *this;
        c.let_ok = true;
        return c;
    }
};

// Ends a statement without `;`: `if`, `match`, blocks, loops, `unsafe {}`, `const {}`.
bool is_block_like(const Expr& e);

// An expression whose operators bind at least as tightly as `min`; `attrs` were read in front.
Result<Expr> parse_assoc(Parser& p, Ctx c, Prec min, List<Attribute> attrs);
// The postfix chain after an operand `e`, then the operators after it.
Result<Expr> parse_postfix(Parser& p, Ctx c, Expr e);
Result<Expr> parse_assoc_rest(Parser& p, Ctx c, Prec min, Expr lhs);

}  // namespace pinlift::syntax
