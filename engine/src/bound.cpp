// The auto-trait bounds `Send` and `Sync`: their names, their printed paths, the supertrait test.
#include "bound.hpp"

namespace pinlift {

namespace {

void push_path_sep(tok::TokenStream& out) {
    out.push_back(tok::Punct{':', tok::Spacing::Joint, tok::Span::call_site()});
    out.push_back(tok::Punct{':', tok::Spacing::Alone, tok::Span::call_site()});
}

void push_ident(std::string_view text, tok::TokenStream& out) {
    out.push_back(tok::Ident{std::string(text), false, tok::Span::call_site()});
}

// `Send`: no leading `::`, one segment, no arguments.
bool is_plain_bound(const syntax::Path& path, InferredBound bound) {
    return !path.leading_colon && path.segments.size() == 1 && path.segments[0].args.empty() &&
           path.segments[0].ident == bound;
}

// `std::marker::Send` or `core::marker::Send`, a leading `::` and arguments allowed.
bool is_marker_path(const syntax::Path& path, InferredBound bound) {
    if (path.segments.size() != 3) return false;
    const std::string_view crate = path.segments[0].ident.text;
    return (crate == "std" || crate == "core") && path.segments[1].ident.text == "marker" &&
           path.segments[2].ident == bound;
}

}  // namespace

std::string_view as_str(InferredBound bound) {
    switch (bound) {
        case InferredBound::Send: return "Send";
        case InferredBound::Sync: return "Sync";
    }
    return "";
}

void print(InferredBound bound, tok::TokenStream& out) {
    push_path_sep(out);
    push_ident("core", out);
    push_path_sep(out);
    push_ident("marker", out);
    push_path_sep(out);
    push_ident(as_str(bound), out);
}

bool operator==(const tok::Ident& ident, InferredBound bound) { return ident.text == as_str(bound); }

bool has_bound(const syntax::Bounds& supertraits, InferredBound bound) {
    for (const auto& pair : supertraits.pairs) {
        const auto* trait = pair.value.kind.get_if<syntax::TraitBound>();
        if (trait && (is_plain_bound(trait->path, bound) || is_marker_path(trait->path, bound))) return true;
    }
    return false;
}

}  // namespace pinlift
