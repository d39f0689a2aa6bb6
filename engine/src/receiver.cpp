// Detecting `self`/`Self` in signatures and bodies, renaming `self` to `__self`, finding `mut` bindings.
#include "receiver.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace pinlift {

namespace {

// Whether an identifier spelled `text` occurs in `tokens`, looking inside every group.
bool has_ident_in_token_stream(const tok::TokenStream& tokens, std::string_view text) {
    for (const tok::TokenTree& tree : tokens) {
        if (tree.is_group() && has_ident_in_token_stream(tree.stream, text)) return true;
        if (tree.is_ident() && tree.text == text) return true;
    }
    return false;
}

bool first_segment_is_self_type(const syntax::Path& path) {
    return !path.segments.empty() && path.segments[0].ident.text == "Self";
}

bool is_macro_rules(const syntax::Path& path) {
    return !path.leading_colon && path.segments.size() == 1 && path.segments[0].ident.text == "macro_rules";
}

bool last_segment_is_select(const syntax::Path& path) {
    return !path.segments.empty() && path.segments[path.segments.size() - 1].ident.text == "select";
}

// Item macros whose bodies expand inside the method and so still refer to its `self`.
bool expands_in_place(const syntax::ItemMacro& item) {
    return is_macro_rules(item.mac.path) || last_segment_is_select(item.mac.path);
}

// ---- what `self` means inside a macro's tokens

bool is_path_sep_at(const tok::TokenStream& tokens, size_t i) {
    return i + 1 < tokens.size() && tokens[i].is_punct(':') && tokens[i].spacing == tok::Spacing::Joint &&
           tokens[i + 1].is_punct(':');
}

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

// `format!`, `std::format!`, `::core::panic!`: the standard macro, not one of a user's own paths.
const FormatMacro* standard_format_macro(const syntax::Path& path) {
    const auto& segments = path.segments;
    if (segments.size() == 1 && !path.leading_colon) return format_macro_named(segments[0].ident.text);
    if (segments.size() == 2 && is_standard_crate(segments[0].ident.text)) {
        return format_macro_named(segments[1].ident.text);
    }
    return nullptr;
}

// The same test on tokens: `NAME ! (..)` or `std :: NAME ! (..)` with the `!` at `i`.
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

// The body of a string literal with every inline-captured `self` spelled `__self`; `{{` is a
// brace, not an argument. False when there is none.
bool rename_captured_self(std::string_view body, bool raw, std::string& out) {
    bool renamed = false;
    size_t i = 0;
    while (i < body.size()) {
        const size_t from = i;
        if (body[i] == '\\' && !raw) {
            i = skip_escape(body, i);
        } else if (body[i] == '{' && i + 1 < body.size() && body[i + 1] == '{') {
            i += 2;
        } else if (body[i] == '{' && captures_self(body, i)) {
            out += "{__";
            renamed = true;
            i += 1;
            continue;
        } else {
            i += 1;
        }
        out.append(body.substr(from, std::min(i, body.size()) - from));
    }
    return renamed;
}

// Renames what the format string at `literal` captures as `self`; the literal keeps its span.
bool rename_self_in_format_string(tok::TokenTree& literal) {
    const std::string_view text = literal.text;
    const size_t open = text.find('"');
    const size_t close = text.rfind('"');
    if (open == std::string_view::npos || close <= open) return false;
    std::string out(text.substr(0, open + 1));
    if (!rename_captured_self(text.substr(open + 1, close - open - 1), text[0] == 'r', out)) return false;
    out.append(text.substr(close));
    literal.text = tok::Text(out);
    return true;
}

bool rename_self_in_format_args(tok::TokenStream& args, const FormatMacro& macro) {
    tok::TokenTree* literal = literal_argument(args, macro.format_arg);
    return literal && rename_self_in_format_string(*literal);
}

}  // namespace

// ---- HasSelf

// A nested item has its own `Self`, or none.
void HasSelf::visit_nested_item(syntax::NestedItem&) {}

void HasSelf::visit_receiver(syntax::Receiver&) { found = true; }

void HasSelf::visit_expr_path(syntax::ExprPath& node) {
    if (first_segment_is_self_type(node.path)) found = true;
    descend(*this, node);
}

void HasSelf::visit_type_path(syntax::TypePath& node) {
    if (first_segment_is_self_type(node.path)) found = true;
    descend(*this, node);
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
    HasSelf visitor;
    for (syntax::Stmt& stmt : block.stmts) visitor.visit_stmt(stmt);
    return visitor.found;
}

bool has_self_in_token_stream(const tok::TokenStream& tokens) { return has_ident_in_token_stream(tokens, "Self"); }

bool contains_fn(const tok::TokenStream& tokens) { return has_ident_in_token_stream(tokens, "fn"); }

// ---- ReplaceSelf

void ReplaceSelf::visit_nested_item(syntax::NestedItem& node) {
    syntax::ItemMacro* item = node.kind.get_if<syntax::ItemMacro>();
    if (item && expands_in_place(*item)) visit_macro(item->mac);
}

// Only a lone segment can be the value `self`; `self::m::f` names a module.
void ReplaceSelf::visit_path(syntax::Path& node) {
    if (node.segments.size() == 1) visit_ident(node.segments[0].ident);
    for (size_t i = 0; i < node.segments.size(); ++i) {
        syntax::visit_path_arguments(*this, node.segments[i]);
    }
}

void ReplaceSelf::visit_ident(tok::Ident& node) { prepend_underscore_to_self(node); }

// The standard formatting macros capture `{self}` inside their format string, which no other
// macro's literal is known to do.
void ReplaceSelf::visit_macro(syntax::Macro& node) {
    if (const FormatMacro* format = standard_format_macro(node.path)) rename_self_in_format_args(node.tokens, *format);
    visit_token_stream(node.tokens);
}

// In place, group by group: copying each group's contents to rebuild it cost time and memory
// quadratic in the nesting depth. A function the tokens define keeps its own `self`; `self::`
// starts a module path.
bool ReplaceSelf::visit_token_stream(tok::TokenStream& tokens) {
    bool modified = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        tok::TokenTree& tree = tokens[i];
        if (tree.is_group()) {
            modified |= visit_token_stream(tree.stream);
        } else if (const size_t end = tree.is_ident("fn") ? end_of_nested_fn(tokens, i) : i; end > i) {
            i = end - 1;
        } else if (tree.is_ident("self") && !is_path_sep_at(tokens, i + 1)) {
            tok::Ident ident = tree.as_ident();
            prepend_underscore_to_self(ident);
            tree = tok::TokenTree(ident);
            modified = true;
        } else if (const FormatMacro* format = standard_format_macro_at(tokens, i)) {
            modified |= rename_self_in_format_args(tokens[i + 1].stream, *format);
        }
    }
    return modified;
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
