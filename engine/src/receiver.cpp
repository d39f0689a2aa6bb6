// Detecting `self`/`Self` in signatures and bodies, renaming `self` to `__self`, finding `mut` bindings.
#include "receiver.hpp"

#include <cstring>
#include <string_view>

namespace pinlift {

using syntax::is_path_sep_at;

namespace {

// Whether an identifier spelled `text` occurs in `tokens[begin..end)`, looking inside every group.
bool has_ident_in(const tok::TokenStream& tokens, size_t begin, size_t end, std::string_view text) {
    for (size_t i = begin; i < end; ++i) {
        const tok::TokenTree& tree = tokens[i];
        if (tree.is_group() && has_ident_in(tree.stream, 0, tree.stream.size(), text)) return true;
        if (tree.is_ident() && tree.text == text) return true;
    }
    return false;
}

bool has_ident_in_token_stream(const tok::TokenStream& tokens, std::string_view text) {
    return has_ident_in(tokens, 0, tokens.size(), text);
}

bool first_segment_is_self_type(const syntax::Path& path) {
    return !path.segments.empty() && path.segments[0].ident.text == "Self";
}

// Item macros whose bodies expand inside the method and so still refer to its `self`:
// `macro_rules!` and `...::select!`, with the path `tokens[start..bang)`.
bool expands_in_place(const tok::TokenStream& tokens, size_t start, size_t bang) {
    if (bang == start + 1 && tokens[start].is_ident("macro_rules")) return true;
    return tokens[bang - 1].is_ident("select");
}

// ---- what `self` means inside a macro's tokens

// `NAME` or a macro's `$NAME` at `i`: the index after it, or `i` when neither is there.
size_t skip_fn_name(const tok::TokenStream& tokens, size_t i) {
    if (i < tokens.size() && tokens[i].is_ident()) return i + 1;
    if (i + 1 < tokens.size() && tokens[i].is_punct('$') && tokens[i + 1].is_ident()) return i + 2;
    return i;
}

// A function's generic parameters `<...>` at `i`, if any: the index after them. The `>` of a
// `->` in a bound does not close them.
size_t skip_fn_generics(const tok::TokenStream& tokens, size_t i) {
    if (i >= tokens.size() || !tokens[i].is_punct('<')) return i;
    int depth = 0;
    for (size_t j = i; j < tokens.size(); ++j) {
        const bool arrow = j > 0 && tokens[j - 1].is_punct('-') && tokens[j - 1].spacing == tok::Spacing::Joint;
        if (tokens[j].is_punct('<')) ++depth;
        if (tokens[j].is_punct('>') && !arrow && --depth == 0) return j + 1;
    }
    return tokens.size();
}

// Where a function that a macro's tokens define, starting at the `fn` at `i`, ends: after its
// body `{..}` or the `;` of a declaration, or at the end of the tokens for a body the macro
// supplies later. `i` itself when the `fn` starts no function (`fn bump,`, a `fn(..)` type).
// Generics left open own the rest too, so that no run of `fn a <` is scanned twice.
size_t end_of_nested_fn(const tok::TokenStream& tokens, size_t i) {
    size_t j = skip_fn_name(tokens, i + 1);
    if (j == i + 1) return i;
    j = skip_fn_generics(tokens, j);
    if (j == tokens.size()) return j;
    if (!tokens[j].is_group(tok::Delimiter::Parenthesis)) return i;
    for (++j; j < tokens.size(); ++j) {
        if (tokens[j].is_group(tok::Delimiter::Brace) || tokens[j].is_punct(';')) return j + 1;
    }
    return tokens.size();
}

// ---- format strings of the standard formatting macros

struct FormatMacro {
    std::string_view name;
    size_t format_arg;  // which comma-separated argument is the format string
};

constexpr FormatMacro kFormatMacros[] = {
    {"format", 0},      {"print", 0},           {"println", 0},         {"eprint", 0},       {"eprintln", 0},
    {"format_args", 0}, {"panic", 0},           {"unreachable", 0},     {"todo", 0},         {"unimplemented", 0},
    {"write", 1},       {"writeln", 1},         {"assert", 1},          {"debug_assert", 1}, {"assert_eq", 2},
    {"assert_ne", 2},   {"debug_assert_eq", 2}, {"debug_assert_ne", 2},
};

const FormatMacro* format_macro_named(std::string_view name) {
    for (const FormatMacro& m : kFormatMacros) {
        if (m.name == name) return &m;
    }
    return nullptr;
}

bool is_standard_crate(std::string_view name) { return name == "std" || name == "core" || name == "alloc"; }

// `NAME ! (..)` or `std :: NAME ! (..)` with the `!` at `i`: the standard macro, not one of a
// user's own paths.
const FormatMacro* standard_format_macro_at(const tok::TokenStream& tokens, size_t i) {
    if (i == 0 || i + 1 >= tokens.size() || !tokens[i].is_punct('!') || !tokens[i - 1].is_ident()) return nullptr;
    if (!tokens[i + 1].is_group() || tokens[i + 1].is_group(tok::Delimiter::None)) return nullptr;
    const size_t name = i - 1;
    if (name >= 2 && is_path_sep_at(tokens, name - 2)) {
        if (name < 3 || !tokens[name - 3].is_ident() || !is_standard_crate(tokens[name - 3].text)) return nullptr;
    }
    return format_macro_named(tokens[name].text);
}

// The string literal at `tree`, seen through the invisible group of a forwarded `$lit`.
tok::TokenTree* string_literal(tok::TokenTree& tree) {
    if (tree.is_group(tok::Delimiter::None) && tree.stream.size() == 1) return string_literal(tree.stream[0]);
    if (!tree.is_literal()) return nullptr;
    const std::string_view text = tree.text;
    const bool plain = text.starts_with('"');
    const bool raw = text.starts_with("r\"") || text.starts_with("r#");
    return plain || raw ? &tree : nullptr;
}

// The `index`-th comma-separated argument of a macro's tokens, when it is a string literal alone.
tok::TokenTree* literal_argument(tok::TokenStream& tokens, size_t index) {
    size_t arg = 0;
    tok::TokenTree* only = nullptr;
    size_t count = 0;
    for (tok::TokenTree& tree : tokens) {
        if (tree.is_punct(',')) {
            if (arg++ == index) break;
            continue;
        }
        if (arg == index) {
            only = &tree;
            ++count;
        }
    }
    return count == 1 ? string_literal(*only) : nullptr;
}

// Where a format-string escape that starts at `i` (at the backslash) ends; `\u{..}` holds a brace.
size_t skip_escape(std::string_view body, size_t i) {
    if (i + 2 < body.size() && body[i + 1] == 'u' && body[i + 2] == '{') {
        size_t close = body.find('}', i + 3);
        return close == std::string_view::npos ? body.size() : close + 1;
    }
    return i + 2;
}

// Whether the argument that opens at the `{` at `i` is exactly `self` (`{self}`, `{self:?}`).
bool captures_self(std::string_view body, size_t i) {
    if (body.substr(i + 1, 4) != "self" || i + 5 >= body.size()) return false;
    return body[i + 5] == '}' || body[i + 5] == ':';
}

// Where the body of a string literal captures `self` inline: the position of each such `{`.
// `{{` is a brace, not an argument.
List<size_t> self_captures(std::string_view body, bool raw) {
    List<size_t> at;
    size_t i = 0;
    while (i < body.size()) {
        if (body[i] == '\\' && !raw) {
            i = skip_escape(body, i);
        } else if (body[i] == '{' && i + 1 < body.size() && body[i + 1] == '{') {
            i += 2;
        } else {
            if (body[i] == '{' && captures_self(body, i)) at.push_back(i);
            i += 1;
        }
    }
    return at;
}

// Renames what the format string at `literal` captures as `self` to `__self`; the literal keeps
// its span.
bool rename_self_in_format_string(tok::TokenTree& literal) {
    const std::string_view text = literal.text;
    const size_t open = text.find('"');
    const size_t close = text.rfind('"');
    if (open == std::string_view::npos || close <= open) return false;
    const List<size_t> captures = self_captures(text.substr(open + 1, close - open - 1), text[0] == 'r');
    if (captures.empty()) return false;
    char* out = tok::Text::allocate(text.size() + 2 * captures.size());
    size_t from = 0, size = 0;
    for (size_t capture : captures) {
        const size_t after_brace = open + 1 + capture + 1;
        std::memcpy(out + size, text.data() + from, after_brace - from);
        size += after_brace - from;
        from = after_brace;
        out[size++] = '_';
        out[size++] = '_';
    }
    std::memcpy(out + size, text.data() + from, text.size() - from);
    size += text.size() - from;
    literal.text = tok::Text::adopt(out, size);
    return true;
}

bool rename_self_in_format_args(tok::TokenStream& args, const FormatMacro& macro) {
    tok::TokenTree* literal = literal_argument(args, macro.format_arg);
    return literal && rename_self_in_format_string(*literal);
}

// `tokens[i]`, the identifier `self`, becomes `__self` at its span.
void rename_self_at(tok::TokenStream& tokens, size_t i) {
    tok::Ident ident = tokens[i].as_ident();
    prepend_underscore_to_self(ident);
    tokens[i] = tok::TokenTree(ident);
}

// In place, group by group: copying each group's contents to rebuild it cost time and memory
// quadratic in the nesting depth. A function the tokens define keeps its own `self`; `self::`
// starts a module path.
bool rename_in_run(tok::TokenStream& tokens, size_t begin, size_t end) {
    bool modified = false;
    for (size_t i = begin; i < end; ++i) {
        tok::TokenTree& tree = tokens[i];
        if (tree.is_group()) {
            modified |= rename_in_run(tree.stream, 0, tree.stream.size());
        } else if (const size_t fn_end = tree.is_ident("fn") ? end_of_nested_fn(tokens, i) : i; fn_end > i) {
            i = fn_end - 1;
        } else if (tree.is_ident("self") && !is_path_sep_at(tokens, i + 1)) {
            rename_self_at(tokens, i);
            modified = true;
        } else if (const FormatMacro* format = standard_format_macro_at(tokens, i)) {
            modified |= rename_self_in_format_args(tokens[i + 1].stream, *format);
        }
    }
    return modified;
}

}  // namespace

// ---- HasSelf

// `Self` in a body's tokens, as the grammar would count it: not in the path of a struct literal
// or pattern, not in nested items, and in a macro's tokens only when they define no function.
class SelfInTokens : public syntax::BodyVisitor {
public:
    void visit_ident(tok::TokenStream& tokens, size_t i, syntax::Place place) override {
        if (tokens[i].is_ident("Self") && !syntax::begins_struct_path(tokens, i, place)) found();
    }
    void visit_macro(tok::TokenStream& tokens, size_t bang) override {
        const tok::TokenStream& inner = tokens[bang + 1].stream;
        if (!contains_fn(inner) && has_self_in_token_stream(inner)) found();
    }
    void visit_macro_definition(tok::TokenStream& tokens, size_t start, size_t end) override {
        if (!has_ident_in(tokens, start, end, "fn") && has_ident_in(tokens, start, end, "Self")) found();
    }

private:
    void found() { done = true; }
};

void HasSelf::visit_receiver(syntax::Receiver&) { found = true; }

void HasSelf::visit_expr_path(syntax::ExprPath& node) {
    if (first_segment_is_self_type(node.path)) found = true;
    descend(*this, node);
}

void HasSelf::visit_type_path(syntax::TypePath& node) {
    if (first_segment_is_self_type(node.path)) found = true;
    descend(*this, node);
}

void HasSelf::visit_expr(syntax::Expr& node) {
    SelfInTokens walk;
    syntax::walk_expr(node.tokens, walk);
    if (walk.done) found = true;
}

// A macro that defines a function may bind its own `Self`; the macro's path is never a use.
void HasSelf::visit_macro(syntax::Macro& node) {
    if (contains_fn(node.tokens)) return;
    if (has_self_in_token_stream(node.tokens)) found = true;
}

bool has_self_in_sig(syntax::Signature& sig) {
    HasSelf visitor;
    visitor.visit_signature(sig);
    return visitor.found;
}

bool has_self_in_block(syntax::Block& block) {
    SelfInTokens walk;
    syntax::walk_stmts(block.stmts, walk);
    return walk.done;
}

bool has_self_in_token_stream(const tok::TokenStream& tokens) { return has_ident_in_token_stream(tokens, "Self"); }

bool contains_fn(const tok::TokenStream& tokens) { return has_ident_in_token_stream(tokens, "fn"); }

// ---- ReplaceSelf

// Only a lone segment can be the value `self`; `self::m::f` names a module.
void ReplaceSelf::visit_ident(tok::TokenStream& tokens, size_t i, syntax::Place) {
    if (!tokens[i].is_ident("self") || is_path_sep_at(tokens, i + 1)) return;
    if (i >= 2 && is_path_sep_at(tokens, i - 2)) return;
    rename_self_at(tokens, i);
}

// The standard formatting macros capture `{self}` inside their format string, which no other
// macro's literal is known to do.
void ReplaceSelf::visit_macro(tok::TokenStream& tokens, size_t bang) {
    tok::TokenStream& inner = tokens[bang + 1].stream;
    if (const FormatMacro* format = standard_format_macro_at(tokens, bang)) rename_self_in_format_args(inner, *format);
    visit_token_stream(inner);
}

void ReplaceSelf::visit_item_macro(tok::TokenStream& tokens, size_t start, size_t bang) {
    if (expands_in_place(tokens, start, bang)) visit_token_stream(tokens[bang + 2].stream);
}

// A `macro` definition's body is tokens, as a `macro_rules!` body is.
void ReplaceSelf::visit_macro_definition(tok::TokenStream& tokens, size_t start, size_t end) {
    rename_in_run(tokens, start, end);
}

bool ReplaceSelf::visit_token_stream(tok::TokenStream& tokens) { return rename_in_run(tokens, 0, tokens.size()); }

void replace_self_in_block(syntax::Block& block) {
    ReplaceSelf visitor;
    syntax::walk_stmts(block.stmts, visitor);
}

bool prepend_underscore_to_self(tok::Ident& ident) {
    if (ident.text != "self") return false;
    ident = tok::Ident{"__self", false, ident.span};
    return true;
}

// ---- HasMutPat

// The `mut` of `mut x @ sub` already marks the binding; what `sub` binds is not looked at.
void HasMutPat::visit_pat_ident(syntax::PatIdent& node) {
    if (node.mut_kw) {
        mut_token = *node.mut_kw;
        return;
    }
    descend(*this, node);
}

Opt<tok::Ident> mut_pat(syntax::Pat& pat) {
    HasMutPat visitor;
    visitor.visit_pat(pat);
    return visitor.mut_token;
}

}  // namespace pinlift
