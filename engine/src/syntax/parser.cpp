// The parse cursor: look-ahead, consumption, forks, errors and the nesting-depth bound.
#include "syntax/parser.hpp"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "tokens/invariant.hpp"
#include "tokens/quote.hpp"
#include "tokens/str.hpp"

namespace pinlift::syntax {

namespace {

// The words is_keyword knows, shortest first.
constexpr Str kKeywords[] = {
    "_",      "as",      "do",      "fn",       "if",       "in",       "box",    "dyn",    "for",
    "let",    "mod",     "mut",     "pub",      "ref",      "use",      "Self",   "else",   "enum",
    "impl",   "loop",    "move",    "priv",     "self",     "true",     "type",   "async",  "await",
    "break",  "const",   "crate",   "false",    "final",    "macro",    "match",  "super",  "trait",
    "where",  "while",   "yield",   "become",   "extern",   "return",   "static", "struct", "typeof",
    "unsafe", "unsized", "virtual", "abstract", "continue", "override",
};
// Length of entries such as `continue`. is_keyword turns away longer text before hashing it, and
// make_keyword_slots clears `perfect` if an entry outgrows it.
constexpr size_t kLongestKeyword = 8;

// A hash with no two keywords alike, so a name is a keyword exactly when it equals the one
// keyword of its slot: one lookup and at most one comparison, where peek_ident asks of most tokens.
// The multipliers were searched for; the table below refuses to compile if they stop being perfect.
constexpr size_t keyword_slot(Str text) {
    // Reads text[0], so the text must not be empty. For `fn`: 3 * 102 + 136 * 110 + 2 = 15268,
    // which is slot 164 modulo 256.
    const auto first = static_cast<unsigned char>(text[0]);
    const auto middle = static_cast<unsigned char>(text[text.size() / 2]);
    return (3 * first + 136 * middle + text.size()) % 256;
}

// Per slot, one more than the index of its keyword in kKeywords; 0 for none.
struct KeywordSlots {
    uint8_t entry[256] = {};
    // Starts true and is only ever cleared, so one bad keyword is enough to stop the build.
    bool perfect = true;
};

constexpr KeywordSlots make_keyword_slots() {
    KeywordSlots slots;
    for (size_t i = 0; i < sizeof(kKeywords) / sizeof(kKeywords[0]); ++i) {
        uint8_t& entry = slots.entry[keyword_slot(kKeywords[i])];
        // An entry already set means an earlier keyword hashed to the same slot; is_keyword could
        // then find just one of the two.
        if (entry != 0 || kKeywords[i].size() > kLongestKeyword) slots.perfect = false;
        // Index plus one has to fit a byte beside the 0 that marks a free slot.
        entry = static_cast<uint8_t>(i + 1);
    }
    return slots;
}

constexpr KeywordSlots kKeywordSlots = make_keyword_slots();
static_assert(kKeywordSlots.perfect, "a keyword too long, or two in one slot: search keyword_slot's multipliers again");

}  // namespace

bool is_keyword(Str text) {
    // The empty test must come before keyword_slot, which reads the first character.
    if (text.empty() || text.size() > kLongestKeyword) return false;
    const uint8_t entry = kKeywordSlots.entry[keyword_slot(text)];
    // Other names can land in a keyword's slot, so the text is still compared. Testing for 0 first
    // keeps `entry - 1` from indexing before the table.
    return entry != 0 && kKeywords[entry - 1] == text;
}

// Each parser built this way gets its own Depth; forks and nested parsers copy the pointer, so a
// level entered in one counts in all of them.
Parser::Parser(const TokenStream& stream, Span end_span)
    : Parser(&stream, end_span, new (mem::allocate(sizeof(Depth), alignof(Depth))) Depth) {}

Parser Parser::with_headroom(const TokenStream& stream, int levels) {
    Parser p(stream);
    // Starting below zero adds room without touching the bound: with `levels` 4, enter() succeeds
    // 260 times before the level reaches 256.
    p.depth_->level = -levels;
    return p;
}

Parser::Parser(const TokenStream* stream, Span end_span, Depth* depth)
    : stream_(stream), end_span_(end_span), depth_(depth) {}

Parser Parser::with_holes(const TokenStream& stream, int levels, std::initializer_list<NodeHole> holes) {
    Parser p = with_headroom(stream, levels);
    // Copying an initializer_list does not copy its elements. The caller's array must outlive the
    // parser and its forks, and the `uses` counts land in that same array.
    p.depth_->holes = holes;
    return p;
}

namespace {

// Null when the hole holds a node of the other kind, which lets take_named_hole pass over it.
template <class T>
T* node_of(const NodeHole& hole) {
    if constexpr (std::is_same_v<T, Type>) return hole.type;
    if constexpr (std::is_same_v<T, Bounds>) return hole.bounds;
}

}  // namespace

template <class T>
T* Parser::take_named_hole() {
    if (eof() || !tok::is_placeholder((*stream_)[pos_])) return nullptr;
    // Hole names are stored without the placeholder's leading character.
    const Str name = Str((*stream_)[pos_].text).substr(1);
    for (const NodeHole& hole : depth_->holes) {
        T* node = node_of<T>(hole);
        if (node && hole.name == name) {
            // Counted in the caller's hole and not undone when a fork is dropped, so a second take
            // after backtracking shows as 2 in expect_holes_taken. The node itself is moved out by
            // the caller, as parse_type_with does.
            ++hole.uses;
            ++pos_;
            return node;
        }
    }
    return nullptr;
}

// take_hole is inline in the header but this body is not, so each kind of node needs its
// instantiation here and its branch in node_of.
template Type* Parser::take_named_hole<Type>();
template Bounds* Parser::take_named_hole<Bounds>();

// The names are written to the caller's array rather than a local one, so they outlast this call.
tok::HoleNames hole_names(std::initializer_list<NodeHole> nodes, Str (&storage)[4]) {
    constexpr size_t kCapacity = sizeof(storage) / sizeof(storage[0]);
    PL_INVARIANT(nodes.size() <= kCapacity && "more holes than a template takes");
    size_t count = 0;
    for (const NodeHole& hole : nodes) {
        // Bounds the writes to `storage` on its own, even if the invariant above does not stop the
        // run.
        if (count == kCapacity) break;
        storage[count++] = hole.name;
    }
    return tok::HoleNames{storage, count};
}

Status expect_holes_taken(std::initializer_list<NodeHole> holes) {
    for (const NodeHole& hole : holes) {
        // The counts live in the list's elements, so this must be the very list the parser was
        // given. Only the first offending hole is reported.
        if (hole.uses != 1) {
            return MacroError(tok::Text::concat({"template hole `#", hole.name, "` not filled once"}),
                              Span::call_site());
        }
    }
    return ok_status();
}

// The new parser points into `group`, which must outlive it. Its end span is the group's, so
// running out of tokens inside reports the group.
Parser Parser::nested(const TokenTree& group) const { return Parser(&group.stream, group.span, depth_); }

TokenStream Parser::tokens_since(size_t start) const {
    // `start` must not lie beyond the current position, or the range runs backwards.
    return TokenStream(stream_->begin() + static_cast<std::ptrdiff_t>(start),
                       stream_->begin() + static_cast<std::ptrdiff_t>(pos_));
}

bool Parser::peek_ident(size_t n) const {
    const TokenTree* t = peek(n);
    // A raw identifier passes whatever its text: `r#type` is a name, `type` is not.
    return t && t->is_ident() && (t->raw || !is_keyword(t->text));
}

bool Parser::peek_any_ident(size_t n) const {
    const TokenTree* t = peek(n);
    return t && t->is_ident();
}

bool Parser::peek_op(Str op, size_t n) const {
    for (size_t i = 0; i < op.size(); ++i) {
        const TokenTree* t = peek(n + i);
        if (!t || !t->is_punct(op[i])) return false;
        // Every character but the last must be joint. The last is left unchecked, so `..` also
        // matches the front of `..=`; test the longer operator first.
        if (i + 1 < op.size() && t->spacing != tok::Spacing::Joint) return false;
    }
    return true;
}

namespace {

bool is_lifetime_at(const TokenStream& ts, size_t i) {
    // The bound comes first because two trees are read.
    return i + 1 < ts.size() && ts[i].is_punct('\'') && ts[i].spacing == tok::Spacing::Joint && ts[i + 1].is_ident();
}

bool is_lifetime_group(const TokenTree& t) {
    return t.is_group(tok::Delimiter::None) && t.stream.size() == 2 && is_lifetime_at(t.stream, 0);
}

}  // namespace

size_t Parser::lifetime_width(size_t n) const {
    // is_lifetime_at checks its own bound, but the group test below indexes directly and relies on
    // this one.
    if (pos_ + n >= stream_->size()) return 0;
    if (is_lifetime_at(*stream_, pos_ + n)) return 2;
    return is_lifetime_group((*stream_)[pos_ + n]) ? 1 : 0;
}

bool Parser::peek_lifetime(size_t n) const { return lifetime_width(n) != 0; }

bool Parser::peek_literal(size_t n) const {
    const TokenTree* t = peek(n);
    return t && t->is_literal();
}

bool Parser::peek_group(tok::Delimiter d, size_t n) const {
    const TokenTree* t = peek(n);
    return t && t->is_group(d);
}

Result<Ident> Parser::parse_keyword(Str kw) {
    // On a mismatch the parse functions of this class return before any bump, so the caller can
    // try something else at the same token.
    if (!peek_keyword(kw)) return expected(tok::Text::concat({"`", kw, "`"}));
    return bump().as_ident();
}

Opt<Ident> Parser::parse_optional_keyword(Str kw) {
    if (!peek_keyword(kw)) return none;
    return bump().as_ident();
}

Result<Ident> Parser::parse_ident() {
    if (!peek_ident()) return expected("identifier");
    return bump().as_ident();
}

Result<Ident> Parser::parse_any_ident() {
    if (!peek_any_ident()) return expected("identifier");
    return bump().as_ident();
}

Result<Punct> Parser::parse_punct(char c) {
    if (!peek_punct(c)) return expected(tok::Text::concat({"`", Str(&c, 1), "`"}));
    return bump().as_punct();
}

Opt<Punct> Parser::parse_optional_punct(char c) {
    if (!peek_punct(c)) return none;
    return bump().as_punct();
}

Result<Op> Parser::parse_op(Str op) {
    // No Rust operator is longer than an Op holds; a longer one is simply never found.
    if (op.size() > OpChars::kCapacity || !peek_op(op)) return expected(tok::Text::concat({"`", op, "`"}));
    Op result;
    for (size_t i = 0; i < op.size(); ++i) result.puncts.push_back(bump().as_punct());
    return result;
}

Opt<Op> Parser::parse_optional_op(Str op) {
    // Makes the same checks as parse_op, so taking value() below cannot meet an error.
    if (op.size() > OpChars::kCapacity || !peek_op(op)) return none;
    return parse_op(op).value();
}

Result<Lifetime> Parser::parse_lifetime() {
    size_t width = lifetime_width();
    if (width == 0) return expected("lifetime");
    if (width == 2) {
        Punct apostrophe = bump().as_punct();
        Ident ident = bump().as_ident();
        return Lifetime{apostrophe, ident};
    }
    const TokenTree& g = bump();
    // The group's Delim is kept so that printing can wrap the two tokens again.
    return Lifetime{g.stream[0].as_punct(), g.stream[1].as_ident(), Delim{g.delimiter, g.span, g.open_span}};
}

Result<Literal> Parser::parse_literal() {
    if (!peek_literal()) return expected("literal");
    return bump().as_literal();
}

Result<Parser> Parser::parse_group(tok::Delimiter d, Delim& delim) {
    if (!peek_group(d)) {
        switch (d) {
            case tok::Delimiter::Parenthesis: return expected("parentheses");
            case tok::Delimiter::Brace: return expected("curly braces");
            case tok::Delimiter::Bracket: return expected("square brackets");
            case tok::Delimiter::None: return expected("invisible group");
        }
    }
    const TokenTree& g = bump();
    delim = Delim{g.delimiter, g.span, g.open_span};
    return nested(g);
}

Span Parser::peek_span() const {
    const TokenTree* t = peek();
    if (!t) return end_span_;
    return t->is_group() ? t->open_span : t->span;
}

MacroError Parser::error(Str message) const {
    // For example, `expected type` becomes `unexpected end of input, expected type`.
    if (eof()) return MacroError(tok::Text::concat({"unexpected end of input, ", message}), end_span_);
    return MacroError(tok::Text(message), peek_span());
}

Status Parser::expect_end() const {
    if (!eof()) return MacroError("unexpected token", peek_span());
    return ok_status();
}

bool is_nesting_error(const MacroError& error) {
    // Compares the end of the message, since error() may have put the end-of-input text in front.
    // The length test keeps the subtraction from wrapping.
    Str text = error.messages.front().text.view();
    return text.size() >= kNestingTooDeep.size() &&
           text.substr(text.size() - kNestingTooDeep.size()) == kNestingTooDeep;
}

Status Parser::enter() {
    // Fails before counting, so a refused level must not be left again; DepthGuard checks its
    // status for that.
    if (depth_->level >= kMaxParseDepth) return error(kNestingTooDeep);
    ++depth_->level;
    return ok_status();
}

// Only looks: on success the caller still has to consume the token.
bool Lookahead::keyword(Str kw) {
    if (p_.peek_keyword(kw)) return true;
    expected_.push_back(tok::Text::concat({"`", kw, "`"}));
    return false;
}

bool Lookahead::punct(char c) {
    if (p_.peek_punct(c)) return true;
    expected_.push_back(tok::Text::concat({"`", Str(&c, 1), "`"}));
    return false;
}

bool Lookahead::ident() {
    if (p_.peek_ident()) return true;
    expected_.push_back("identifier");
    return false;
}

bool Lookahead::lifetime() {
    if (p_.peek_lifetime()) return true;
    expected_.push_back("lifetime");
    return false;
}

MacroError Lookahead::error() const {
    if (expected_.size() == 1) return p_.expected(expected_[0]);
    if (expected_.size() == 2) return p_.expected(tok::Text::concat({expected_[0], " or ", expected_[1]}));
    tok::Text message = "expected one of: ";
    for (size_t i = 0; i < expected_.size(); ++i) {
        message = tok::Text::concat({message, i ? ", " : "", expected_[i]});
    }
    // Uses error(), not expected(), because the message already begins with `expected`.
    return p_.error(message);
}

MacroError Parser::expected(Str what) const { return error(tok::Text::concat({"expected ", what})); }

TokenTree make_group(const Delim& delim, TokenStream contents) {
    return TokenTree::group(delim.kind, std::move(contents), delim.span, delim.open);
}

}  // namespace pinlift::syntax
