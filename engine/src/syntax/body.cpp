// Walking a body's tokens: statements, nested items, macros and the places paths stand.
#include "syntax/body.hpp"

#include "syntax/parse.hpp"

namespace pinlift::syntax {

using tok::Delimiter;
using tok::Spacing;

bool is_path_sep_at(const TokenStream& tokens, size_t i) {
    return i + 1 < tokens.size() && tokens[i].is_punct(':') && tokens[i].spacing == Spacing::Joint &&
           tokens[i + 1].is_punct(':');
}

namespace {

bool is_joint_punct(const TokenTree& t) { return t.is_punct() && t.spacing == Spacing::Joint; }

// `->` ending just before `i`.
bool follows_arrow(const TokenStream& ts, size_t i) {
    return i >= 2 && ts[i - 2].is_punct('-') && is_joint_punct(ts[i - 2]) && ts[i - 1].is_punct('>');
}

// `=` on its own: not part of `==`, `=>`, `<=`, `+=` and the like.
bool is_lone_eq(const TokenStream& ts, size_t i) {
    return ts[i].is_punct('=') && ts[i].spacing == Spacing::Alone && !(i > 0 && is_joint_punct(ts[i - 1]));
}

bool is_fat_arrow(const TokenStream& ts, size_t i) {
    return ts[i].is_punct('=') && ts[i].spacing == Spacing::Joint && i + 1 < ts.size() && ts[i + 1].is_punct('>');
}

// `#[..]` or `#![..]` at `i`: the index after it, or `i` when there is none.
size_t skip_attribute(const TokenStream& ts, size_t i) {
    if (i >= ts.size() || !ts[i].is_punct('#')) return i;
    size_t j = i + 1;
    if (j < ts.size() && ts[j].is_punct('!')) ++j;
    return j < ts.size() && ts[j].is_group(Delimiter::Bracket) ? j + 1 : i;
}

size_t skip_attributes(const TokenStream& ts, size_t i) {
    for (size_t after = skip_attribute(ts, i); after != i; after = skip_attribute(ts, i)) i = after;
    return i;
}

// A keyword a path may start with, as a macro's may.
bool is_path_keyword(const TokenTree& t) {
    return t.is_ident("self") || t.is_ident("Self") || t.is_ident("super") || t.is_ident("crate");
}

// An identifier that may stand in a path: a name, or `self`, `Self`, `super`, `crate`.
bool is_path_segment(const TokenTree& t) {
    return t.is_ident() && (t.raw || !is_keyword(t.text) || is_path_keyword(t));
}

// `NAME ! (..)` with NAME at `i`: a macro invocation. Before `!` another keyword is an
// operator's operand instead (`return !x`, `if !(a) {}`), and `!=` is no `!`.
bool is_macro_call_at(const TokenStream& ts, size_t i) {
    if (i + 2 >= ts.size() || !is_path_segment(ts[i])) return false;
    return ts[i + 1].is_punct('!') && ts[i + 2].is_group() && !ts[i + 2].is_group(Delimiter::None);
}

// `PATH ! NAME group` from `i`: an item-position macro. The index of its `!`, or 0.
size_t item_macro_bang(const TokenStream& ts, size_t i) {
    size_t k = is_path_sep_at(ts, i) ? i + 2 : i;
    while (k < ts.size() && is_path_segment(ts[k])) {
        ++k;
        if (!is_path_sep_at(ts, k)) break;
        k += 2;
    }
    if (k == i || k + 2 >= ts.size() || !ts[k].is_punct('!') || !ts[k + 1].is_ident()) return 0;
    return ts[k + 2].is_group() && !ts[k + 2].is_group(Delimiter::None) ? k : 0;
}

// Words that can begin an item in a body; anything else begins no item, so most statements
// are told without the item grammar.
bool may_begin_item(const TokenTree& t) {
    if (t.is_group(Delimiter::None)) return true;  // a forwarded `$vis` or `$i:item`
    if (!t.is_ident() || t.raw) return false;
    static constexpr Str kStarts[] = {
        "pub",  "fn",    "const", "async", "unsafe", "safe", "extern", "static", "struct",
        "enum", "union", "trait", "impl",  "mod",    "use",  "type",   "auto",   "macro",
    };
    for (Str word : kStarts) {
        if (t.text == word) return true;
    }
    return false;
}

// Past `<...>` at `i` (the `>` of `->` closes nothing).
size_t skip_angles(const TokenStream& ts, size_t i) {
    int depth = 0;
    for (size_t k = i; k < ts.size(); ++k) {
        if (ts[k].is_punct('<')) ++depth;
        if (ts[k].is_punct('>') && !follows_arrow(ts, k + 1) && --depth == 0) return k + 1;
    }
    return ts.size();
}

// What a run of tokens is: a block's statements, one expression, a pattern, or a match's arms.
enum class Seq : uint8_t { Stmts, Expr, Pattern, Arms };

// What the walk knows at a point of one run.
struct State {
    Place place;
    bool match_head = false;  // the next braces are a match's arms
    bool for_head = false;    // between `for` and `in`
    bool item_may_start = true;
};

class Walk {
public:
    explicit Walk(BodyVisitor& v) : v_(v) {}

    void run(const TokenStream& ts, Seq kind) {
        State st;
        st.place.pattern = kind == Seq::Pattern || kind == Seq::Arms;
        for (size_t i = 0; i < ts.size() && !v_.done;) {
            if (kind == Seq::Stmts && st.item_may_start) {
                st.item_may_start = false;
                if (const size_t end = nested_item_end(ts, i); end > i) {
                    i = end;
                    st = State{};
                    continue;
                }
            }
            if (const size_t after = skip_attribute(ts, i); after > i) {
                i = after;
            } else if (ts[i].is_group()) {
                group(ts, i, kind, st);
                ++i;
            } else if (ts[i].is_ident()) {
                i = ident(ts, i, kind, st);
            } else {
                punct(ts, i, kind, st);
                ++i;
            }
        }
    }

private:
    // Past a nested item that starts at `i`, attributes included, reporting item macros and
    // macro definitions; `i` when no item starts there.
    size_t nested_item_end(const TokenStream& ts, size_t i) {
        const size_t j = skip_attributes(ts, i);
        if (j >= ts.size()) return i;
        if (const size_t bang = item_macro_bang(ts, j)) {
            size_t end = bang + 3;
            if (!ts[bang + 2].is_group(Delimiter::Brace) && end < ts.size() && ts[end].is_punct(';')) ++end;
            v_.visit_nested_item(ts, i, end);
            return end;
        }
        if (!may_begin_item(ts[j])) return i;
        Parser p(ts);
        p.seek(j);
        if (peek_macro_definition_stmt(p)) {
            const size_t end = item_end(p, ts, parse_macro_definition_stmt);
            v_.visit_macro_definition(ts, i, end);
            return end;
        }
        if (!peek_nested_item(p)) return i;
        const size_t end = item_end(p, ts, parse_nested_item);
        v_.visit_nested_item(ts, i, end);
        return end;
    }

    // Where the item `parse` reads from `p` ends; one left open owns the rest of the statements.
    static size_t item_end(const Parser& p, const TokenStream& ts, Status (*parse)(Parser&)) {
        Parser item = p;
        return parse(item).ok() ? item.position() : ts.size();
    }

    size_t ident(const TokenStream& ts, size_t i, Seq kind, State& st) {
        if (is_macro_call_at(ts, i)) {
            v_.visit_macro(ts, i + 1);
            // `m! { .. }` ends a statement as a block does.
            if (kind == Seq::Stmts && ts[i + 2].is_group(Delimiter::Brace)) st.item_may_start = true;
            return i + 3;
        }
        const TokenTree& t = ts[i];
        if (t.is_ident("let")) {
            st.place.pattern = true;
        } else if (t.is_ident("if")) {
            // In an arm's pattern, `if` opens its guard.
            if (kind == Seq::Arms && st.place.pattern) {
                st.place.pattern = false;
            } else {
                st.place.no_struct = true;
            }
        } else if (t.is_ident("while")) {
            st.place.no_struct = true;
        } else if (t.is_ident("match")) {
            st.place.no_struct = true;
            st.match_head = true;
        } else if (t.is_ident("for") && !(i + 1 < ts.size() && ts[i + 1].is_punct('<'))) {
            st.place.pattern = true;
            st.for_head = true;
        } else if (t.is_ident("in") && st.for_head) {
            st.for_head = false;
            st.place.pattern = false;
            st.place.no_struct = true;
        }
        v_.visit_ident(ts, i, st.place);
        return i + 1;
    }

    static void punct(const TokenStream& ts, size_t i, Seq kind, State& st) {
        if (kind != Seq::Pattern && is_lone_eq(ts, i)) {
            st.place.pattern = false;
        } else if (kind == Seq::Stmts && ts[i].is_punct(';')) {
            st = State{};
        } else if (kind == Seq::Arms && ts[i].is_punct(',')) {
            st = State{};
            st.place.pattern = true;
        } else if (kind == Seq::Arms && is_fat_arrow(ts, i)) {
            st.place.pattern = false;
        }
    }

    void group(const TokenStream& ts, size_t i, Seq kind, State& st) {
        const TokenTree& g = ts[i];
        const Seq inner = st.place.pattern ? Seq::Pattern : Seq::Expr;
        if (!g.is_group(Delimiter::Brace)) {
            // An invisible group where a statement may start can hold a forwarded `$s:stmt`.
            const bool stmt = kind == Seq::Stmts && g.is_group(Delimiter::None) && st.item_may_start;
            run(g.stream, stmt ? Seq::Stmts : inner);
            return;
        }
        if (st.place.pattern) {
            run(g.stream, Seq::Pattern);  // the fields of a struct pattern
            return;
        }
        run(g.stream, st.match_head ? Seq::Arms : Seq::Stmts);
        st.match_head = false;
        st.place.no_struct = false;
        // A statement may end with braces, and an arm's body does unless `else`, `.` or `?`
        // continues it.
        if (kind == Seq::Stmts) st.item_may_start = true;
        if (kind == Seq::Arms && !continues_after_braces(ts, i + 1)) st.place.pattern = true;
    }

    static bool continues_after_braces(const TokenStream& ts, size_t i) {
        if (i >= ts.size()) return false;
        return ts[i].is_ident("else") || ts[i].is_punct('.') || ts[i].is_punct('?');
    }

    BodyVisitor& v_;
};

}  // namespace

void walk_stmts(const TokenStream& stmts, BodyVisitor& v) { Walk(v).run(stmts, Seq::Stmts); }

void walk_expr(const TokenStream& tokens, BodyVisitor& v) { Walk(v).run(tokens, Seq::Expr); }

bool begins_struct_path(const TokenStream& ts, size_t i, Place place) {
    if (follows_arrow(ts, i) || (i >= 2 && is_path_sep_at(ts, i - 2))) return false;
    size_t j = i + 1;
    while (is_path_sep_at(ts, j)) {
        j += 2;
        if (j < ts.size() && ts[j].is_punct('<')) {
            j = skip_angles(ts, j);
        } else if (j < ts.size() && ts[j].is_ident()) {
            ++j;
        } else {
            break;
        }
    }
    if (j >= ts.size()) return false;
    if (ts[j].is_group(Delimiter::Brace)) return place.pattern || !place.no_struct;
    return place.pattern && ts[j].is_group(Delimiter::Parenthesis);
}

}  // namespace pinlift::syntax
