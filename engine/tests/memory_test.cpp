// Arena, list and text tests: what the tree relies on when nothing is freed one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "syntax/ast.hpp"
#include "tokens/arena.hpp"
#include "tokens/list.hpp"
#include "tokens/opt.hpp"
#include "tokens/str.hpp"
#include "tokens/text.hpp"
#include "tokens/token.hpp"

namespace pinlift {
namespace {

std::vector<int> items(const List<int>& list) { return std::vector<int>(list.begin(), list.end()); }

TEST(Arena, AllocationsAreAlignedAndLargeRequestsGetTheirOwnChunk) {
    mem::Arena arena;
    for (size_t align : {1, 2, 4, 8, 16}) {
        arena.allocate(1, 1);
        void* p = arena.allocate(24, align);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align;
    }
    const size_t before = arena.reserved();
    auto* big = static_cast<char*>(arena.allocate(8 << 20, 8));
    big[0] = big[(8 << 20) - 1] = 1;  // the whole block is usable (ASan checks the bounds)
    EXPECT_GE(arena.reserved(), before + (8u << 20));
}

TEST(Arena, OwnsWhatItHandedOutAndResetKeepsOneChunk) {
    mem::Arena arena, other;
    const char* small = static_cast<char*>(arena.allocate(8, 8));
    const char* big = static_cast<char*>(arena.allocate(1 << 20, 8));
    const char* elsewhere = static_cast<char*>(other.allocate(8, 8));
    EXPECT_TRUE(arena.owns(small));
    EXPECT_TRUE(arena.owns(big + (1 << 20) - 1));
    EXPECT_FALSE(arena.owns(elsewhere));
    EXPECT_FALSE(arena.owns("static"));

    arena.reset();
    EXPECT_FALSE(arena.owns(small));
    const size_t kept = arena.reserved();
    EXPECT_GE(kept, size_t(1) << 20);
    for (int i = 0; i < 1000; ++i) arena.allocate(512, 8);  // fits the chunk kept
    EXPECT_EQ(arena.reserved(), kept);
}

TEST(Arena, ScopesNestAndRestoreTheArenaBefore) {
    mem::Arena outer, inner;
    mem::ArenaScope a(outer);
    EXPECT_EQ(&mem::current(), &outer);
    {
        mem::ArenaScope b(inner);
        EXPECT_EQ(&mem::current(), &inner);
    }
    EXPECT_EQ(&mem::current(), &outer);
}

TEST(List, EditsKeepOrder) {
    mem::Arena arena;
    mem::ArenaScope scope(arena);
    struct Case {
        const char* what;
        std::vector<int> (*edit)();
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"push past the first capacity",
         [] {
             List<int> l;
             for (int i = 0; i < 10; ++i) l.push_back(i);
             return items(l);
         },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"insert one in the middle",
         [] {
             List<int> l{1, 2, 4, 5};
             l.insert(l.begin() + 2, 3);
             return items(l);
         },
         {1, 2, 3, 4, 5}},
        {"insert a range at the front",
         [] {
             List<int> l{4, 5};
             const int more[] = {1, 2, 3};
             l.insert(l.begin(), more, more + 3);
             return items(l);
         },
         {1, 2, 3, 4, 5}},
        {"insert copies at the end",
         [] {
             List<int> l{1};
             l.insert(l.end(), 3, 7);
             return items(l);
         },
         {1, 7, 7, 7}},
        {"erase a range",
         [] {
             List<int> l{1, 2, 3, 4, 5};
             l.erase(l.begin() + 1, l.begin() + 3);
             return items(l);
         },
         {1, 4, 5}},
        {"push an element of the list itself while it grows",
         [] {
             List<int> l{1, 2, 3, 4};  // full: the push moves the storage
             l.push_back(l[0]);
             return items(l);
         },
         {1, 2, 3, 4, 1}},
        {"insert copies of an element of the list itself while it grows",
         [] {
             List<int> l{1, 2, 3, 4};
             l.insert(l.begin(), 3, l[1]);
             return items(l);
         },
         {2, 2, 2, 1, 2, 3, 4}},
        {"insert into a list that has no storage yet",
         [] {
             List<int> l;
             l.insert(l.begin(), 5);
             return items(l);
         },
         {5}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.edit(), c.expected) << c.what;
}

// Moves are byte copies, so that moving any node compiles to no code of its own.
static_assert(std::is_trivially_move_constructible_v<List<List<int>>>);
static_assert(std::is_trivially_move_constructible_v<syntax::ItemImpl>);
static_assert(std::is_trivially_move_assignable_v<syntax::Signature>);

TEST(List, CopiesAreDeepAndMovesTakeTheElements) {
    mem::Arena arena;
    mem::ArenaScope scope(arena);
    List<List<int>> nested{{1, 2}, {3}};
    List<List<int>> copy = nested;
    copy[0].push_back(9);
    copy[1][0] = 8;
    EXPECT_EQ(items(nested[0]), (std::vector<int>{1, 2}));
    EXPECT_EQ(items(nested[1]), (std::vector<int>{3}));

    List<List<int>> moved = std::move(nested);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(items(moved[0]), (std::vector<int>{1, 2}));
}

// An element of N bytes, each byte set from one number: a misplaced byte or a wrong element size
// in the shared storage shows as a mismatch.
template <size_t N>
struct Bytes {
    uint8_t b[N];
    bool operator==(const Bytes&) const = default;
};
template <size_t N>
Bytes<N> bytes_of(int i) {
    Bytes<N> e;
    for (size_t k = 0; k < N; ++k) e.b[k] = static_cast<uint8_t>(i * 7 + k);
    return e;
}
List<int> list_of(int i) { return List<int>{i, i + 1}; }

// The storage shared by every element type, checked against std::vector on one sequence of edits.
template <class T>
void expect_edits_as_a_vector_makes_them(T (*make)(int), const char* type) {
    mem::Arena arena;
    mem::ArenaScope scope(arena);
    List<T> list;
    std::vector<T> model;
    const auto expect_same = [&](const List<T>& l, const char* after) {
        ASSERT_EQ(l.size(), model.size()) << type << " after " << after;
        for (size_t i = 0; i < model.size(); ++i)
            ASSERT_TRUE(l[i] == model[i]) << type << " after " << after << " at " << i;
    };
    for (int i = 0; i < 100; ++i) {
        list.push_back(make(i));
        model.push_back(make(i));
    }
    expect_same(list, "pushes");
    list.insert(list.begin() + 3, make(1000));
    model.insert(model.begin() + 3, make(1000));
    expect_same(list, "an insert");
    const std::vector<T> more{make(2000), make(2001), make(2002)};
    list.insert(list.begin() + 10, more.begin(), more.end());
    model.insert(model.begin() + 10, more.begin(), more.end());
    expect_same(list, "a range insert");
    // Longer than the storage holds aside while it shifts the elements after it.
    std::vector<T> long_range;
    for (int i = 0; i < 30; ++i) long_range.push_back(make(2100 + i));
    list.insert(list.begin() + 20, long_range.begin(), long_range.end());
    model.insert(model.begin() + 20, long_range.begin(), long_range.end());
    expect_same(list, "a long range insert");
    list.erase(list.begin() + 5, list.begin() + 40);
    model.erase(model.begin() + 5, model.begin() + 40);
    expect_same(list, "an erase");
    const List<T> copy = list;
    list.clear();
    list.push_back(make(3000));
    expect_same(copy, "a copy");
    List<T> appended(copy.begin(), copy.end());
    appended.insert(appended.end(), copy.begin(), copy.end());
    const std::vector<T> once = model;
    model.insert(model.end(), once.begin(), once.end());
    expect_same(appended, "appends");
}

TEST(List, EditsAgreeWithAVectorForEveryElementSize) {
    expect_edits_as_a_vector_makes_them<Bytes<1>>(bytes_of<1>, "1 byte");  // 32 in the first block
    expect_edits_as_a_vector_makes_them<Bytes<12>>(bytes_of<12>, "12 bytes");
    expect_edits_as_a_vector_makes_them<Bytes<40>>(bytes_of<40>, "40 bytes");  // one in the first block
    expect_edits_as_a_vector_makes_them<List<int>>(list_of, "a list");         // copied element by element
}

TEST(List, GrowsInPlaceWhileItIsTheLastAllocation) {
    if (mem::kLargeBlockBytes < 4096) GTEST_SKIP() << "every list is a large block in this build";
    mem::Arena arena;
    mem::ArenaScope scope(arena);
    List<int> l;
    l.push_back(0);
    const int* first = l.data();
    for (int i = 1; i < 200; ++i) l.push_back(i);
    EXPECT_EQ(l.data(), first);

    // Another allocation after it: the next growth moves the elements, and keeps them.
    List<int> other{1};
    for (int i = 200; i < 1000; ++i) l.push_back(i);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(l[i], i);
    EXPECT_EQ(items(other), (std::vector<int>{1}));
}

// Past the large-block size a list lives in a block of its own, resized by the system: growing
// it from inside another arena, copying it and moving it keep every element, and the arena it
// was made in owns it until released.
TEST(List, LargeListsKeepTheirElementsAcrossGrowthCopiesAndArenas) {
    const int count = static_cast<int>(4 * mem::kLargeBlockBytes / sizeof(int)) + 3;
    mem::Arena arena;
    List<int> big;
    {
        mem::ArenaScope scope(arena);
        for (int i = 0; i < count / 2; ++i) big.push_back(i);
        EXPECT_TRUE(arena.owns(big.data()));
    }
    mem::Arena other;
    mem::ArenaScope scope(other);
    for (int i = count / 2; i < count; ++i) big.push_back(i);
    EXPECT_TRUE(arena.owns(big.data()));
    EXPECT_FALSE(other.owns(big.data()));
    const List<int> copy = big;
    List<int> moved = std::move(big);
    ASSERT_EQ(copy.size(), size_t(count));
    ASSERT_EQ(moved.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(copy[i], i);
        ASSERT_EQ(moved[i], i);
    }
    arena.reset();  // releases the moved list's block; the copy is other's
    EXPECT_EQ(copy.back(), count - 1);
}

// An optional part larger than a pointer is held out of line: absent, it costs the pointer;
// copies are deep, moves take the part along.
TEST(Opt, LargePartsAreHeldOutOfLine) {
    struct Part {
        uint64_t a, b, c;
    };
    static_assert(sizeof(Opt<Part>) == sizeof(void*));
    static_assert(sizeof(Opt<uint8_t>) == 2);
    mem::Arena arena;
    mem::ArenaScope scope(arena);
    Opt<Part> none;
    EXPECT_FALSE(none.has_value());
    Opt<Part> some = Part{1, 2, 3};
    Opt<Part> copy = some;
    copy->a = 9;
    EXPECT_EQ(some->a, 1u);
    EXPECT_TRUE(arena.owns(&*copy));
    const Part* held = &*some;
    Opt<Part> moved = std::move(some);
    EXPECT_EQ(&*moved, held);
    moved.emplace(Part{moved->c, 0, 0});  // from the value it holds
    EXPECT_EQ(moved->a, 3u);
    moved = pinlift::none;
    EXPECT_FALSE(moved);

    // A part that a byte copy cannot copy, copied from a value and from an optional: its list is
    // copied too.
    struct Listed {
        List<int> items;
        uint64_t tag;
    };
    const Listed part{{1, 2}, 7};
    Opt<Listed> listed = part;
    listed->items[1] = 5;
    Opt<Listed> deep = listed;
    deep->items.push_back(3);
    deep->items[0] = 9;
    EXPECT_EQ(items(part.items), (std::vector<int>{1, 2}));
    EXPECT_EQ(items(listed->items), (std::vector<int>{1, 5}));
    EXPECT_EQ(items(deep->items), (std::vector<int>{9, 5, 3}));
    EXPECT_EQ(deep->tag, 7u);
    const Opt<Listed> absent;
    EXPECT_FALSE(Opt<Listed>(absent));
}

TEST(Text, CopiesShareTheBytesAndCompareByContent) {
    mem::Arena arena;
    mem::ArenaScope scope(arena);
    std::string source = "identifier";
    const tok::Text text(source);
    source[0] = 'X';  // the text holds its own copy
    const tok::Text copy = text;
    EXPECT_EQ(copy.data(), text.data());
    EXPECT_EQ(text, "identifier");
    EXPECT_EQ(text, tok::Text("identifier"));
    EXPECT_FALSE(text == "identifie");
    EXPECT_EQ(tok::Text::of_char(';'), ";");
    EXPECT_EQ(tok::Text::of_char('\0').size(), 1u);
    EXPECT_TRUE(tok::Text().empty());
    EXPECT_EQ("#" + std::string(text.view()), "#identifier");
}

TEST(Str, ComparesAndOrdersByByteAndCutsWithinBounds) {
    static_assert(Str("keyword").size() == 7, "literals measure in constant expressions");
    struct Case {
        Str a, b;
        bool equal, less;  // a == b, a < b: by byte, a prefix first, as the standard strings
    };
    const Case cases[] = {
        {"mut", "mut", true, false},
        {"mut", "mu", false, false},  // a prefix
        {"mu", "mut", false, true},
        {"mut", "nut", false, true},                    // same length
        {Str("a\0b", 3), Str("a\0c", 3), false, true},  // past a NUL byte
        {Str("a\0b", 3), "a", false, false},
        {"\xff", "a", false, false},  // bytes compare unsigned
        {Str(), "", true, false},     // no data and empty data alike
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.size() << " " << c.b.size();
        EXPECT_EQ(c.a < c.b, c.less) << c.a.size() << " " << c.b.size();
        EXPECT_EQ(c.a < c.b, std::string_view(c.a) < std::string_view(c.b));
    }

    const Str name = "$ident";
    EXPECT_EQ(name.substr(1), "ident");
    EXPECT_EQ(name.substr(1, 2), "id");
    EXPECT_EQ(name.substr(4, 10), "nt");  // the count is cut at the end
    EXPECT_TRUE(name.substr(6).empty());
    EXPECT_THROW(name.substr(7), InternalError);
}

// Str and Text meet std::string and std::string_view as the engine's callers and tests use them:
// compared either way round, converted both ways, each comparison one unambiguous call.
TEST(Str, MeetsTheStandardStringsEitherWayRound) {
    mem::Arena arena;
    mem::ArenaScope scope(arena);
    const std::string owned = "Send";
    const std::string_view viewed = owned;
    const Str str = owned;
    const tok::Text text = viewed;
    EXPECT_EQ(str.data(), owned.data());
    EXPECT_TRUE(str == owned && owned == str && str == viewed && viewed == str);
    EXPECT_TRUE(text == owned && owned == text && text == viewed && viewed == text);
    EXPECT_TRUE(text == str && str == text && text == "Send");
    EXPECT_FALSE(text == std::string_view("Sync") || str == std::string("Sen"));
    const std::string_view back = text;
    const std::string copied = std::string(str);
    EXPECT_EQ(back, "Send");
    EXPECT_EQ(copied, "Send");
    EXPECT_EQ(tok::Text::concat({"`", viewed, "` and `", str, "`"}), "`Send` and `Send`");
}

// The small fields live in the text's padding: assigning a text must leave them as they were.
TEST(TokenTree, AssigningTheTextKeepsTheFieldsBesideIt) {
    mem::Arena arena;
    mem::ArenaScope scope(arena);
    tok::TokenTree t = tok::Ident{"a", true, tok::Span::input(7)};
    t.text = tok::Text("longer_name");
    EXPECT_EQ(t.kind, tok::TokenTree::Kind::Ident);
    EXPECT_TRUE(t.raw);
    EXPECT_EQ(t.span, tok::Span::input(7));
    tok::TokenTree p = tok::Punct{'+', tok::Spacing::Joint, tok::Span::input(1)};
    p.text = tok::Text::of_char('-');
    EXPECT_EQ(p.spacing, tok::Spacing::Joint);
    EXPECT_EQ(p.punct_char(), '-');
}

// A scratch scope releases what it built with its arena, but the texts it made live on where
// texts went before it: tokens printed afterwards from what it built stay valid.
TEST(Scratch, TextsOutliveTheScratchArenaAndPermanentOnesStayPermanent) {
    mem::Arena outer, scratch;
    mem::ArenaScope in_outer(outer);
    tok::Text made;
    const List<int>* list = nullptr;
    const tok::Text* permanent = nullptr;
    {
        mem::ScratchScope in_scratch(scratch);
        made = tok::Text("__self");
        static const List<int> kept = mem::make_permanent([] { return List<int>{1, 2}; });
        static const tok::Text kept_text = mem::make_permanent([] { return tok::Text("permanent"); });
        list = &kept;
        permanent = &kept_text;
        List<int> temporary{1, 2, 3};
        EXPECT_TRUE(scratch.owns(temporary.data()));
    }
    EXPECT_EQ(&mem::current(), &outer);
    EXPECT_TRUE(outer.owns(made.data()));
    EXPECT_FALSE(scratch.owns(made.data()));
    EXPECT_FALSE(outer.owns(permanent->data()));
    EXPECT_FALSE(scratch.owns(list->data()));
    scratch.reset();
    EXPECT_EQ(made, "__self");
    EXPECT_EQ(*permanent, "permanent");
}

}  // namespace
}  // namespace pinlift
