// VisitMut: the mutable traversal of the syntax tree, one overridable hook per node kind.
#pragma once

#include "syntax/ast.hpp"

namespace pinlift::syntax {

// The one list of node kinds: it declares the hooks, their default bodies and the `descend`
// overloads, so a node kind cannot have a hook without a descent or the other way round.
// Each hook is the entry point for running a visitor over a node of that kind.
#define PINLIFT_VISIT_NODES(X)                       \
    /* tokens, names, paths, attributes */           \
    X(ident, Ident)                                  \
    X(lifetime, Lifetime)                            \
    X(path, Path)                                    \
    X(path_segment, PathSegment)                     \
    X(angle_bracketed_args, AngleBracketedArgs)      \
    X(parenthesized_args, ParenthesizedArgs)         \
    X(generic_argument, GenericArgument)             \
    X(assoc_type, AssocType)                         \
    X(assoc_const, AssocConst)                       \
    X(constraint, Constraint)                        \
    X(qself, QSelf)                                  \
    X(attribute, Attribute)                          \
    X(macro, Macro)                                  \
    X(member, Member)                                \
    /* generics and bounds */                        \
    X(generics, Generics)                            \
    X(generic_param, GenericParam)                   \
    X(lifetime_param, LifetimeParam)                 \
    X(type_param, TypeParam)                         \
    X(const_param, ConstParam)                       \
    X(bound_lifetimes, BoundLifetimes)               \
    X(type_param_bound, TypeParamBound)              \
    X(trait_bound, TraitBound)                       \
    X(precise_capture, PreciseCapture)               \
    X(where_clause, WhereClause)                     \
    X(where_predicate, WherePredicate)               \
    X(predicate_lifetime, PredicateLifetime)         \
    X(predicate_type, PredicateType)                 \
    /* types */                                      \
    X(type, Type)                                    \
    X(type_path, TypePath)                           \
    X(type_reference, TypeReference)                 \
    X(type_ptr, TypePtr)                             \
    X(type_slice, TypeSlice)                         \
    X(type_array, TypeArray)                         \
    X(type_tuple, TypeTuple)                         \
    X(type_paren, TypeParen)                         \
    X(type_never, TypeNever)                         \
    X(type_infer, TypeInfer)                         \
    X(type_bare_fn, TypeBareFn)                      \
    X(bare_fn_arg, BareFnArg)                        \
    X(bare_variadic, BareVariadic)                   \
    X(type_trait_object, TypeTraitObject)            \
    X(type_impl_trait, TypeImplTrait)                \
    X(type_macro, TypeMacro)                         \
    X(type_group, TypeGroup)                         \
    X(return_type, ReturnType)                       \
    /* patterns */                                   \
    X(pat, Pat)                                      \
    X(pat_ident, PatIdent)                           \
    X(pat_wild, PatWild)                             \
    X(pat_lit, PatLit)                               \
    X(pat_path, PatPath)                             \
    X(pat_range, PatRange)                           \
    X(pat_reference, PatReference)                   \
    X(pat_rest, PatRest)                             \
    X(pat_slice, PatSlice)                           \
    X(pat_struct, PatStruct)                         \
    X(field_pat, FieldPat)                           \
    X(pat_tuple, PatTuple)                           \
    X(pat_tuple_struct, PatTupleStruct)              \
    X(pat_paren, PatParen)                           \
    X(pat_or, PatOr)                                 \
    X(pat_macro, PatMacro)                           \
    X(pat_group, PatGroup)                           \
    X(pat_box, PatBox)                               \
    /* expressions: tokens, and paths in patterns */ \
    X(expr, Expr)                                    \
    X(expr_path, ExprPath)                           \
    /* blocks */                                     \
    X(block, Block)                                  \
    /* signatures, traits, impl blocks */            \
    X(signature, Signature)                          \
    X(fn_arg, FnArg)                                 \
    X(receiver, Receiver)                            \
    X(pat_type, PatType)                             \
    X(variadic, Variadic)                            \
    X(trait_item, TraitItem)                         \
    X(trait_item_fn, TraitItemFn)                    \
    X(impl_item, ImplItem)                           \
    X(impl_item_fn, ImplItemFn)                      \
    X(item_trait, ItemTrait)                         \
    X(item_impl, ItemImpl)

class VisitMut;

// Visits the children of `node` through `v`'s hooks, in source order. A node that is a choice
// of kinds (Type, Pat, GenericArgument, ...) hands its alternative to that kind's hook.
#define PINLIFT_DECLARE_DESCEND(name, Node) void descend(VisitMut& v, Node& node);
PINLIFT_VISIT_NODES(PINLIFT_DECLARE_DESCEND)
#undef PINLIFT_DECLARE_DESCEND

// Base of every mutable visitor. Each default hook calls `descend`; an overriding hook does its
// work and then calls `descend(*this, node)`, or does not, to stop the walk below that node.
// Replacing a node is assignment through the hook's reference; descending afterwards walks the
// replacement.
//
// What reaches which hook:
// - visit_type for every type, visit_expr for every expression (array lengths, const
//   arguments, literal and range-bound patterns), visit_pat for every pattern, each type and
//   pattern then dispatching to its kind's hook.
// - visit_expr_path for paths used as patterns (a PatPath); visit_type_path for every type written as a path (a qualified self type too).
//   Paths of struct and tuple-struct patterns, attributes, macro invocations,
//   trait bounds and implemented traits reach visit_path only. Every path reaches visit_path,
//   whose descent visits each segment's identifier and arguments.
// - visit_ident for identifiers outside paths too: field names, binding names,
//   generic-parameter and associated-item names, and each lifetime's identifier.
// - Keywords (`self` of a receiver, `fn`, `as`, ...) are tokens, not identifiers: never visited.
// - Token runs (macro contents, attribute arguments, members kept as tokens) are not entered,
//   nor are expressions (kept as tokens: visit_expr gets them whole) and the statements of a
//   block (syntax/body.hpp walks those).
// - Invisible groups are printing detail: what a node holds inside one is visited as usual.
// - Where a node's generics are split by other parts (a signature's where-clause follows its
//   return type), its parameters and where-clause are visited where they are written and
//   visit_generics is not called; visit_generics serves a Generics visited on its own.
class VisitMut {
public:
    VisitMut() = default;
    VisitMut(const VisitMut&) = default;
    VisitMut& operator=(const VisitMut&) = default;
    virtual ~VisitMut() = default;

#define PINLIFT_DECLARE_HOOK(name, Node) virtual void visit_##name(Node& node);
    PINLIFT_VISIT_NODES(PINLIFT_DECLARE_HOOK)
#undef PINLIFT_DECLARE_HOOK
};

// Visits the arguments of one path segment (angle-bracketed or parenthesised), not its
// identifier: for path hooks that handle segment identifiers themselves.
void visit_path_arguments(VisitMut& v, PathSegment& segment);

}  // namespace pinlift::syntax
