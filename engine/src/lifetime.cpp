// Naming a signature's elided lifetimes, ordering its lifetime parameters, and putting `'pinlift` on
// its `impl Trait` arguments.
#include "lifetime.hpp"

#include <algorithm>
#include <utility>

#include "syntax/build.hpp"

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

// The names of the lifetimes the inputs write, in the order written, repeats included.
List<tok::Text> lifetimes_in_inputs(syntax::Signature& sig) {
    LifetimeNames walk;
    for (auto& pair : sig.inputs.pairs) {
        if (auto* receiver = pair.value.kind.get_if<syntax::Receiver>()) walk.visit_receiver(*receiver);
        if (auto* typed = pair.value.kind.get_if<syntax::PatType>()) walk.visit_type(typed->ty);
    }
    return std::move(walk.names);
}

// A lifetime parameter's place is its first use; unused ones follow the used ones, and type and
// const parameters follow every lifetime.
size_t param_rank(const syntax::GenericParam& param, const List<tok::Text>& uses) {
    const auto* lifetime = param.kind.get_if<syntax::LifetimeParam>();
    if (!lifetime) return uses.size() + 1;
    for (size_t i = 0; i < uses.size(); ++i) {
        if (uses[i] == lifetime->lifetime.ident.text) return i;
    }
    return uses.size();
}

}  // namespace

void order_lifetime_params(syntax::Signature& sig) {
    const List<tok::Text> uses = lifetimes_in_inputs(sig);
    auto& pairs = sig.generics.params.pairs;
    // The commas stay where they were written (a trailing one included); the parameters move.
    List<Opt<syntax::Punct>> commas;
    for (auto& pair : pairs) commas.push_back(std::move(pair.sep));
    std::stable_sort(pairs.begin(), pairs.end(), [&uses](const auto& a, const auto& b) {
        return param_rank(a.value, uses) < param_rank(b.value, uses);
    });
    for (size_t i = 0; i < pairs.size(); ++i) pairs[i].sep = std::move(commas[i]);
}

syntax::Lifetime CollectLifetimes::next_lifetime(tok::Span span) {
    tok::Text name = tok::Text::numbered("life", next_index_++);
    while (contains(taken_, name)) name = tok::Text::numbered("life", next_index_++);
    syntax::Lifetime lifetime = syntax::make_lifetime(name, span);
    generated.push_back(lifetime);
    return lifetime;
}

List<tok::Text> lifetimes_in_scope(const syntax::Generics& outer, syntax::Signature& sig) {
    LifetimeNames walk;
    walk.visit_signature(sig);
    for (const auto& pair : outer.params.pairs) {
        if (const auto* param = pair.value.kind.get_if<syntax::LifetimeParam>()) {
            walk.names.push_back(param->lifetime.ident.text);
        }
    }
    return std::move(walk.names);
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
    syntax::TypeParamBound bound{syntax::make_lifetime("pinlift", span)};
    auto& pairs = node.bounds.pairs;
    pairs.insert(pairs.begin(), {std::move(bound), syntax::make_punct('+', span)});
    descend(*this, node);
}

}  // namespace pinlift
