// Parse-print round trips of the trait definitions and impl blocks of whole source files.
#include "roundtrip.hpp"

#include <algorithm>
#include <cstdio>

#include "source.hpp"
#include "syntax/body.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "walk.hpp"

namespace pinlift::tools {

namespace {

// Walks the items of each file, parses each trait and impl, prints the node back to tokens and
// compares these with the input, spans included. FileCheck does the walking and calls itself again
// for inline modules, function bodies and items nested among statements, so one file can yield
// items at many depths. The walk goes on after a failure: each one becomes a printed line and a
// count in the Totals shared by all files, from which run_roundtrip derives the summary and the
// exit status.
struct Totals {
    size_t files = 0;
    size_t items = 0;
    size_t tokens = 0;
    // Counts report lines of every sort, not just token mismatches: an unreadable file, a parse
    // error and each unread member add one too.
    size_t differences = 0;
};

// Diagnostic lines as one report line: report() ends it itself.
std::string without_final_newline(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The only place that raises `differences`, so the summary and exit status agree with the lines
// printed.
void report(Totals& totals, const std::string& line) {
    ++totals.differences;
    std::printf("%s\n", line.c_str());
}

// Null stands for a stream that ran out. A group shows only its delimiters, since first_difference
// compares its contents separately.
std::string show(const tok::TokenTree* t) {
    if (!t) return "end of stream";
    if (!t->is_group())
        return "`" + std::string(t->is_ident() && t->raw ? "r#" : "") + std::string(t->text.view()) + "`";
    switch (t->delimiter) {
        case tok::Delimiter::Parenthesis: return "`( ... )`";
        case tok::Delimiter::Brace: return "`{ ... }`";
        case tok::Delimiter::Bracket: return "`[ ... ]`";
        case tok::Delimiter::None: return "invisible group";
    }
    return "group";
}

// Pointers into the two compared streams, which must outlive this. One side is null when its
// stream ended first.
struct Difference {
    const tok::TokenTree* input = nullptr;
    const tok::TokenTree* printed = nullptr;
};

// "input X, printed Y", or which span differs when the tokens read the same.
std::string describe(const Difference& d) {
    if (d.input && d.printed && show(d.input) == show(d.printed)) {
        const bool open_differs = d.input->is_group() && d.input->open_span != d.printed->open_span;
        return show(d.input) + " printed with another " + (open_differs ? "opening delimiter span" : "span") + " (" +
               std::to_string(d.input->span.bits()) + "/" + std::to_string(d.input->open_span.bits()) + " became " +
               std::to_string(d.printed->span.bits()) + "/" + std::to_string(d.printed->open_span.bits()) + ")";
    }
    return "input " + show(d.input) + ", printed " + show(d.printed);
}

// Groups are compared by delimiter and spans alone; first_difference then descends, so a mismatch
// is reported at the innermost token rather than at the whole enclosing group.
bool same_token(const tok::TokenTree& a, const tok::TokenTree& b) {
    if (a.is_group() || b.is_group()) {
        return a.kind == b.kind && a.delimiter == b.delimiter && a.span == b.span && a.open_span == b.open_span;
    }
    return tok::equal(a, b, true);
}

// The first token pair that differs, searching group contents in order.
Opt<Difference> first_difference(const tok::TokenStream& input, const tok::TokenStream& printed) {
    // The longer length makes a missing or surplus token count as a difference: with 3 input
    // tokens and 2 printed ones that agree, i = 2 gives the third input token and null.
    const size_t n = std::max(input.size(), printed.size());
    for (size_t i = 0; i < n; ++i) {
        const tok::TokenTree* a = i < input.size() ? &input[i] : nullptr;
        const tok::TokenTree* b = i < printed.size() ? &printed[i] : nullptr;
        if (!a || !b || !same_token(*a, *b)) return Difference{a, b};
        // same_token has already established that `b` is a group too, so both streams can be
        // entered.
        if (a->is_group()) {
            if (auto inner = first_difference(a->stream, b->stream)) return inner;
        }
    }
    return pinlift::none;
}

class FileCheck {
public:
    FileCheck(const SourceFile& file, Totals& totals) : file_(file), totals_(totals) {}

    void items(const tok::TokenStream& stream, tok::Span end_span) {
        Result<size_t> walked = walk_items(stream, end_span, [&](WalkedItem& item) { this->item(stream, item); });
        if (!walked.ok()) report(totals_, describe_first(walked.error()));
    }

private:
    void item(const tok::TokenStream& stream, const WalkedItem& item) {
        // The item's own tokens, outer attributes included, because check() parses those first and
        // compares against the whole run.
        const tok::TokenStream run(stream.begin() + static_cast<std::ptrdiff_t>(item.start),
                                   stream.begin() + static_cast<std::ptrdiff_t>(item.end));
        switch (head_kind(stream, item.head(), item.end)) {
            case HeadKind::Trait: check<syntax::ItemTrait>(run, syntax::parse_item_trait); break;
            case HeadKind::Impl: check<syntax::ItemImpl>(run, syntax::parse_item_impl); break;
            case HeadKind::Mod:
                // An item without a braced body, such as `mod x;`, has nothing to enter.
                if (const tok::TokenTree* body = braced_body(stream, item.end)) items(body->stream, body->span);
                break;
            case HeadKind::Fn:
                if (const tok::TokenTree* body = braced_body(stream, item.end)) function_body(*body);
                break;
            case HeadKind::Other: break;
        }
    }

    template <class Node, class ParseFn>
    void check(const tok::TokenStream& run, ParseFn parse) {
        // Counted before parsing, so an item that fails to parse still counts as found.
        ++totals_.items;
        totals_.tokens += tok::count_tokens(run);
        syntax::Parser p(run);
        Result<List<syntax::Attribute>> attrs = syntax::parse_outer_attributes(p);
        // A failure in the attributes is carried into `node`, so one branch below reports either
        // error.
        Result<Node> node = attrs.ok() ? parse(p) : Result<Node>(std::move(attrs).error());
        // Tokens left after the item are an error as well; expect_end() surely fails here because
        // the parser is not at its end.
        if (node.ok() && !p.eof()) node = p.expect_end().error();
        if (!node.ok()) {
            report(totals_, describe_first(node.error(), run.front().span));
            return;
        }
        // Real code reads whole: a member kept as tokens because it did not read is a gap in the
        // grammar, though it prints back as it came.
        for (const auto& member : node->items) {
            // An unread member is reported without stopping, so the token comparison below still
            // runs.
            if (!member.unread) continue;
            const tok::TokenStream& tokens = member.kind.template get<tok::TokenStream>();
            report(totals_, location(file_, tokens.front().span) + ": a member does not read");
        }
        // The attributes were parsed apart from the item and must be put back before printing, or
        // an item with attributes would already differ at its first `#`.
        node->attrs = std::move(attrs).value();
        const tok::TokenStream printed = syntax::to_tokens(node.value());
        if (auto diff = first_difference(run, printed)) {
            // The input token is preferred for the location; the printed one serves only when the
            // input ended first.
            const tok::TokenTree* at = diff->input ? diff->input : diff->printed;
            const tok::Span span = at ? (at->is_group() ? at->open_span : at->span) : run.front().span;
            report(totals_, location(file_, span) + ": first difference: " + describe(*diff));
        }
        // Nested items are checked even after a difference, but not after a parse error, which
        // returned above without a node.
        for (const auto& member_body : bodies(node.value())) function_body_block(*member_body);
    }

    // Methods without a default body are skipped. The pointers refer into `t`, which must stay
    // alive while they are used.
    static std::vector<const syntax::Block*> bodies(const syntax::ItemTrait& t) {
        std::vector<const syntax::Block*> out;
        for (const syntax::TraitItem& m : t.items) {
            if (const auto* f = m.kind.get_if<syntax::TraitItemFn>(); f && f->default_) out.push_back(&*f->default_);
        }
        return out;
    }
    static std::vector<const syntax::Block*> bodies(const syntax::ItemImpl& t) {
        std::vector<const syntax::Block*> out;
        for (const syntax::ImplItem& m : t.items) {
            if (const auto* f = m.kind.get_if<syntax::ImplItemFn>()) out.push_back(&f->block);
        }
        return out;
    }

    // Items written directly among a function body's statements.
    void function_body(const tok::TokenTree& body) {
        // The block parser reads the brace group itself, not its contents, hence the one-token
        // stream.
        const tok::TokenStream wrapped{body};
        syntax::Parser p(wrapped);
        Result<syntax::Block> block = syntax::parse_block(p);
        if (!block.ok()) {
            report(totals_, describe_first(block.error()));
            return;
        }
        function_body_block(block.value());
    }

    // Items among a body's statements, at any depth of its blocks.
    void function_body_block(const syntax::Block& block) {
        // Only nested items matter here: identifiers and macro calls are ignored. Each nested item
        // goes back through items(), which is how a trait inside a function inside a method is
        // reached.
        struct NestedItems : syntax::BodyVisitor {
            FileCheck& check;
            tok::Span span;
            NestedItems(FileCheck& check, tok::Span span) : check(check), span(span) {}
            void visit_ident(const tok::TokenStream&, size_t, syntax::Place) override {}
            void visit_macro(const tok::TokenStream&, size_t) override {}
            void visit_nested_item(const tok::TokenStream& tokens, size_t start, size_t end) override {
                check.items(tok::TokenStream(tokens.begin() + start, tokens.begin() + end), span);
            }
        };
        NestedItems walk(*this, block.brace.span);
        syntax::walk_stmts(block.stmts, walk);
    }

    // The call site of a parse over an item's tokens is the item's first token.
    std::string describe_first(const MacroError& error, tok::Span call_site = tok::Span::call_site()) const {
        return without_final_newline(describe(file_, error, call_site));
    }

    const SourceFile& file_;
    Totals& totals_;
};

void check_file(const std::string& path, Totals& totals) {
    // Counted before loading, so an unreadable file appears in the total; the files after it are
    // still checked.
    ++totals.files;
    LoadedSource source = load_source(path);
    if (!source.error.empty()) {
        report(totals, without_final_newline(std::move(source.error)));
        return;
    }
    FileCheck(source.file, totals).items(source.tokens, tok::Span::call_site());
}

}  // namespace

int run_roundtrip(const std::vector<std::string>& paths) {
    Totals totals;
    for (const std::string& path : paths) check_file(path, totals);
    std::printf("roundtrip: %zu files, %zu items, %zu tokens, %zu differences\n", totals.files, totals.items,
                totals.tokens, totals.differences);
    if (totals.items == 0) std::printf("roundtrip: no trait or impl found, nothing was checked\n");
    // Finding no items is a failure too: 2 files with 0 items and 0 differences return 1.
    return totals.differences == 0 && totals.items > 0 ? 0 : 1;
}

}  // namespace pinlift::tools
