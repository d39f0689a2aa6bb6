// Printing: syntax-tree nodes back to tokens. An untouched tree prints as the tokens it was
// parsed from, spans included.
#pragma once

#include "syntax/ast.hpp"

namespace pinlift::syntax {

void print(const Lifetime& node, TokenStream& out);
// A separated list: each value, then the separator it owns. Printed outside this file: Bounds
// and Punctuated<Lifetime>.
template <class T, class P>
void print(const Punctuated<T, P>& list, TokenStream& out);
void print(const Attribute& node, TokenStream& out);
void print(const List<Attribute>& attrs, TokenStream& out);
void print(const Visibility& node, TokenStream& out);
void print(const Path& node, TokenStream& out);
void print(const Opt<QSelf>& qself, const Path& path, TokenStream& out);
void print(const AngleBracketedArgs& node, TokenStream& out);
void print(const GenericArgument& node, TokenStream& out);
void print(const Macro& node, TokenStream& out);
// The `<...>` list only; lifetimes first, then type and const parameters.
void print(const Generics& node, TokenStream& out);
void print(const GenericParam& node, TokenStream& out);
void print(const WhereClause& node, TokenStream& out);
void print(const Opt<WhereClause>& node, TokenStream& out);
void print(const WherePredicate& node, TokenStream& out);
void print(const BoundLifetimes& node, TokenStream& out);
void print(const TypeParamBound& node, TokenStream& out);
void print(const Type& node, TokenStream& out);
void print(const ReturnType& node, TokenStream& out);
void print(const Pat& node, TokenStream& out);
void print(const Expr& node, TokenStream& out);
void print(const Block& node, TokenStream& out);
void print(const FnArg& node, TokenStream& out);
void print(const Signature& node, TokenStream& out);  // where-clause after the return type
void print(const TraitItem& node, TokenStream& out);
void print(const ImplItem& node, TokenStream& out);
void print(const ItemTrait& node, TokenStream& out);
void print(const ItemImpl& node, TokenStream& out);

template <class Node>
TokenStream to_tokens(const Node& node) {
    TokenStream out;
    print(node, out);
    return out;
}

}  // namespace pinlift::syntax
