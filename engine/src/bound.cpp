// The auto-trait bounds `Send` and `Sync`: their names, their printed paths, the supertrait test,
// and which of them a receiver calls for.
#include "bound.hpp"

#include "tokens/str.hpp"

namespace pinlift {

namespace {

// `Send`: no leading `::`, one segment, no arguments.
bool is_plain_bound(const syntax::Path& path, InferredBound bound) {
    return !path.leading_colon && path.segments.size() == 1 && path.segments[0].args.empty() &&
           path.segments[0].ident == bound;
}

// `std::marker::Send` or `core::marker::Send`, a leading `::` and arguments allowed.
bool is_marker_path(const syntax::Path& path, InferredBound bound) {
    if (path.segments.size() != 3) return false;
    const Str crate = path.segments[0].ident.text;
    return (crate == "std" || crate == "core") && path.segments[1].ident.text == "marker" &&
           path.segments[2].ident == bound;
}

// How a future holds a value, and what that asks of the value's type for the future to be Send.
enum class Held {
    Owned,   // by value or behind `&mut`: the type must be Send
    Shared,  // behind `&`: the type must be Sync
};

struct Needs {
    bool sync = false;
    bool send = false;
};

Needs needs_of_self(Held held) { return held == Held::Owned ? Needs{false, true} : Needs{true, false}; }

// `Self` itself: no qualified self, no leading `::`, one segment without arguments.
bool is_plain_self(const syntax::Type& ty) {
    const auto* path = ty.kind.get_if<syntax::TypePath>();
    return path && !path->qself && !path->path.leading_colon && path->path.segments.size() == 1 &&
           path->path.segments[0].ident.text == "Self" && path->path.segments[0].args.empty();
}

// The one type argument of a path whose last segment is `name` (`Box<T>`, `std::sync::Arc<T>`).
const syntax::Type* only_type_argument(const syntax::Type& ty, Str name) {
    const auto* path = ty.kind.get_if<syntax::TypePath>();
    if (!path || path->path.segments.empty()) return nullptr;
    const syntax::PathSegment& last = path->path.segments[path->path.segments.size() - 1];
    const auto* args = last.args.get_if<syntax::AngleBracketedArgs>();
    if (last.ident.text != name || !args || args->args.size() != 1) return nullptr;
    return args->args[0].kind.get_if<syntax::Type>();
}

const syntax::Type* inner_of_wrapper(const syntax::Type& ty) {
    if (const auto* paren = ty.kind.get_if<syntax::TypeParen>()) return &paren->elem;
    if (const auto* group = ty.kind.get_if<syntax::TypeGroup>()) return &group->elem;
    return nullptr;
}

Opt<Needs> self_needs(const syntax::Type& ty, Held held);

// `Arc<T>` is Send only when T is Send and Sync.
Opt<Needs> arc_needs(const syntax::Type& arg) {
    Opt<Needs> owned = self_needs(arg, Held::Owned);
    Opt<Needs> shared = self_needs(arg, Held::Shared);
    if (!owned || !shared) return none;
    return Needs{owned->sync || shared->sync, owned->send || shared->send};
}

// What holding `ty` asks of `Self`, when `ty` is `Self` reached through `&`, `&mut`, `Box`,
// `Pin` and `Arc` (parentheses and a macro's invisible group seen through); nothing otherwise.
Opt<Needs> self_needs(const syntax::Type& ty, Held held) {
    if (const syntax::Type* inner = inner_of_wrapper(ty)) return self_needs(*inner, held);
    if (const auto* reference = ty.kind.get_if<syntax::TypeReference>()) {
        return self_needs(reference->elem, reference->mut_kw ? held : Held::Shared);
    }
    if (is_plain_self(ty)) return needs_of_self(held);
    if (const syntax::Type* arg = only_type_argument(ty, "Arc")) return arc_needs(*arg);
    for (Str name : {"Box", "Pin"}) {
        if (const syntax::Type* arg = only_type_argument(ty, name)) return self_needs(*arg, held);
    }
    return none;
}

bool is_shared_reference(const syntax::Type& ty) {
    const auto* reference = ty.kind.get_if<syntax::TypeReference>();
    return reference && !reference->mut_kw;
}

Needs receiver_needs(const syntax::Receiver& receiver) {
    if (receiver.and_) return needs_of_self(receiver.mut_kw ? Held::Owned : Held::Shared);
    if (!receiver.ty) return needs_of_self(Held::Owned);
    if (Opt<Needs> needs = self_needs(*receiver.ty, Held::Owned)) return *needs;
    return needs_of_self(is_shared_reference(*receiver.ty) ? Held::Shared : Held::Owned);
}

const syntax::Receiver* receiver_of(const syntax::Signature& sig) {
    if (sig.inputs.empty()) return nullptr;
    return sig.inputs[0].kind.get_if<syntax::Receiver>();
}

}  // namespace

Str as_str(InferredBound bound) {
    switch (bound) {
        case InferredBound::Send: return "Send";
        case InferredBound::Sync: return "Sync";
    }
    return "";
}

bool operator==(const tok::Ident& ident, InferredBound bound) { return ident.text == as_str(bound); }

bool has_bound(const syntax::Bounds& supertraits, InferredBound bound) {
    for (const auto& pair : supertraits.pairs) {
        const auto* trait = pair.value.kind.get_if<syntax::TraitBound>();
        if (trait && (is_plain_bound(trait->path, bound) || is_marker_path(trait->path, bound))) return true;
    }
    return false;
}

List<InferredBound> inferred_bounds(const syntax::Signature& sig, bool is_local) {
    if (is_local) return {};
    const syntax::Receiver* receiver = receiver_of(sig);
    const Needs needs = receiver ? receiver_needs(*receiver) : needs_of_self(Held::Owned);
    List<InferredBound> bounds;
    if (needs.sync) bounds.push_back(InferredBound::Sync);
    if (needs.send) bounds.push_back(InferredBound::Send);
    return bounds;
}

}  // namespace pinlift
