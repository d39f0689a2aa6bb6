// Naming a signature's elided lifetimes, ordering its lifetime parameters, and putting `'pinlift` on
// its `impl Trait` arguments.
#include "lifetime.hpp"

#include <utility>

#include "syntax/build.hpp"
#include "tokens/str.hpp"

namespace pinlift {

namespace {

// The walk behind CollectLifetimes: its three hooks hand over to the collector, every other
// node kind descends. The general lifetime hook stays the base one, so lifetimes used as
// bounds or declared by `for<...>` are passed over. Inside a callback's arguments and result
// (`Fn(&str) -> &str`, `fn(&u8)`) elisions stay as written: the callback must accept every
// lifetime, not one of the method's. Named lifetimes there are still recorded.
class CollectLifetimesWalk : public syntax::VisitMut {
public:
    explicit CollectLifetimesWalk(CollectLifetimes& collector) : collector_(collector) {}

    void visit_receiver(syntax::Receiver& node) override { collector_.visit_receiver(node); }

    void visit_type_reference(syntax::TypeReference& node) override {
        if (callback_depth_ == 0) {
            collector_.visit_opt_lifetime(node.and_, node.lifetime);
        } else if (node.lifetime) {
            record_in_callback(*node.lifetime);
        }
        visit_type(node.elem);
    }

    void visit_generic_argument(syntax::GenericArgument& node) override {
        if (auto* lifetime = node.kind.get_if<syntax::Lifetime>()) {
            if (callback_depth_ == 0) {
                collector_.visit_lifetime(*lifetime);
            } else {
                record_in_callback(*lifetime);
            }
        }
        descend(*this, node);
    }

    void visit_parenthesized_args(syntax::ParenthesizedArgs& node) override {
        ++callback_depth_;
        descend(*this, node);
        --callback_depth_;
    }

    void visit_type_bare_fn(syntax::TypeBareFn& node) override {
        ++callback_depth_;
        descend(*this, node);
        --callback_depth_;
    }

private:
    // A callback's `'_` is its own elision; a named lifetime is a use like any other.
    void record_in_callback(const syntax::Lifetime& lifetime) {
        if (lifetime.ident.text != "_") collector_.named.push_back(lifetime);
    }

    CollectLifetimes& collector_;
    int callback_depth_ = 0;
};

// Every lifetime a node writes, declares or binds, by name.
class LifetimeNames : public syntax::VisitMut {
public:
    void visit_lifetime(syntax::Lifetime& node) override { names.push_back(node.ident.text); }

    List<tok::Text> names;
};

// Every lifetime a node declares: as a generic parameter, or bound by `for<..>`.
class DeclaredLifetimes : public syntax::VisitMut {
public:
    void visit_lifetime_param(syntax::LifetimeParam& node) override {
        names.push_back(node.lifetime.ident.text);
        descend(*this, node);
    }

    List<tok::Text> names;
};

// The names of the lifetimes the inputs write, in the order written, repeats included.
List<tok::Text> lifetimes_in_inputs(syntax::Signature& sig) {
    LifetimeNames walk;
    for (auto& pair : sig.inputs.pairs) {
        if (auto* receiver = pair.value.kind.get_if<syntax::Receiver>()) walk.visit_receiver(*receiver);
        if (auto* typed = pair.value.kind.get_if<syntax::PatType>()) walk.visit_type(typed->ty);
    }
    return std::move(walk.names);
}

// Sorts `items` by `less`, equal ones keeping their order: a merge sort, for a signature may
// have thousands of lifetimes.
template <class Less>
void stable_sort(List<size_t>& items, Less less) {
    const size_t n = items.size();
    List<size_t> merged(n, 0);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = lo + width < n ? lo + width : n;
            const size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) merged[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid) merged[k++] = items[i++];
            while (j < hi) merged[k++] = items[j++];
        }
        items.swap(merged);
    }
}

// The first of the sorted `items` that `before(item)` is false for.
template <class Before>
const size_t* first_not_before(const List<size_t>& items, Before before) {
    const size_t* first = items.begin();
    for (size_t count = items.size(); count > 0;) {
        const size_t half = count / 2;
        if (before(first[half])) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

// Each parameter's rank in the new order: a lifetime's first use in `uses`, after every used
// one when the inputs do not use it; type and const parameters after every lifetime. The uses
// are searched by name, sorted once, for a signature may have thousands.
List<size_t> param_ranks(const syntax::Punctuated<syntax::GenericParam>& params, const List<tok::Text>& uses) {
    List<size_t> by_name;
    for (size_t i = 0; i < uses.size(); ++i) by_name.push_back(i);
    stable_sort(by_name, [&uses](size_t a, size_t b) { return uses[a].view() < uses[b].view(); });
    List<size_t> ranks;
    for (const auto& pair : params.pairs) {
        const auto* lifetime = pair.value.kind.get_if<syntax::LifetimeParam>();
        if (!lifetime) {
            ranks.push_back(uses.size() + 1);
            continue;
        }
        const Str name = lifetime->lifetime.ident.text.view();
        const size_t* first = first_not_before(by_name, [&](size_t use) { return uses[use].view() < name; });
        ranks.push_back(first != by_name.end() && uses[*first].view() == name ? *first : uses.size());
    }
    return ranks;
}

// Where each parameter goes once sorted by rank, equal ranks keeping their order.
List<size_t> destinations(const List<size_t>& ranks) {
    List<size_t> order;
    for (size_t i = 0; i < ranks.size(); ++i) order.push_back(i);
    stable_sort(order, [&ranks](size_t a, size_t b) { return ranks[a] < ranks[b]; });
    List<size_t> destination(ranks.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) destination[order[i]] = i;
    return destination;
}

// Moves every pair to its destination in place, along the permutation's cycles.
template <class Pair>
void permute(List<Pair>& pairs, List<size_t>& destination) {
    for (size_t i = 0; i < pairs.size(); ++i) {
        while (destination[i] != i) {
            const size_t j = destination[i];
            std::swap(pairs[i], pairs[j]);
            std::swap(destination[i], destination[j]);
        }
    }
}

}  // namespace

void order_lifetime_params(syntax::Signature& sig) {
    auto& params = sig.generics.params;
    const bool trailing = params.trailing_sep();
    // The names and indices are released with `scratch`; the parameters only move.
    mem::Arena scratch;
    List<size_t> destination;
    {
        mem::ScratchScope scope(scratch);
        destination = destinations(param_ranks(params, lifetimes_in_inputs(sig)));
    }
    permute(params.pairs, destination);
    // Each parameter keeps the comma after it: the one that ended the list needs one where it
    // stands now, and the new last one keeps its comma only where the list had a trailing one.
    for (size_t i = 0; i + 1 < params.size(); ++i) {
        if (!params.pairs[i].sep) params.pairs[i].sep = syntax::make_punct(',');
    }
    if (!trailing && !params.empty()) params.pairs.back().sep.reset();
}

syntax::Lifetime CollectLifetimes::next_lifetime(tok::Span span) {
    tok::Text name = tok::Text::numbered("life", next_index_++);
    while (contains(taken_, name)) name = tok::Text::numbered("life", next_index_++);
    syntax::Lifetime lifetime = syntax::make_lifetime(name, span);
    generated.push_back(lifetime);
    return lifetime;
}

namespace {

// Appends the names of the trait's or impl's lifetime parameters.
void add_outer_lifetimes(const syntax::Generics& outer, List<tok::Text>& names) {
    for (const auto& pair : outer.params.pairs) {
        if (const auto* param = pair.value.kind.get_if<syntax::LifetimeParam>()) {
            names.push_back(param->lifetime.ident.text);
        }
    }
}

}  // namespace

List<tok::Text> lifetimes_in_scope(const syntax::Generics& outer, syntax::Signature& sig) {
    LifetimeNames walk;
    walk.visit_signature(sig);
    add_outer_lifetimes(outer, walk.names);
    return std::move(walk.names);
}

tok::Text future_lifetime_name(const syntax::Generics& outer, syntax::Signature& sig, syntax::Type& ret) {
    DeclaredLifetimes declared;
    add_outer_lifetimes(outer, declared.names);
    declared.visit_signature(sig);
    declared.visit_type(ret);
    tok::Text name = "pinlift";
    for (size_t n = 1; contains(declared.names, name); ++n) name = tok::Text::numbered("pinlift", n);
    return name;
}

void CollectLifetimes::visit_lifetime(syntax::Lifetime& lifetime) {
    if (lifetime.ident.text == "_") {
        // Spans cannot be joined: the apostrophe's stands for the whole `'_`.
        lifetime = next_lifetime(lifetime.apostrophe.span);
    } else {
        named.push_back(lifetime);
    }
}

void CollectLifetimes::visit_opt_lifetime(const syntax::Punct& reference_token, Opt<syntax::Lifetime>& lifetime_slot) {
    if (lifetime_slot) {
        visit_lifetime(*lifetime_slot);
    } else {
        lifetime_slot = next_lifetime(reference_token.span);
    }
}

void CollectLifetimes::visit_receiver(syntax::Receiver& receiver) {
    if (receiver.and_) {
        visit_opt_lifetime(*receiver.and_, receiver.lifetime);
    } else if (receiver.ty) {
        visit_type(*receiver.ty);
    }
}

void CollectLifetimes::visit_type(syntax::Type& ty) {
    CollectLifetimesWalk walk(*this);
    walk.visit_type(ty);
}

void parenthesize_impl_trait(syntax::Type& ty, tok::Span span) {
    if (!ty.kind.is<syntax::TypeImplTrait>()) return;
    syntax::TypeParen paren{syntax::Delim{tok::Delimiter::Parenthesis, span, span}, std::move(ty)};
    ty.kind = std::move(paren);
}

// Lengths and const arguments hold no argument types to bound.
void AddLifetimeToImplTrait::visit_expr(syntax::Expr&) {}

void AddLifetimeToImplTrait::visit_type_ptr(syntax::TypePtr& node) {
    parenthesize_impl_trait(node.elem, node.star.span);
    descend(*this, node);
}

void AddLifetimeToImplTrait::visit_type_bare_fn(syntax::TypeBareFn& node) {
    if (node.output.ty) parenthesize_impl_trait(*node.output.ty, node.output.arrow->span());
    descend(*this, node);
}

void AddLifetimeToImplTrait::visit_type_reference(syntax::TypeReference& node) {
    parenthesize_impl_trait(node.elem, node.and_.span);
    descend(*this, node);
}

void AddLifetimeToImplTrait::visit_type_impl_trait(syntax::TypeImplTrait& node) {
    tok::Span span = node.impl_kw.span;
    syntax::TypeParamBound bound{syntax::make_lifetime(future_, span)};
    auto& pairs = node.bounds.pairs;
    pairs.insert(pairs.begin(), {std::move(bound), syntax::make_punct('+', span)});
    descend(*this, node);
}

}  // namespace pinlift
