// Parsing attributes, visibility, paths, generic arguments, generic parameters, where-clauses and bounds.
#include "syntax/parse.hpp"

namespace pinlift::syntax {

namespace {

// ---- attributes

// The path inside `#[...]`: plain identifiers and keywords alike (`#[unsafe(no_mangle)]`).
Result<Path> parse_attribute_path(Parser& p) {
    Path path;
    // The leading `::` is optional, and every word after it becomes a segment, so `rustfmt::skip`
    // gives two segments and `derive(Clone)` stops after one.
    path.leading_colon = p.parse_optional_op("::");
    for (;;) {
        PL_TRY(Ident ident, p.parse_any_ident());
        path.segments.pairs.push_back({PathSegment{ident, {}}, none});
        // A `::` takes two trees, so the word after it is at offset 2. Without a word there, the
        // `::` stays unread and falls into the attribute's remaining tokens.
        if (!(p.peek_op("::") && p.peek_any_ident(2))) return path;
        // Each segment is pushed without a separator and gets one here once another segment is
        // known to follow, so the last segment's `sep` stays none.
        path.segments.pairs.back().sep = p.parse_op("::").value();
    }
}

bool peek_outer_attribute(const Parser& p) { return p.peek_punct('#') && p.peek_group(tok::Delimiter::Bracket, 1); }

// The `!` moves the bracket group to offset 2, so this test and peek_outer_attribute cannot both
// hold at the same position.
bool peek_inner_attribute(const Parser& p) {
    return p.peek_punct('#') && p.peek_punct('!', 1) && p.peek_group(tok::Delimiter::Bracket, 2);
}

// ---- visibility

// `pub(crate)`, `pub(self)`, `pub(super)` and `pub(in path)`; any other group after `pub` (a
// tuple struct's `pub (A, B)`) is not a restriction.
bool is_visibility_restriction(const TokenTree& group) {
    // The empty test comes before front(), and it also leaves `pub ()` to be read as a tuple field
    // of unit type.
    if (!group.is_group(tok::Delimiter::Parenthesis) || group.stream.empty()) return false;
    const TokenTree& first = group.stream.front();
    // `in` needs at least one more tree after it, which should be the path; the path itself is not
    // parsed here.
    if (first.is_ident("in")) return group.stream.size() > 1;
    // The size test separates `pub(self)` from a field type that merely begins with the same word:
    // `pub (self::T)` holds four trees, so it is not a restriction.
    return group.stream.size() == 1 && (first.is_ident("crate") || first.is_ident("self") || first.is_ident("super"));
}

// ---- paths

// Keywords that may stand as a path segment.
bool is_path_segment_keyword(const TokenTree& t) {
    return t.is_ident("self") || t.is_ident("super") || t.is_ident("crate") || t.is_ident("Self");
}

bool peek_path_segment(const Parser& p, size_t n = 0) {
    const TokenTree* t = p.peek(n);
    return t && (p.peek_ident(n) || is_path_segment_keyword(*t));
}

Result<Ident> parse_path_segment_ident(Parser& p) {
    // Testing before bump() means a failure is reported with the offending token still unread, and
    // as_ident() is reached only on a word.
    if (!peek_path_segment(p)) return p.expected("identifier");
    return p.bump().as_ident();
}

// `<` opening generic arguments directly, as types write them; `<=` is a comparison.
bool peek_type_args_open(const Parser& p) {
    const TokenTree* t = p.peek();
    return t && t->is_punct('<') && !p.peek_op("<=");
}

// A missing `->` is not an error: the result then has neither arrow nor type, and nothing is
// consumed.
Result<ReturnType> parse_return_type_no_bounds(Parser& p) {
    ReturnType ret;
    ret.arrow = p.parse_optional_op("->");
    if (ret.arrow) {
        PL_TRY(Type ty, parse_type_no_bounds(p));
        ret.ty = Type(std::move(ty));
    }
    return ret;
}

// `Fn(A, B) -> C`: the return type does not take a following `+` (`impl Fn() -> T + Send`).
Result<ParenthesizedArgs> parse_parenthesized_args(Parser& p) {
    ParenthesizedArgs args;
    PL_TRY(Parser inner, p.parse_group(tok::Delimiter::Parenthesis, args.paren));
    // `..` is two trees, so size 2 means the parentheses hold nothing else. Anything longer, such
    // as `(.., A)`, goes on to the type list below.
    if (inner.peek_op("..") && inner.stream().size() == 2) {  // return-type notation
        args.dots = inner.parse_op("..").value();
        return args;
    }
    while (!inner.eof()) {
        PL_TRY(Type ty, parse_type(inner));
        args.inputs.pairs.push_back({std::move(ty), inner.parse_optional_punct(',')});
        // A type without a comma must be the last one: `(A, B,)` ends at eof() after its trailing
        // comma, while `(A B)` leaves the loop here and fails expect_end().
        if (!args.inputs.pairs.back().sep) break;
    }
    PL_CHECK(inner.expect_end());
    PL_TRY(args.output, parse_return_type_no_bounds(p));
    return args;
}

// Wraps the argument parser in the SegmentArgsParser signature and stores its result straight into
// the segment, which parse_path_segments has already pushed.
Status parse_angle_segment_args(Parser& p, PathSegment& segment) {
    PL_TRY(segment.args, parse_angle_bracketed_args(p));
    return ok_status();
}

Status parse_paren_segment_args(Parser& p, PathSegment& segment) {
    PL_TRY(segment.args, parse_parenthesized_args(p));
    return ok_status();
}

using SegmentArgsParser = Status (*)(Parser&, PathSegment&);

// The parser of the generic arguments after a segment, as the path's style admits them, or
// null. Called through the pointer so that nested arguments do not share one large frame.
SegmentArgsParser select_segment_args(const Parser& p, PathStyle style) {
    if (style == PathStyle::Simple) return nullptr;
    // The `::` fills offsets 0 and 1, so the `<` of `Vec::<u8>` is at offset 2.
    // parse_angle_bracketed_args consumes that `::` itself.
    bool turbofish = p.peek_op("::") && p.peek_punct('<', 2);
    // A bare `<` opens arguments in Type style alone; in an expression, `a < b` must remain a
    // comparison.
    if (turbofish || (style == PathStyle::Type && peek_type_args_open(p))) return parse_angle_segment_args;
    // Parentheses are arguments in Type style alone, as in `Fn(A)`. In an expression path they are
    // left unread, so `f(x)` can become a call.
    if (style == PathStyle::Type && p.peek_group(tok::Delimiter::Parenthesis)) {
        return parse_paren_segment_args;
    }
    return nullptr;
}

// The segments of a path after its optional leading `::`.
Status parse_path_segments(Parser& p, PathStyle style, Path& path) {
    for (;;) {
        PL_TRY(Ident ident, parse_path_segment_ident(p));
        path.segments.pairs.push_back({PathSegment{ident, {}}, none});
        if (SegmentArgsParser parse_args = select_segment_args(p, style)) {
            PL_CHECK(parse_args(p, path.segments.pairs.back().value));
        }
        // A `::` not followed by a word is left for the caller, as in `a::{b, c}` or `a::*`, where
        // the path read here is just `a`.
        if (!(p.peek_op("::") && p.peek_any_ident(2))) return ok_status();
        path.segments.pairs.back().sep = p.parse_op("::").value();
    }
}

// ---- generic arguments

// A const argument starts with a literal, `-`, `true`/`false` or a block; a bare name is a type.
bool peek_const_arg(const Parser& p, size_t n = 0) {
    return p.peek_literal(n) || p.peek_punct('-', n) || p.peek_keyword("true", n) || p.peek_keyword("false", n) ||
           p.peek_group(tok::Delimiter::Brace, n);
}

// After the name (and its generics) of `Item = T`, `N = 3` or `Item: Bound`.
Result<GenericArgument> parse_assoc_item_rest(Parser& p, Ident ident, Opt<AngleBracketedArgs> generics) {
    if (p.peek_punct(':')) {
        // Braced initializers run left to right, so the `:` is consumed here before parse_bounds
        // starts on the next line.
        Constraint c{ident, std::move(generics), p.parse_punct(':').value(), {}};
        PL_TRY(c.bounds, parse_bounds(p));
        return GenericArgument{std::move(c)};
    }
    // peek_assoc_item has already seen a `:` or `=` after the name and its generics. With `:`
    // handled above, `=` is what remains, and value() depends on that.
    Punct eq = p.parse_punct('=').value();
    // The const test must come before the type: `N = 3` becomes an AssocConst and `Item = T` an
    // AssocType. A constant given by a bare name, `N = M`, is therefore stored as a type.
    if (peek_const_arg(p)) {
        PL_TRY(Expr value, parse_const_arg(p));
        return GenericArgument{AssocConst{ident, std::move(generics), eq, std::move(value)}};
    }
    PL_TRY(Type ty, parse_type(p));
    return GenericArgument{AssocType{ident, std::move(generics), eq, std::move(ty)}};
}

// The position just past the `>` that closes the `<` at `n`, found by counting angle brackets
// (groups are single trees; the `>` of `->` does not count), or 0 if it is not closed.
size_t skip_angle_brackets(const Parser& p, size_t n) {
    // For `Item<Vec<u8>> = T` with n = 1, the depth goes 1 at tree 1, 2 at tree 3, 1 at tree 5 and
    // 0 at tree 6, so the result is 7, the index of `=`.
    int depth = 0;
    for (size_t i = n; const TokenTree* t = p.peek(i); ++i) {
        if (t->is_punct('<')) {
            // Each `>` of a closing `>>` is its own tree and lowers the depth by one.
            ++depth;
        } else if (t->is_punct('>') && !(i > n && p.peek_op("->", i - 1))) {
            if (--depth == 0) return i + 1;
        } else if (t->is_punct(';') || t->is_punct('{')) {
            // The `;` of an array type such as `[u8; 4]` is inside its bracket group and is not
            // met here, so a `;` at this level means the list never closed.
            return 0;
        }
    }
    return 0;
}

// Whether `Item = ...`, `Item<'a> = ...`, `Item: ...` or `method(..): ...` starts here. The
// look-ahead scans tokens rather than parsing, so nested arguments are not parsed twice at every level.
bool peek_assoc_item(const Parser& p) {
    if (!p.peek_ident()) return false;
    // After `name(..)` a single `:` is required. `Fn(A) -> B` and `Fn(A)::Out` fail this test and
    // are parsed as types.
    if (p.peek_group(tok::Delimiter::Parenthesis, 1)) return p.peek_punct(':', 2) && !p.peek_op("::", 2);
    // `after` is the offset of the tree following the name and its generics: 1 for `Item = T`, 4
    // for `Item<u8> = T`. Zero is free to mean an unclosed list, since the name itself fills
    // offset 0.
    size_t after = 1;
    if (p.peek_punct('<', 1) && !p.peek_op("<=", 1)) after = skip_angle_brackets(p, 1);
    if (after == 0) return false;
    // Longer operators that begin with the same character are excluded, most importantly `::`:
    // `a::B` is a path type, not a name with a bound.
    return (p.peek_punct('=', after) && !p.peek_op("==", after)) ||
           (p.peek_punct(':', after) && !p.peek_op("::", after));
}

// `method(..): Send`: return-type notation, a bound on what a method returns.
Result<GenericArgument> parse_return_notation(Parser& p, Ident ident) {
    // The parenthesized group is stored as one tree without looking inside it. It must be taken
    // before the `:`, which peek_assoc_item found right behind it.
    TokenTree args = p.bump();
    Constraint c{ident, none, p.parse_punct(':').value(), {}, std::move(args)};
    PL_TRY(c.bounds, parse_bounds(p));
    return GenericArgument{std::move(c)};
}

// Call this only after peek_assoc_item has returned true: the unchecked bump() here and the
// value() calls in the helpers rely on what it saw.
Result<GenericArgument> parse_assoc_item(Parser& p) {
    Ident ident = p.bump().as_ident();
    if (p.peek_group(tok::Delimiter::Parenthesis)) return parse_return_notation(p, ident);
    Opt<AngleBracketedArgs> generics;
    if (p.peek_punct('<')) {
        PL_TRY(generics, parse_angle_bracketed_args(p));
    }
    return parse_assoc_item_rest(p, ident, std::move(generics));
}

Result<GenericArgument> parse_lifetime_arg(Parser& p) { return GenericArgument{p.parse_lifetime().value()}; }

Result<GenericArgument> parse_const_generic_arg(Parser& p) {
    PL_TRY(Expr value, parse_const_arg(p));
    return GenericArgument{std::move(value)};
}

Result<GenericArgument> parse_type_arg(Parser& p) {
    PL_TRY(Type ty, parse_type(p));
    return GenericArgument{std::move(ty)};
}

// An invisible group holds a `$t:ty`, or a `$l:literal` or `$e:expr` as a const argument,
// told apart as a bare argument is, by the first token.
Result<GenericArgument> parse_group_arg(Parser& p) {
    // The nested parser looks into the group without advancing `p`, so the chosen parser still
    // receives the group whole.
    if (peek_const_arg(p.nested(*p.peek()))) return parse_const_generic_arg(p);
    return parse_type_arg(p);
}

// ---- qualified paths

using QPath = std::pair<Opt<QSelf>, Path>;

// Has the same signature as parse_qualified_path so that parse_qpath can pick either through one
// pointer; the absent QSelf marks a plain path.
Result<QPath> parse_unqualified_path(Parser& p, PathStyle style) {
    PL_TRY(Path path, parse_path(p, style));
    return QPath{none, std::move(path)};
}

Result<QPath> parse_qualified_path(Parser& p, PathStyle style) {
    // A self type can itself be a qualified path, as in `<<T as A>::B as C>::D`, so the recursion
    // through parse_type is bounded here before any token is read.
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    Punct lt = p.parse_punct('<').value();
    PL_TRY(Type ty, parse_type(p));
    // For `<Vec<T> as Trait>::Item`, `ty` is `Vec<T>`, the trait path is `Trait`, and the returned
    // path holds just `Item` with its leading `::`. Without `as`, the trait path stays empty.
    QSelf qself{lt, Type(std::move(ty)), p.parse_optional_keyword("as"), none, {}};
    if (qself.as_kw) {
        // The trait is read in Type style whatever the caller's style, because `<T as
        // Into<U>>::into` writes its arguments without a turbofish even in an expression.
        PL_TRY(qself.trait_path, parse_path(p, PathStyle::Type));
    }
    PL_TRY(qself.gt, p.parse_punct('>'));
    Path path;
    // The `::` is required here, unlike in parse_path: a bare `<T>` names a type but is not a
    // path.
    PL_TRY(path.leading_colon, p.parse_op("::"));
    PL_CHECK(parse_path_segments(p, style, path));
    return QPath{std::move(qself), std::move(path)};
}

// ---- generic parameters and bounds

Result<Punctuated<Lifetime>> parse_lifetime_bounds(Parser& p) {
    // An empty list and a trailing `+` are both accepted, so `'a:` and `'a: 'b +` parse.
    Punctuated<Lifetime> bounds;
    while (p.peek_lifetime()) {
        PL_TRY(Lifetime lt, p.parse_lifetime());
        bounds.pairs.push_back({lt, p.parse_optional_punct('+')});
        if (!bounds.pairs.back().sep) break;
    }
    return bounds;
}

Result<LifetimeParam> parse_lifetime_param(Parser& p, List<Attribute> attrs) {
    LifetimeParam param;
    param.attrs = std::move(attrs);
    PL_TRY(param.lifetime, p.parse_lifetime());
    param.colon = p.parse_optional_punct(':');
    if (param.colon) {
        PL_TRY(param.bounds, parse_lifetime_bounds(p));
    }
    return param;
}

// Reads `T: Bounds = Default`. The colon is recorded apart from the bounds, so `T:` with nothing
// after it stays distinct from `T`. Bounds end at the first token that no `+` leads to, which
// leaves `=` for the default.
Result<TypeParam> parse_type_param(Parser& p, List<Attribute> attrs) {
    TypeParam param;
    param.attrs = std::move(attrs);
    PL_TRY(param.ident, p.parse_ident());
    param.colon = p.parse_optional_punct(':');
    if (param.colon) {
        PL_TRY(param.bounds, parse_bounds(p));
    }
    param.eq = p.parse_optional_punct('=');
    if (param.eq) {
        PL_TRY(Type ty, parse_type(p));
        param.default_ = Type(std::move(ty));
    }
    return param;
}

Result<ConstParam> parse_const_param(Parser& p, List<Attribute> attrs) {
    PL_TRY(Ident const_kw, p.parse_keyword("const"));
    PL_TRY(Ident ident, p.parse_ident());
    PL_TRY(Punct colon, p.parse_punct(':'));
    PL_TRY(Type ty, parse_type(p));
    // The parameter is built once its required parts have been read; `eq` and `default_` start
    // empty and are filled below if a default follows.
    ConstParam param{std::move(attrs), const_kw, ident, colon, Type(std::move(ty)), {}, {}};
    param.eq = p.parse_optional_punct('=');
    if (param.eq) {
        PL_TRY(param.default_, parse_const_arg(p));
    }
    return param;
}

// Must accept the start of every form parse_bound can read. parse_bounds ends its list when this
// is false, so a form left out would raise no error here and its tokens would be left to the
// caller.
bool peek_bound_start(const Parser& p) {
    return p.peek_lifetime() || p.peek_punct('?') || p.peek_keyword("for") || p.peek_invisible() ||
           p.peek_group(tok::Delimiter::Parenthesis) || p.peek_op("::") || peek_path_segment(p) ||
           (p.peek_keyword("use") && p.peek_punct('<', 1));
}

// `use<'a, T>`
Result<PreciseCapture> parse_precise_capture(Parser& p) {
    PreciseCapture capture;
    PL_TRY(capture.use_kw, p.parse_keyword("use"));
    PL_TRY(capture.lt, p.parse_punct('<'));
    // An unclosed list cannot loop forever: at the end of input the name parser below fails and
    // its error is returned.
    while (!p.peek_punct('>')) {
        // The empty lifetime is a placeholder: one of the two branches replaces it or returns an
        // error.
        CapturedParam param = Lifetime{};
        if (p.peek_lifetime()) {
            PL_TRY(param, p.parse_lifetime());
        } else {
            // The segment parser is used because it also accepts `Self`, which may be captured.
            PL_TRY(param, parse_path_segment_ident(p));
        }
        capture.params.pairs.push_back({std::move(param), p.parse_optional_punct(',')});
        if (!capture.params.pairs.back().sep) break;
    }
    PL_TRY(capture.gt, p.parse_punct('>'));
    return capture;
}

// `?Sized`, `for<'a> Fn(&'a u8)`, `Trait<T>`, without parentheses.
Result<TraitBound> parse_trait_bound(Parser& p) {
    TraitBound bound;
    bound.question = p.parse_optional_punct('?');
    PL_TRY(bound.lifetimes, parse_bound_lifetimes(p));
    // Tested ahead of parse_path so that the error asks for a trait bound instead of an
    // identifier.
    if (!p.peek_op("::") && !peek_path_segment(p) && !p.peek_invisible()) return p.expected("trait bound");
    PL_TRY(bound.path, parse_path(p, PathStyle::Type));
    return bound;
}

// Accepts one layer of parentheses around a trait bound. The content goes to parse_trait_bound,
// not parse_bound, so `((Trait))` and `('a)` are errors.
Result<TraitBound> parse_parenthesized_trait_bound(Parser& p) {
    Delim paren;
    PL_TRY(Parser inner, p.parse_group(tok::Delimiter::Parenthesis, paren));
    PL_TRY(TraitBound bound, parse_trait_bound(inner));
    PL_CHECK(inner.expect_end());
    bound.paren = paren;
    return bound;
}

}  // namespace

// ---- attributes and visibility

Result<Attribute> parse_attribute(Parser& p) {
    Attribute attr;
    PL_TRY(attr.pound, p.parse_punct('#'));
    // One parser serves both forms. The `!` is optional here, and the peeks in the two list
    // parsers below decide which form their caller accepts.
    attr.bang = p.parse_optional_punct('!');
    PL_TRY(Parser inner, p.parse_group(tok::Delimiter::Bracket, attr.bracket));
    // `#[$m]` with a `$m:meta`: the path and the rest are inside its invisible group.
    if (inner.peek_invisible() && inner.stream().size() == 1) {
        Delim meta;
        // `inner` is replaced by a parser over the group's content, so the code below reads a
        // forwarded attribute exactly like one written directly. The size test above means no
        // tokens outside the group are lost.
        PL_TRY(inner, inner.parse_group(tok::Delimiter::None, meta));
        attr.meta = meta;
    }
    PL_TRY(attr.path, parse_attribute_path(inner));
    // What follows the path is kept as raw tokens: `derive(Clone)` leaves `(Clone)` and `doc =
    // "x"` leaves `= "x"`. The position must be saved after the path and before the loop.
    size_t rest_start = inner.position();
    while (!inner.eof()) inner.bump();
    attr.rest = inner.tokens_since(rest_start);
    return attr;
}

Result<List<Attribute>> parse_outer_attributes(Parser& p) {
    List<Attribute> attrs;
    while (peek_outer_attribute(p)) {
        PL_TRY(Attribute attr, parse_attribute(p));
        attrs.push_back(std::move(attr));
    }
    return attrs;
}

Result<List<Attribute>> parse_inner_attributes(Parser& p) {
    List<Attribute> attrs;
    while (peek_inner_attribute(p)) {
        PL_TRY(Attribute attr, parse_attribute(p));
        attrs.push_back(std::move(attr));
    }
    return attrs;
}

namespace {

// Cannot fail: without `pub` it consumes nothing and returns an empty Visibility. The restriction
// is stored as its whole group, not parsed.
Visibility parse_plain_visibility(Parser& p) {
    Visibility vis;
    vis.pub_kw = p.parse_optional_keyword("pub");
    if (vis.pub_kw && p.peek() && is_visibility_restriction(*p.peek())) vis.restriction = p.bump();
    return vis;
}

}  // namespace

bool peek_visibility_group(const Parser& p, size_t n) {
    const TokenTree* t = p.peek(n);
    if (!t || !t->is_group(tok::Delimiter::None)) return false;
    Parser inner = p.nested(*t);
    parse_plain_visibility(inner);
    // The group counts when a visibility uses up all of it. That includes an empty group, which is
    // what a `$v:vis` that matched nothing leaves behind.
    return inner.eof();
}

Result<Visibility> parse_visibility(Parser& p) {
    if (!peek_visibility_group(p)) return parse_plain_visibility(p);
    Delim group;
    // peek_visibility_group has just confirmed the group, so value() holds a parser. The group is
    // consumed even when empty, and its delimiter is kept in the result.
    Parser inner = p.parse_group(tok::Delimiter::None, group).value();
    Visibility vis = parse_plain_visibility(inner);
    vis.group = group;
    return vis;
}

// ---- paths

// A `$p:path` (or a `$t:ty` naming a trait) arrives whole in an invisible group.
Result<Path> parse_path(Parser& p, PathStyle style) {
    if (p.peek_invisible()) {
        // A forwarded path can be wrapped again by each macro it passes through, so this recursion
        // counts towards the nesting limit.
        DepthGuard guard(p);
        PL_CHECK(guard.status());
        Delim group;
        PL_TRY(Parser inner, p.parse_group(tok::Delimiter::None, group));
        // Type style replaces the caller's style, because a forwarded type such as `Vec<u8>` has
        // no turbofish even when used in an expression. The path ends with the group: a `::x`
        // after it is left unread.
        PL_TRY(Path path, parse_path(inner, PathStyle::Type));
        PL_CHECK(inner.expect_end());
        path.group = group;
        return path;
    }
    Path path;
    path.leading_colon = p.parse_optional_op("::");
    PL_CHECK(parse_path_segments(p, style, path));
    return path;
}

Result<std::pair<Opt<QSelf>, Path>> parse_qpath(Parser& p, PathStyle style) {
    // A path's own arguments come after a segment, so a `<` in first place can only open a
    // qualified self type.
    auto parse = p.peek_punct('<') ? parse_qualified_path : parse_unqualified_path;
    return parse(p, style);
}

Result<AngleBracketedArgs> parse_angle_bracketed_args(Parser& p) {
    // Nested arguments such as `A<B<C>>` come back here at each level, which makes this the place
    // to bound their depth.
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    AngleBracketedArgs args;
    args.colon2 = p.parse_optional_op("::");
    PL_TRY(args.lt, p.parse_punct('<'));
    // The eof() test lets an unclosed list fall through to the missing `>` error below. `<>` is
    // accepted as an empty list.
    while (!p.eof() && !p.peek_punct('>')) {
        PL_TRY(GenericArgument arg, parse_generic_argument(p));
        args.args.pairs.push_back({std::move(arg), p.parse_optional_punct(',')});
        if (!args.args.pairs.back().sep) break;
    }
    PL_TRY(args.gt, p.parse_punct('>'));
    return args;
}

// Each kind parses in its own function, called through the pointer: nesting (`A<B<C>>`) then
// costs only the frame of the kind met at each level.
Result<GenericArgument> parse_generic_argument(Parser& p) {
    using ArgParser = Result<GenericArgument> (*)(Parser&);
    // The order matters. An associated item begins with a name just as a type does, so it must be
    // tested before the type, which is the fallback; otherwise `Item = T` would be read as the
    // type `Item` and fail at `=`.
    ArgParser parse = p.peek_lifetime()    ? parse_lifetime_arg
                      : p.peek_invisible() ? parse_group_arg
                      : peek_const_arg(p)  ? parse_const_generic_arg
                      : peek_assoc_item(p) ? parse_assoc_item
                                           : parse_type_arg;
    return parse(p);
}

// ---- generics

Result<Generics> parse_generics(Parser& p) {
    Generics generics;
    if (!p.peek_punct('<')) return generics;
    generics.lt = p.parse_punct('<').value();
    bool after_type_or_const = false;
    while (!p.eof() && !p.peek_punct('>')) {
        // The parser is copied because the order check comes after the parameter has been
        // consumed; the copy lets the error point to where that parameter began.
        const Parser param_start = p;
        PL_TRY(GenericParam param, parse_generic_param(p));
        // The printer puts lifetimes first, so one written later would not print back as read;
        // the compiler rejects that order anyway.
        if (!param.kind.is<LifetimeParam>()) after_type_or_const = true;
        else if (after_type_or_const)
            return param_start.error("lifetime parameters must be declared prior to type and const parameters");
        generics.params.pairs.push_back({std::move(param), p.parse_optional_punct(',')});
        if (!generics.params.pairs.back().sep) break;
    }
    PL_TRY(generics.gt, p.parse_punct('>'));
    return generics;
}

Result<GenericParam> parse_generic_param(Parser& p) {
    PL_TRY(List<Attribute> attrs, parse_outer_attributes(p));
    if (p.peek_lifetime()) {
        PL_TRY(LifetimeParam param, parse_lifetime_param(p, std::move(attrs)));
        return GenericParam{std::move(param)};
    }
    if (p.peek_keyword("const")) {
        PL_TRY(ConstParam param, parse_const_param(p, std::move(attrs)));
        return GenericParam{std::move(param)};
    }
    if (p.peek_ident()) {
        PL_TRY(TypeParam param, parse_type_param(p, std::move(attrs)));
        return GenericParam{std::move(param)};
    }
    // The three tests have already failed above. They are repeated for the sake of the error, and
    // their results are not used.
    Lookahead look(p);
    look.lifetime();
    look.keyword("const");
    look.ident();
    return look.error();
}

Result<Opt<WhereClause>> parse_where_clause(Parser& p) {
    Opt<Ident> where_kw = p.parse_optional_keyword("where");
    // A missing clause is a success with an empty value, distinct from a `where` with no
    // predicates, which yields a clause with an empty list.
    if (!where_kw) return Opt<WhereClause>{};
    WhereClause clause{*where_kw, {}};
    // A clause ends before a body, before the `;` of a declaration without one, or before the `=`
    // of a type alias. These are tested again after each comma, so `where T: Clone, {` is valid.
    while (!p.eof() && !peek_block(p) && !p.peek_punct(';') && !p.peek_punct('=')) {
        PL_TRY(WherePredicate pred, parse_where_predicate(p));
        clause.predicates.pairs.push_back({std::move(pred), p.parse_optional_punct(',')});
        if (!clause.predicates.pairs.back().sep) break;
    }
    return Opt<WhereClause>{std::move(clause)};
}

Result<WherePredicate> parse_where_predicate(Parser& p) {
    if (p.peek_lifetime()) {
        PredicateLifetime pred;
        PL_TRY(pred.lifetime, p.parse_lifetime());
        PL_TRY(pred.colon, p.parse_punct(':'));
        PL_TRY(pred.bounds, parse_lifetime_bounds(p));
        return WherePredicate{std::move(pred)};
    }
    // The binder is read before the type so that in `for<'a> F: Fn(&'a u8)` it belongs to the
    // whole predicate and covers the bounds too.
    PL_TRY(Opt<BoundLifetimes> lifetimes, parse_bound_lifetimes(p));
    PL_TRY(Type bounded, parse_type(p));
    PL_TRY(Punct colon, p.parse_punct(':'));
    PredicateType pred{std::move(lifetimes), Type(std::move(bounded)), colon, {}};
    PL_TRY(pred.bounds, parse_bounds(p));
    return WherePredicate{std::move(pred)};
}

Result<Opt<BoundLifetimes>> parse_bound_lifetimes(Parser& p) {
    // `for` counts as a binder only with `<` right behind it; otherwise nothing is consumed and
    // the result is empty, so callers can try this unconditionally.
    if (!(p.peek_keyword("for") && p.peek_punct('<', 1))) return Opt<BoundLifetimes>{};
    BoundLifetimes binder;
    binder.for_kw = p.parse_keyword("for").value();
    binder.lt = p.parse_punct('<').value();
    while (!p.eof() && !p.peek_punct('>')) {
        PL_TRY(List<Attribute> attrs, parse_outer_attributes(p));
        // Each entry is read as a full lifetime parameter, so `for<'a: 'b>` parses, while a type
        // parameter in the binder is an error.
        PL_TRY(LifetimeParam param, parse_lifetime_param(p, std::move(attrs)));
        binder.lifetimes.pairs.push_back({std::move(param), p.parse_optional_punct(',')});
        if (!binder.lifetimes.pairs.back().sep) break;
    }
    PL_TRY(binder.gt, p.parse_punct('>'));
    return Opt<BoundLifetimes>{std::move(binder)};
}

Result<TypeParamBound> parse_bound(Parser& p) {
    // Bounds nest through their own arguments, as in `A<B: C<D: E>>`, so each bound counts towards
    // the nesting limit.
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    if (p.peek_lifetime()) {
        PL_TRY(Lifetime lt, p.parse_lifetime());
        return TypeParamBound{lt};
    }
    if (p.peek_keyword("use") && p.peek_punct('<', 1)) {
        PL_TRY(PreciseCapture capture, parse_precise_capture(p));
        return TypeParamBound{std::move(capture)};
    }
    if (p.peek_group(tok::Delimiter::Parenthesis)) {
        PL_TRY(TraitBound bound, parse_parenthesized_trait_bound(p));
        return TypeParamBound{std::move(bound)};
    }
    // Everything else lands here, including a leading `?` or `for<..>`, which parse_trait_bound
    // reads before the path.
    PL_TRY(TraitBound bound, parse_trait_bound(p));
    return TypeParamBound{std::move(bound)};
}

namespace {

// A template's bounds hole splices its bounds in; more may follow it after a `+` of its own.
bool take_bounds_hole(Parser& p, Bounds& bounds) {
    Bounds* hole = p.take_hole<Bounds>();
    if (!hole) return false;
    // Pairs move over with their separators, so the `+` after the last spliced bound, if there is
    // one, is what parse_bounds tests next.
    for (auto& pair : hole->pairs) bounds.pairs.push_back(std::move(pair));
    return true;
}

}  // namespace

Result<Bounds> parse_bounds(Parser& p) {
    Bounds bounds;
    while (true) {
        if (take_bounds_hole(p, bounds)) {
            // After a hole, the loop goes on only if the list so far ends in a `+`; otherwise
            // another bound would follow with nothing between them.
            if (!bounds.trailing_sep()) break;
            continue;
        }
        // Reached with no bound at all, as in `T:`, or after a trailing `+`. Neither is an error,
        // and the token stays for the caller.
        if (!peek_bound_start(p)) break;
        PL_TRY(TypeParamBound bound, parse_bound(p));
        bounds.pairs.push_back({std::move(bound), p.parse_optional_punct('+')});
        if (!bounds.pairs.back().sep) break;
    }
    return bounds;
}

// Told by the group's first token, not by parsing it: a path's arguments may hold blocks with
// more such groups, and parsing each level twice would double the work per level.
bool peek_path_group_before(const Parser& p, tok::Delimiter next) {
    // The group must be directly followed by a group of kind `next`, as when a forwarded path
    // precedes the braces of a struct literal.
    if (!p.peek_invisible() || !p.peek_group(next, 1)) return false;
    return peek_path_start(p.nested(*p.peek()));
}

// Looks at the first token alone and does not accept `<`, so a qualified path such as `<T>::f` is
// not reported as a path start.
bool peek_path_start(const Parser& p) {
    return p.peek_ident() || p.peek_op("::") || p.peek_keyword("self") || p.peek_keyword("super") ||
           p.peek_keyword("crate") || p.peek_keyword("Self");
}

// Expects the parser to stand just past the macro's path, on the `!`. In `a != b` an `=` follows
// instead of a group, and an invisible group does not count as the macro's delimiters.
bool peek_macro_bang(const Parser& p) {
    const TokenTree* group = p.peek(1);
    return p.peek_punct('!') && group && group->is_group() && group->delimiter != tok::Delimiter::None;
}

}  // namespace pinlift::syntax
