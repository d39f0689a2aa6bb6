// Naming a signature's elided lifetimes, and putting `'pinlift` on its `impl Trait` arguments.
#include "lifetime.hpp"

#include <string>
#include <utility>

namespace pinlift {

syntax::Lifetime make_lifetime(std::string name, tok::Span span) {
    return syntax::Lifetime{tok::Punct{'\'', tok::Spacing::Joint, span}, tok::Ident{std::move(name), false, span}};
}

namespace {

// The walk behind CollectLifetimes: its three hooks hand over to the collector, every other
// node kind descends. The general lifetime hook stays the base one, so lifetimes used as
// bounds or declared by `for<...>` are passed over.
class CollectLifetimesWalk : public syntax::VisitMut {
public:
    explicit CollectLifetimesWalk(CollectLifetimes& collector) : collector_(collector) {}

    void visit_receiver(syntax::Receiver& node) override { collector_.visit_receiver(node); }

    void visit_type_reference(syntax::TypeReference& node) override {
        collector_.visit_opt_lifetime(node.and_, node.lifetime);
        visit_type(node.elem);
    }

    void visit_generic_argument(syntax::GenericArgument& node) override {
        if (auto* lifetime = node.kind.get_if<syntax::Lifetime>()) collector_.visit_lifetime(*lifetime);
        descend(*this, node);
    }

private:
    CollectLifetimes& collector_;
};

}  // namespace

syntax::Lifetime CollectLifetimes::next_lifetime(tok::Span span) {
    syntax::Lifetime lifetime = make_lifetime("life" + std::to_string(generated.size()), span);
    generated.push_back(lifetime);
    return lifetime;
}

void CollectLifetimes::visit_lifetime(syntax::Lifetime& lifetime) {
    if (lifetime.ident.text == "_") {
        // Spans cannot be joined: the apostrophe's stands for the whole `'_`.
        lifetime = next_lifetime(lifetime.apostrophe.span);
    } else {
        named.push_back(lifetime);
    }
}

void CollectLifetimes::visit_opt_lifetime(const syntax::Punct& reference_token,
                                          Opt<syntax::Lifetime>& lifetime_slot) {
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
    syntax::TypeParamBound bound{make_lifetime("pinlift", span)};
    auto& pairs = node.bounds.pairs;
    pairs.insert(pairs.begin(), {std::move(bound), tok::Punct{'+', tok::Spacing::Alone, span}});
    descend(*this, node);
}

}  // namespace pinlift
