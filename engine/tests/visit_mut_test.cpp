// Tests of VisitMut: reach of the default walk, path classification, stopping, replacing, order.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "syntax/parse.hpp"
#include "syntax/parser.hpp"
#include "syntax/visit_mut.hpp"
#include "test_util.hpp"

namespace pinlift::syntax {
namespace {

using tok::TokenStream;
using tok::TokenTree;

// A parsed node together with the tokens it came from (spans identify tokens).
template <class T>
struct Parsed {
    // Kept beside the node so that tests can look up a visited node's span in the source, or walk
    // the source in written order.
    TokenStream tokens;
    // Empty when the parse failed or left tokens over. The test failure is already recorded by
    // then, so callers only need to check for a value before using it.
    Opt<T> node;
};

template <class T>
Parsed<T> parse_tokens(TokenStream tokens, const std::function<Result<T>(Parser&)>& parse) {
    Parsed<T> out{std::move(tokens), pinlift::none};
    Parser p(out.tokens);
    Result<T> r = parse(p);
    if (!r.ok()) {
        ADD_FAILURE() << "parse failed: " << r.error().text() << " in: " << tok::to_string(out.tokens);
        return out;
    }
    Status end = p.expect_end();
    if (!end.ok()) {
        ADD_FAILURE() << "tokens left over: " << end.error().text() << " in: " << tok::to_string(out.tokens);
        return out;
    }
    out.node = std::move(r).value();
    return out;
}

// Text front end of `parse_tokens`. On a lexer error `lex_ok` records a failure and passes on an
// empty stream.
template <class T>
Parsed<T> parse_text(std::string_view text, const std::function<Result<T>(Parser&)>& parse) {
    return parse_tokens<T>(testing::lex_ok(text), parse);
}

Parsed<ItemImpl> impl_of(std::string_view text) {
    return parse_text<ItemImpl>(text, [](Parser& p) { return parse_item_impl(p); });
}
Parsed<ItemTrait> trait_of(std::string_view text) {
    return parse_text<ItemTrait>(text, [](Parser& p) { return parse_item_trait(p); });
}
Parsed<Type> type_of(std::string_view text) {
    return parse_text<Type>(text, [](Parser& p) { return parse_type(p); });
}

// ---- reach: every node kind, every identifier and lifetime once, every type once

// Counts every hook by kind name and remembers what it saw, then walks on.
struct Census : VisitMut {
    // Keyed by the hook's name without `visit_`, so `visit_type_path` counts under "type_path".
    std::map<std::string, int> kinds;
    // Spans tell apart two identifiers with the same text, such as the many `x` in the samples.
    std::map<uint32_t, int> idents;     // by span
    std::map<uint32_t, int> lifetimes;  // by apostrophe span
    // Holds node addresses, while `type_visits` counts calls. The two agree only if no type node
    // is visited twice, which relies on the walk leaving the nodes where they are.
    std::set<const Type*> types;
    int type_visits = 0;

// Stamped out for each entry of PINLIFT_VISIT_NODES, so a kind added to that list is counted here
// without further work. The hook must call `descend` itself, because overriding it replaces the
// default walk and nothing below the node would be seen otherwise.
#define PINLIFT_COUNT_HOOK(name, Node)       \
    void visit_##name(Node& node) override { \
        ++kinds[#name];                      \
        note(node);                          \
        descend(*this, node);                \
    }
    PINLIFT_VISIT_NODES(PINLIFT_COUNT_HOOK)
#undef PINLIFT_COUNT_HOOK

    void note(Ident& i) { ++idents[i.span.bits()]; }
    // Uses the apostrophe's span because `collect_names` finds lifetimes in the source by their
    // `'` token. The name after it is an identifier token of its own and is counted separately in
    // `idents`.
    void note(Lifetime& l) { ++lifetimes[l.apostrophe.span.bits()]; }
    void note(Type& t) {
        ++type_visits;
        types.insert(&t);
    }
    // Catches the kinds that need no extra record. For Ident, Lifetime and Type the plain
    // overloads win over this template.
    template <class Other>
    void note(Other&) {}
};

// Keywords that may still be identifiers of a path (`Self::f`, `self.x`, `crate::m`) or are
// contextual; the walk reaches them at most once.
bool keyword_like(const TokenTree& t) {
    static const std::set<std::string> contextual = {"raw", "auto", "default", "union", "safe"};
    return !t.raw && (is_keyword(t.text) || contextual.count(tok::str(t.text)) > 0);
}

// Identifier and lifetime tokens the walk must reach, with their spans: everything outside macro
// contents and outside attribute arguments (an attribute's path is reached, its arguments not).
struct SourceNames {
    List<TokenTree> idents;
    List<tok::Punct> apostrophes;
};

// Recurses through groups and decides what a group is from the two token trees before it. The
// result follows source order and includes keywords; `expect_names_reached_once` applies the
// looser rule to those.
void collect_names(const TokenStream& ts, SourceNames& out) {
    for (size_t i = 0; i < ts.size(); ++i) {
        const TokenTree& t = ts[i];
        const TokenTree* prev = i > 0 ? &ts[i - 1] : nullptr;
        const TokenTree* prev2 = i > 1 ? &ts[i - 2] : nullptr;
        if (t.is_group()) {
            // The first test matches `mac!(x)`, where `!` stands right before the group. The
            // second matches `macro_rules! mm { ... }`, where a name comes between them.
            bool macro_body =
                (prev && prev->is_punct('!')) || (prev && prev->is_ident() && prev2 && prev2->is_punct('!'));
            // Accepts both `#[attr]` and the inner form `#![inner]`, where `!` stands between `#`
            // and the brackets.
            bool attribute = t.is_group(tok::Delimiter::Bracket) && prev &&
                             (prev->is_punct('#') || (prev->is_punct('!') && prev2 && prev2->is_punct('#')));
            // Must be tested before `macro_body`: in `#![inner]` the group also follows a `!`, so
            // the other order would skip the attribute's path.
            if (attribute) {
                // The path: leading identifiers joined by `::`.
                for (const TokenTree& a : t.stream) {
                    // For `#[doc = "t"]` this collects `doc` and stops at `=`. The colons of
                    // `a::b` are passed over, so both of its names are collected.
                    if (a.is_ident()) out.idents.push_back(a);
                    else if (!a.is_punct(':')) break;
                }
            } else if (!macro_body) {
                // Ordinary parentheses, braces and brackets hold names the walk must reach, so
                // their contents join the same lists.
                collect_names(t.stream, out);
            }
        } else if (t.is_ident()) {
            out.idents.push_back(t);
        } else if (t.is_punct('\'')) {
            out.apostrophes.push_back(t.as_punct());
        }
    }
}

// Checks the census against the source tokens: each plain identifier and each lifetime exactly
// once, keyword-like identifiers at most once, each type node once.
void expect_names_reached_once(const TokenStream& tokens, const Census& c) {
    // The source decides what is expected: names are gathered from the tokens alone and then
    // looked up by span, so a child forgotten by the walk shows up as a count of 0.
    SourceNames names;
    collect_names(tokens, names);
    for (const TokenTree& t : names.idents) {
        auto it = c.idents.find(t.span.bits());
        int seen = it == c.idents.end() ? 0 : it->second;
        // A keyword such as `fn` is plain syntax and is seen 0 times, while `Self` in a path is
        // seen once. Both are right, so only a second visit is an error here.
        if (keyword_like(t)) {
            EXPECT_LE(seen, 1) << "keyword `" << t.text << "` visited twice";
        } else {
            EXPECT_EQ(seen, 1) << "identifier `" << t.text << "` visited " << seen << " times";
        }
    }
    for (const tok::Punct& a : names.apostrophes) {
        auto it = c.lifetimes.find(a.span.bits());
        EXPECT_EQ(it == c.lifetimes.end() ? 0 : it->second, 1) << "a lifetime not visited exactly once";
    }
    // One node visited twice raises the call count but not the number of distinct addresses, so
    // the two sizes differ.
    EXPECT_EQ(static_cast<size_t>(c.type_visits), c.types.size()) << "a type was visited twice";
}

constexpr std::string_view kBigTrait = R"(
#[doc = "t"]
pub unsafe trait Tr<'a: 'z, 'z, T: Clone + ?Sized + 'a, const N: usize = 3>: Sup<T, Out = u8> + 'a
where
    T: for<'b> Fn(&'b u8) -> u8,
    'a: 'z,
{
    #![inner]
    fn constrained<'c>(x: impl Bound<Item: Clone>, v: Vec<&'c u8>) where Self: 'c;
    fn plain(&'a mut self, x: impl Tr2 + use<'a, T>) -> !;
    fn boxed(self: Self, (p, q): (u8, u16), _: u8) -> *const [u8; 4];
    fn mutable(mut self, #[attr] m: &mut Vec<u8>);
    unsafe extern "C" fn cv(x: u8, rest: ...);
    async fn body(&self) -> u8 { #![body_attr] }
    fn pats(St { fa: 1, fb, .. }: St, TupSt(.., z): T, [h, rest @ ..]: [u8; 2], (k, &mut l): (u8, &mut u8),
            (pp): u8, pm!(): u8, <St as Tr>::C: u8, ref mut r @ _: u8, "lit": &str, 1..=3: u8, -1: i8,
            (Self::A | p::Q): E, box bx: u8, #[pat_attr] _: u8);
}
)";

constexpr std::string_view kBigImpl = R"(
unsafe impl<'a, T> Tr<'a, T, 3> for St<T> where T: Copy {
    fn f(&self, x: (&'a mut *const [u8], [T; 5], (u8), _), y: Box<dyn for<'x> Tr<'x> + Send>) {}
    fn g(h: unsafe extern "C" fn(a: u8, ...) -> u8, b: Box<dyn Fn(u8) -> u8>, c: Foo<{ 1 }, M = 3>) {}
    fn k(t: <T as Tr>::X, m: tm!()) {}
}
)";

TEST(VisitMutReach, EveryKindEveryNameOnce) {
    Census all;
    auto check = [&all](const TokenStream& tokens, auto& node, auto visit) {
        Census one;
        visit(one, node);
        expect_names_reached_once(tokens, one);
        visit(all, node);
    };

    auto tr = trait_of(kBigTrait);
    ASSERT_TRUE(tr.node);
    check(tr.tokens, *tr.node, [](VisitMut& v, ItemTrait& n) { v.visit_item_trait(n); });
    auto im = impl_of(kBigImpl);
    ASSERT_TRUE(im.node);
    check(im.tokens, *im.node, [](VisitMut& v, ItemImpl& n) { v.visit_item_impl(n); });

    // The invisible groups that only a macro expansion hands over.
    auto invisible = [](std::string_view text) {
        TokenStream inner = testing::lex_ok(text);
        return TokenStream{TokenTree::group(tok::Delimiter::None, std::move(inner), {}, {})};
    };
    auto gty = parse_tokens<Type>(invisible("u8"), [](Parser& p) { return parse_type(p); });
    auto gpat = parse_tokens<Pat>(invisible("x"), [](Parser& p) { return parse_pat(p); });
    auto gexpr = parse_tokens<Expr>(invisible("x"), [](Parser& p) { return parse_const_arg(p); });
    ASSERT_TRUE(gty.node && gpat.node && gexpr.node);
    all.visit_type(*gty.node);
    all.visit_pat(*gpat.node);
    all.visit_expr(*gexpr.node);

    // Entry points with nothing above them in an item.
    const std::set<std::string> entry_only = {"generics"};
#define PINLIFT_KIND_NAME(name, Node) #name,
    const std::vector<std::string> every_kind = {PINLIFT_VISIT_NODES(PINLIFT_KIND_NAME)};
#undef PINLIFT_KIND_NAME
    for (const std::string& kind : every_kind) {
        if (entry_only.count(kind)) continue;
        EXPECT_GT(all.kinds[kind], 0) << "never reached: visit_" << kind;
    }
}

// Each choice node hands its alternative to exactly one kind hook.
TEST(VisitMutReach, ChoiceNodesDispatchOnce) {
    auto tr = trait_of(kBigTrait);
    ASSERT_TRUE(tr.node);
    Census c;
    c.visit_item_trait(*tr.node);
    auto sum_prefix = [&c](const std::string& prefix, const std::set<std::string>& not_kinds) {
        int n = 0;
        for (const auto& [name, count] : c.kinds)
            if (name.rfind(prefix, 0) == 0 && !not_kinds.count(name)) n += count;
        return n;
    };
    EXPECT_EQ(c.kinds["type"], sum_prefix("type_", {"type_param", "type_param_bound"}));
    EXPECT_EQ(c.kinds["pat"], sum_prefix("pat_", {"pat_type"}));
}

// ---- which paths are expression paths, type paths, or plain paths

enum class PathKind { None, Plain, Expr, Type };

// Classifies every path-segment identifier by the most specific path hook that reached it: the
// expression- and type-path hooks mark before descending, visit_path only fills in the rest.
struct PathKinds : VisitMut {
    std::map<uint32_t, PathKind> kind;
    // Marks only the path's own segment names and overwrites an earlier class. Generic arguments
    // inside a segment get theirs from their own hooks: in `S::<Self>::new()`, `S` is Expr and
    // `Self` is Type.
    void mark(Path& path, PathKind k) {
        for (size_t i = 0; i < path.segments.size(); ++i) kind[path.segments[i].ident.span.bits()] = k;
    }
    // `emplace` leaves an existing entry alone, so a segment already marked Expr or Type stays so
    // when the walk comes to the inner path. With `operator[]` here, every path would end up
    // Plain.
    void visit_path(Path& path) override {
        for (size_t i = 0; i < path.segments.size(); ++i)
            kind.emplace(path.segments[i].ident.span.bits(), PathKind::Plain);
        descend(*this, path);
    }
    void visit_expr_path(ExprPath& node) override {
        mark(node.path, PathKind::Expr);
        descend(*this, node);
    }
    void visit_type_path(TypePath& node) override {
        mark(node.path, PathKind::Type);
        descend(*this, node);
    }
};

// The class of every occurrence of identifier `name` in the tokens, in source order.
std::vector<PathKind> kinds_of(const TokenStream& tokens, const PathKinds& v, const std::string& name) {
    // Walks the tokens rather than the map, because the map is ordered by span bits and has no
    // entry for names that no path hook reached.
    std::vector<PathKind> out;
    // A `std::function` is used so that the lambda can call itself for nested groups.
    std::function<void(const TokenStream&)> walk = [&](const TokenStream& ts) {
        for (const TokenTree& t : ts) {
            if (t.is_group()) walk(t.stream);
            else if (t.is_ident() && t.text == name) {
                auto it = v.kind.find(t.span.bits());
                // None means the name stands in no visited path, as with the contents of
                // `vec![...]` or the name that declares a generic parameter.
                out.push_back(it == v.kind.end() ? PathKind::None : it->second);
            }
        }
    };
    walk(tokens);
    return out;
}

TEST(VisitMutPaths, ClassificationTable) {
    using K = PathKind;
    struct Case {
        std::string body;  // the parameters of a method, or a whole impl block
        std::string name;  // every occurrence of this identifier is checked
        std::vector<K> expected;
    };
    const std::vector<Case> cases = {
        {"Self { a, .. }: Self", "Self", {K::Plain, K::Type}},
        {"Self(x): Self", "Self", {K::Plain, K::Type}},
        {"Self::A: E", "Self", {K::Expr}},
        {"x: <Self as Tr>::X", "Self", {K::Type}},
        {"x: <Self as Tr>::X", "Tr", {K::Plain}},
        {"x: S<Self>", "Self", {K::Type}},
        {"d: Box<dyn Bound<Self>>", "Bound", {K::Plain}},
        {"d: Box<dyn Bound<Self>>", "Self", {K::Type}},
        // Expressions and macro contents are tokens: an array length, a range bound, a macro.
        {"a: [u8; Self::N]", "Self", {K::None}},
        {"Self::MIN..=Self::MAX: u8", "Self", {K::None, K::None}},
        {"m: tm!(Self)", "tm", {K::Plain}},
        {"m: tm!(Self)", "Self", {K::None}},
        {"#[attr] e: u8", "attr", {K::Plain}},
        {"impl<T: Bound> Tr for Self where T: Other {}", "Bound", {K::Plain}},
        {"impl<T: Bound> Tr for Self where T: Other {}", "Tr", {K::Plain}},
        {"impl<T: Bound> Tr for Self where T: Other {}", "Self", {K::Type}},
        {"impl<T: Bound> Tr for Self where T: Other {}", "T", {K::None, K::Type}},
        {"impl Tr for W { fn f(x: impl Bound) {} }", "Bound", {K::Plain}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + "  [" + c.name + "]");
        std::string text = c.body.rfind("impl", 0) == 0 ? c.body : "impl Wt for W { fn wf(" + c.body + ") {} }";
        auto im = impl_of(text);
        if (!im.node) continue;
        PathKinds v;
        v.visit_item_impl(*im.node);
        EXPECT_EQ(kinds_of(im.tokens, v, c.name), c.expected);
    }
}

// ---- stopping the descent

// Records identifier texts in visit order.
struct Names : VisitMut {
    std::vector<std::string> seen;
    void visit_ident(Ident& i) override { seen.push_back(tok::str(i.text)); }
};

TEST(VisitMutStop, HookWithoutDescendStopsThere) {
    struct SkipBareFns : Names {
        void visit_type_bare_fn(TypeBareFn&) override {}
    };
    struct SkipTypeArgs : Names {
        void visit_angle_bracketed_args(AngleBracketedArgs&) override {}
    };
    auto t = type_of("(a::D<Hidden>, fn(b: Bt) -> C)");
    ASSERT_TRUE(t.node);
    SkipBareFns fns;
    fns.visit_type(*t.node);
    EXPECT_EQ(fns.seen, (std::vector<std::string>{"a", "D", "Hidden"}));
    SkipTypeArgs args;
    args.visit_type(*t.node);
    EXPECT_EQ(args.seen, (std::vector<std::string>{"a", "D", "b", "Bt", "C"}));
}

// ---- replacing nodes

Type parsed_type(std::string_view text) {
    auto t = type_of(text);
    return t.node ? std::move(*t.node) : Type{TypeNever{}};
}

TEST(VisitMutReplace, AssignedNodeIsWalkedAfterwards) {
    // Every path type named `A` becomes `Vec<B>`; the walk continues into the replacement.
    struct ReplaceA : Names {
        void visit_type(Type& ty) override {
            auto* p = ty.kind.get_if<TypePath>();
            // `p` points into `ty`, so it must not be used after this assignment. The replacement
            // must also not contain a plain `A`: with `Vec<A>` the descent would meet `A` again
            // and replace it without end.
            if (p && p->path.segments.size() == 1 && p->path.segments[0].ident.text == "A") ty = parsed_type("Vec<B>");
            descend(*this, ty);
        }
    };
    auto t = type_of("(A, &A, [A; 1])");
    ASSERT_TRUE(t.node);
    ReplaceA v;
    v.visit_type(*t.node);
    // `A` stands directly in the tuple, behind a reference and in an array, which gives three
    // pairs of `Vec` and `B`.
    EXPECT_EQ(v.seen, (std::vector<std::string>{"Vec", "B", "Vec", "B", "Vec", "B"}));
    // A plain second walk reads the finished tree, which shows that the replacements were stored
    // and not just visited.
    Names again;
    again.visit_type(*t.node);
    EXPECT_EQ(again.seen, v.seen) << "the replacement is in the tree";
}

TEST(VisitMutReplace, ChildReplacedBeforeDescentIsReached) {
    // A reference hook wraps its referent in parentheses, then descends: the walk reaches the
    // new parentheses and, inside them, the old type.
    struct Events : VisitMut {
        std::vector<std::string> log;
        void visit_type_reference(TypeReference& r) override {
            log.push_back("ref");
            if (r.elem.kind.is<TypeImplTrait>()) {
                Type inner = std::move(r.elem);
                r.elem = Type{TypeParen{Delim{}, std::move(inner)}};
            }
            descend(*this, r);
        }
        void visit_type_paren(TypeParen& p) override {
            log.push_back("paren");
            descend(*this, p);
        }
        void visit_type_impl_trait(TypeImplTrait& t) override {
            log.push_back("impl");
            descend(*this, t);
        }
    };
    auto t = type_of("&impl Tr");
    ASSERT_TRUE(t.node);
    Events v;
    v.visit_type(*t.node);
    EXPECT_EQ(v.log, (std::vector<std::string>{"ref", "paren", "impl"}));
    Events again;
    again.visit_type(*t.node);
    EXPECT_EQ(again.log, (std::vector<std::string>{"ref", "paren", "impl"})) << "no second pair";
}

TEST(VisitMutReplace, LifetimeSlotFilledInHook) {
    // A reference hook may fill the empty lifetime slot; the default walk then reaches it.
    struct Fill : VisitMut {
        std::vector<std::string> lifetimes;
        void visit_type_reference(TypeReference& r) override {
            if (!r.lifetime)
                r.lifetime = Lifetime{Punct{'\'', tok::Spacing::Joint, r.and_.span}, Ident{"new", false, r.and_.span}};
            descend(*this, r);
        }
        void visit_lifetime(Lifetime& l) override { lifetimes.push_back(tok::str(l.ident.text)); }
    };
    auto t = type_of("&&'a u8");
    ASSERT_TRUE(t.node);
    Fill v;
    v.visit_type(*t.node);
    EXPECT_EQ(v.lifetimes, (std::vector<std::string>{"new", "a"}));
}

// ---- source order

TEST(VisitMutOrder, OuterReferenceBeforeInner) {
    struct Refs : VisitMut {
        std::vector<uint32_t> ands;
        void visit_type_reference(TypeReference& r) override {
            // Recording before `descend` gives outer before inner; recording after it would turn
            // the list round.
            ands.push_back(r.and_.span.bits());
            descend(*this, r);
        }
    };
    auto t = type_of("&&u8");
    ASSERT_TRUE(t.node);
    Refs v;
    v.visit_type(*t.node);
    ASSERT_EQ(v.ands.size(), 2u);
    // `&&` arrives as two `&` tokens with their own spans, so each reference can be matched to the
    // one that opened it.
    EXPECT_EQ(v.ands[0], t.tokens[0].span.bits());
    EXPECT_EQ(v.ands[1], t.tokens[1].span.bits());
}

TEST(VisitMutOrder, NamesInWrittenOrder) {
    struct Case {
        std::string impl;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        // The signature's where-clause comes after its return type; the receiver's `self` is a
        // keyword token, not an identifier.
        {"impl X for Y { fn f<'a, T: B>(&'a self, x: &'a T, y: u8) -> R where T: W {} }",
         {"X", "Y", "f", "a", "T", "B", "a", "x", "a", "T", "y", "u8", "R", "T", "W"}},
        {"impl<P: Q> X<P> for Y where P: Z { fn a<'c>(x: &'c P) where P: 'c {} }",
         {"P", "Q", "X", "P", "Y", "P", "Z", "a", "c", "x", "c", "P", "P", "c"}},
        // A body is tokens (syntax/body.hpp walks it); its parameters' patterns are nodes.
        {"impl X for Y { fn g(S { a: b, c }: S<T>) { let k = s.m::<T>(k); } }",
         {"X", "Y", "g", "S", "a", "b", "c", "S", "T"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.impl);
        auto im = impl_of(c.impl);
        if (!im.node) continue;
        Names v;
        v.visit_item_impl(*im.node);
        EXPECT_EQ(v.seen, c.names);
    }
}

}  // namespace
}  // namespace pinlift::syntax
