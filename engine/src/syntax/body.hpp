// Walking a body's tokens as the grammar reads them, without a tree of the body: statements,
// nested items (never entered), macro invocations, attributes, patterns and struct paths.
#pragma once

#include "syntax/ast.hpp"

namespace pinlift::syntax {

// Where an identifier of a body stands, as far as telling paths apart needs.
struct Place {
    bool pattern = false;    // in a pattern: `let PAT`, `for PAT in`, a match arm's pattern
    bool no_struct = false;  // in the head of `if`, `while`, `match` or `for .. in`
};

// What a walk reports.
class BodyVisitor {
public:
    BodyVisitor() = default;
    BodyVisitor(const BodyVisitor&) = default;
    BodyVisitor& operator=(const BodyVisitor&) = default;
    virtual ~BodyVisitor() = default;

    // An identifier outside nested items, attributes and macro invocations: `tokens[i]`.
    virtual void visit_ident(const TokenStream& tokens, size_t i, Place place) = 0;
    // A macro invocation in expression, statement, pattern or type position: `tokens[bang]` is
    // its `!`, the group after it holds its tokens, and its path ends just before it.
    virtual void visit_macro(const TokenStream& tokens, size_t bang) = 0;
    // A `macro NAME(..) { .. }` definition: the trees `tokens[start..end)`, attributes included.
    virtual void visit_macro_definition(const TokenStream& /*tokens*/, size_t /*start*/, size_t /*end*/) {}
    // Any other nested item (an item-position macro `PATH! NAME { .. }` among them), attributes
    // included: the trees `tokens[start..end)`.
    virtual void visit_nested_item(const TokenStream& /*tokens*/, size_t /*start*/, size_t /*end*/) {}

    // Set by a detector that has its answer: the walk stops.
    bool done = false;
};

// Walks the statements of a block (its contents after the inner attributes).
void walk_stmts(const TokenStream& stmts, BodyVisitor& v);
// Walks the tokens of one expression (an array length, a const argument, a range bound).
void walk_expr(const TokenStream& tokens, BodyVisitor& v);

// Whether the identifier at `tokens[i]` begins the path of a struct literal, or of a struct or
// tuple-struct pattern: `S { .. }`, `Self::V(x)` in a pattern. A path followed by braces in the
// head of an `if` is an expression path, and a path after `->` is a type.
bool begins_struct_path(const TokenStream& tokens, size_t i, Place place);

// `::` at `tokens[i]`: a `:` joint with the `:` after it.
bool is_path_sep_at(const TokenStream& tokens, size_t i);

}  // namespace pinlift::syntax
