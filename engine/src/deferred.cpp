// Methods left for a helper attribute (the item's own attribute again, or
// `#[::pinlift::__method(..)]`) to rewrite after the macro attributes before it: the compiler expands a member's attributes in order, so those macros
// read the method as written (an argument `_: Ctx`, a pattern `(x, _)`), and the helper rewrites
// what they made of it.
#include "deferred.hpp"

#include "parse.hpp"
#include "syntax/body.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "tokens/invariant.hpp"
#include "tokens/quote.hpp"
#include "tokens/str.hpp"

namespace pinlift {

using namespace syntax;

namespace {

// Attributes the compiler acts on itself, by their one-word name: a method keeps them through
// its rewrite, and no macro reads it for them. `cfg_attr` is read for what it expands to.
constexpr Str kCompilerAttributes[] = {
    "allow",        "cfg",      "cold",        "coverage",  "deny",     "deprecated",
    "doc",          "expect",   "export_name", "forbid",    "inline",   "instruction_set",
    "link_section", "must_use", "naked",       "no_mangle", "optimize", "target_feature",
    "track_caller", "unsafe",   "warn",
};

// The tools whose attributes (`#[rustfmt::skip]`) the compiler accepts and leaves alone.
constexpr Str kToolNamespaces[] = {"clippy", "diagnostic", "rust_analyzer", "rustfmt"};

template <size_t N>
bool is_one_of(const Str (&names)[N], Str name) {
    for (Str candidate : names) {
        if (candidate == name) return true;
    }
    return false;
}

// An attribute's path as far as telling it apart needs: `::a::b` has a leading colon and two
// segments, the first `a`.
struct AttributePath {
    bool leading_colon = false;
    size_t segments = 0;
    Str first;

    bool is(Str name) const { return !leading_colon && segments == 1 && first == name; }
    bool is_compilers() const {
        if (leading_colon) return false;
        return segments == 1 ? is_one_of(kCompilerAttributes, first) : is_one_of(kToolNamespaces, first);
    }
};

bool names_macro(const TokenStream& cfg_attr_args);

// Whether the attribute `path` (with `args`, the group after it, if any) names a macro.
bool names_macro(const AttributePath& path, const TokenTree* args) {
    if (path.is("cfg_attr")) return args && args->is_group() && names_macro(args->stream);
    return !path.is_compilers();
}

// Whether an attribute of `cfg_attr(CONDITION, ATTR, ..)` names a macro: its entries are read as
// far as their paths (and a nested `cfg_attr`'s group).
bool names_macro(const TokenStream& cfg_attr_args) {
    size_t i = 0;
    while (i < cfg_attr_args.size() && !cfg_attr_args[i].is_punct(',')) ++i;  // the condition
    while (i < cfg_attr_args.size()) {
        ++i;  // the comma
        AttributePath path;
        if (is_path_sep_at(cfg_attr_args, i)) {
            path.leading_colon = true;
            i += 2;
        }
        while (i < cfg_attr_args.size() && cfg_attr_args[i].is_ident()) {
            if (path.segments++ == 0) path.first = cfg_attr_args[i].text;
            ++i;
            if (!is_path_sep_at(cfg_attr_args, i)) break;
            i += 2;
        }
        const TokenTree* args = i < cfg_attr_args.size() ? &cfg_attr_args[i] : nullptr;
        if (path.segments > 0 && names_macro(path, args)) return true;
        while (i < cfg_attr_args.size() && !cfg_attr_args[i].is_punct(',')) ++i;
    }
    return false;
}

AttributePath path_of(const Attribute& attr) {
    AttributePath path{attr.path.leading_colon.has_value(), attr.path.segments.size(), {}};
    if (path.segments > 0) path.first = attr.path.segments[0].ident.text;
    return path;
}

bool names_macro(const Attribute& attr) {
    return names_macro(path_of(attr), attr.rest.empty() ? nullptr : &attr.rest[0]);
}

const TraitItemFn* method_of(const TraitItem& member) { return member.kind.get_if<TraitItemFn>(); }
const ImplItemFn* method_of(const ImplItem& member) { return member.kind.get_if<ImplItemFn>(); }

// Whether an `async fn` among `members` has a macro attribute.
template <class Member>
bool has_deferred_member(const List<Member>& members) {
    for (const Member& member : members) {
        const auto* f = method_of(member);
        if (f && f->sig.async_kw && has_macro_attribute(f->attrs)) return true;
    }
    return false;
}

// The item printed without its members, behind the attributes that expect lints: those are all
// of its attributes that a method's rewrite reads, and the rest may be long (its docs).
template <class Node>
TokenStream bodiless_head(Node& item) {
    List<Attribute> attrs;
    decltype(item.items) members;
    attrs.swap(item.attrs);
    members.swap(item.items);
    TokenStream out;
    for (const Attribute& attr : attrs) {
        const AttributePath path = path_of(attr);
        if (path.is("expect") || path.is("cfg_attr")) print(attr, out);
    }
    print(item, out);
    attrs.swap(item.attrs);
    members.swap(item.items);
    return out;
}

TokenStream with_local(bool is_local, TokenStream head) {
    static const tok::Template local = tok::fixed_template("?Send");
    if (!is_local) return head;
    TokenStream out = local.expand(Span::call_site());
    out.append(head.begin(), head.end());
    return out;
}

}  // namespace

bool has_macro_attribute(const List<Attribute>& attrs) {
    for (const Attribute& attr : attrs) {
        if (names_macro(attr)) return true;
    }
    return false;
}

TokenStream deferral_args(ItemTrait& item, bool is_local) {
    if (!has_deferred_member(item.items)) return {};
    return with_local(is_local, bodiless_head(item));
}

TokenStream deferral_args(ItemImpl& item, bool is_local, const List<tok::Text>& impl_trait_types) {
    static const tok::Template impl_type = tok::fixed_template("type #name = impl Sized;");
    if (!has_deferred_member(item.items)) return {};
    TokenStream head = bodiless_head(item);
    TokenStream& members = head.back().stream;
    for (const tok::Text& name : impl_trait_types) {
        const TokenTree ident(Ident{name, false, Span::call_site()});
        TokenStream member = impl_type.expand(Span::call_site(), {{"name", ident}});
        members.append(member.begin(), member.end());
    }
    return with_local(is_local, std::move(head));
}

bool defer_rewrite(Context context, List<Attribute>& attrs) {
    static const tok::Template by_path = tok::fixed_template("#[::pinlift::__method(#args)]");
    static const tok::Template as_invoked = tok::fixed_template("#[#path(__method #args)]");
    if (!context.deferral_args || context.deferral_args->empty() || !has_macro_attribute(attrs)) return false;
    const TokenStream& args = *context.deferral_args;
    Result<Attribute> helper =
        context.invoked_as && !context.invoked_as->empty()
            ? parse_template(as_invoked, Span::call_site(), {{"path", *context.invoked_as}, {"args", args}}, {},
                             parse_attribute)
            : parse_template(by_path, Span::call_site(), {{"args", args}}, {}, parse_attribute);
    if (!helper.ok()) throw ExpansionError{std::move(helper).error()};
    attrs.push_back(std::move(helper).value());
    return true;
}

Result<TokenStream> expand_method(const TokenStream& args, const TokenStream& method) {
    const bool is_local = args.size() > 1 && args[0].is_punct('?') && args[1].is_ident("Send");
    TokenStream item(args.begin() + (is_local ? 2 : 0), args.end());
    if (item.empty() || !item.back().is_group(tok::Delimiter::Brace)) {
        return MacroError("`__method` is pinlift's own: write #[pinlift] on the trait or impl", Span::call_site());
    }
    // The method goes in after the members that stand for the impl's `type X = impl ..`.
    TokenStream& members = item.back().stream;
    const size_t others = members.size();
    members.append(method.begin(), method.end());

    Parser input(item);
    PL_TRY(Item parsed, parse_item(input));
    PL_CHECK(input.expect_end());
    TokenStream expanded;
    try {
        expanded = expand(parsed, is_local, Deferral::Never);
    } catch (ExpansionError& failure) {
        return std::move(failure.error);
    }
    PL_INVARIANT(!expanded.empty() && expanded.back().is_group(tok::Delimiter::Brace));
    // The other members print back as they came, tree for tree: what follows them is the method.
    TokenStream& rewritten = expanded.back().stream;
    PL_INVARIANT(rewritten.size() >= others);
    return TokenStream(rewritten.begin() + others, rewritten.end());
}

}  // namespace pinlift
