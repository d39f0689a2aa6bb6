// Tests of InferredBound: names, the printed path, identifier comparison, the supertrait test.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "bound.hpp"
#include "syntax/parse.hpp"
#include "test_util.hpp"

namespace pinlift {
namespace {

using tok::Span;
using tok::TokenStream;

// The comparison operators take a tok::Ident on the left and the enumerator on the right. Each row
// asks about both bounds, so a name that matched the wrong one would fail as well.
TEST(InferredBound, NamesAndIdentifierComparison) {
    EXPECT_EQ(as_str(InferredBound::Send), "Send");
    EXPECT_EQ(as_str(InferredBound::Sync), "Sync");

    // The near misses pin an exact, case-sensitive match over the whole name: "Sendable" continues
    // past "Send", and "Sen" stops one letter short of it.
    const struct {
        std::string_view text;
        bool send, sync;
    } cases[] = {
        {"Send", true, false},  {"Sync", false, true},      {"send", false, false},
        {"SEND", false, false}, {"Sendable", false, false}, {"Sen", false, false},
    };
    for (const auto& c : cases) {
        const tok::Ident ident{std::string(c.text), false, Span::input(0)};
        EXPECT_EQ(ident == InferredBound::Send, c.send) << c.text;
        EXPECT_EQ(ident == InferredBound::Sync, c.sync) << c.text;
    }
}

// `trait T: <supertraits> {}`'s supertraits.
syntax::Bounds supertraits_of(std::string_view supertraits) {
    // "Send + Sync" gives `trait T: Send + Sync {}`. An empty string leaves the colon out too,
    // giving `trait T {}`, so that row tests a trait with no supertrait list at all.
    std::string text = "trait T";
    if (!supertraits.empty()) text += ": " + std::string(supertraits);
    text += " {}";
    Result<syntax::ItemTrait> item = syntax::parse_all(testing::lex_ok(text), syntax::parse_item_trait);
    // ADD_FAILURE lets the helper return a value, which a fatal assertion could not do here. The
    // empty bounds returned would satisfy a row that expects false twice, but the recorded failure
    // still fails the test.
    if (!item.ok()) {
        ADD_FAILURE() << text << ": " << item.error().text();
        return {};
    }
    // The item is local to this call, so its bounds are moved out before it is destroyed.
    return std::move(item.value().supertraits);
}

// Goes through the real parser, so has_bound sees the bounds as they stand in a parsed trait and
// not a list built by hand.
TEST(HasBound, RecognisesThePlainNameAndTheMarkerPaths) {
    // Arguments are ignored on a marker path but not on the bare name: `core::marker::Send<X>`
    // counts, while `Send<X>` and even `Send<>` do not.
    const struct {
        std::string_view supertraits;
        bool send, sync;
    } cases[] = {
        {"", false, false},
        {"Send", true, false},
        {"Sync", false, true},
        {"Send + Sync", true, true},
        {"Clone + Sync", false, true},
        {"'static + Send", true, false},
        {"std::marker::Send", true, false},
        {"core::marker::Send", true, false},
        {"::std::marker::Send", true, false},
        {"::core::marker::Send", true, false},
        {"core::marker::Send<X>", true, false},
        {"std::marker<X>::Send", true, false},
        {"core::marker::Sync", false, true},
        // the modifier, parentheses and a binder are not looked at
        {"?Send", true, false},
        {"(Send)", true, false},
        {"for<'a> Send", true, false},
        // a text match only: a user trait of that name counts, other shapes do not
        {"::Send", false, false},
        {"marker::Send", false, false},
        {"Send<>", false, false},
        {"Send<X>", false, false},
        {"alloc::marker::Send", false, false},
        {"std::mark::Send", false, false},
        {"a::std::marker::Send", false, false},
        {"std::marker::Send::X", false, false},
        {"Other<Send>", false, false},
        {"send + sync", false, false},
    };
    for (const auto& c : cases) {
        // Names the row in a failure of either check below, and in one recorded inside
        // supertraits_of.
        SCOPED_TRACE(c.supertraits);
        syntax::Bounds bounds = supertraits_of(c.supertraits);
        EXPECT_EQ(has_bound(bounds, InferredBound::Send), c.send);
        EXPECT_EQ(has_bound(bounds, InferredBound::Sync), c.sync);
    }
}

// The bounds `fn f(INPUTS)` gets, as text: "Sync Send", "Send", "".
std::string inferred(std::string_view inputs, bool is_local) {
    // `&self` becomes `fn f(&self)`, a signature with neither a body nor a return type, so the
    // parameters are the one thing that varies between rows.
    const std::string text = "fn f(" + std::string(inputs) + ")";
    Result<syntax::Signature> sig = syntax::parse_all(testing::lex_ok(text), syntax::parse_signature);
    if (!sig.ok()) {
        ADD_FAILURE() << text << ": " << sig.error().text();
        // No row expects "?", so an unreadable signature fails both the non-local and the local
        // check. An empty string would have passed the local one.
        return "?";
    }
    std::string out;
    // The bounds are joined in the order inferred_bounds yields them, so a row such as "Sync Send"
    // pins the order as well as the set.
    for (InferredBound bound : inferred_bounds(*sig, is_local)) {
        if (!out.empty()) out += ' ';
        out += as_str(bound);
    }
    return out;
}

TEST(InferredBounds, ByWhatTheFutureHoldsOfSelf) {
    // Wrappers are looked through from the outside in: `&mut &Self` asks for Sync because of the
    // inner shared reference, and `Pin<Box<Self>>` for Send because it owns what it holds.
    const struct {
        std::string_view inputs;
        std::string_view bounds;
    } cases[] = {
        // no receiver
        {"", "Send"},
        {"x: &Self", "Send"},
        // the short forms
        {"self", "Send"},
        {"mut self", "Send"},
        {"&self", "Sync"},
        {"&'a self", "Sync"},
        {"&mut self", "Send"},
        {"&'a mut self", "Send"},
        // typed: a shared reference asks Sync, ownership and unique references Send
        {"self: Self", "Send"},
        {"self: &Self", "Sync"},
        {"self: &'a Self", "Sync"},
        {"self: &mut Self", "Send"},
        {"self: Box<Self>", "Send"},
        {"mut self: Box<Self>", "Send"},
        {"self: Pin<&mut Self>", "Send"},
        {"self: Pin<&Self>", "Sync"},
        {"self: core::pin::Pin<&'a Self>", "Sync"},
        {"self: Pin<Box<Self>>", "Send"},
        {"self: &Box<Self>", "Sync"},
        {"self: &mut &Self", "Sync"},
        {"self: &(Self)", "Sync"},
        // Arc: Send only when what it shares is Send and Sync
        {"self: Arc<Self>", "Sync Send"},
        {"self: std::sync::Arc<Self>", "Sync Send"},
        {"self: &Arc<Self>", "Sync Send"},
        {"self: Pin<Arc<Self>>", "Sync Send"},
        {"self: Arc<Box<Self>>", "Sync Send"},
        // not built of Self through those wrappers: Send, or Sync behind a shared reference
        {"self: Arc<Self, A>", "Send"},
        {"self: Arc<Self<u8>>", "Send"},
        {"self: Arc<::Self>", "Send"},
        {"self: Arc<<Self>::Self>", "Send"},
        {"self: Arc<S>", "Send"},
        {"self: Arc<'a>", "Send"},
        {"self: Rc<Self>", "Send"},
        {"self: &Rc<Self>", "Sync"},
        {"self: Box<Self, A>", "Send"},
        {"self: Pin<P>", "Send"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputs);
        EXPECT_EQ(inferred(c.inputs, false), c.bounds);
        // With is_local set, the same receivers must yield no bounds, including the Arc forms that
        // otherwise ask for two.
        EXPECT_EQ(inferred(c.inputs, true), "");
    }
}

}  // namespace
}  // namespace pinlift
