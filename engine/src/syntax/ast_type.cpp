// Special members of the syntax tree's kinds of types, paths, generics and bounds, compiled once here.
#include "syntax/ast.hpp"

namespace pinlift::syntax {

PINLIFT_NODE_KINDS_DEFINE(PathArgs);
PINLIFT_NODE_KINDS_DEFINE(TypeParamBoundKind);
PINLIFT_NODE_KINDS_DEFINE(GenericParamKind);
PINLIFT_NODE_KINDS_DEFINE(WherePredicateKind);
PINLIFT_NODE_KINDS_DEFINE(TypeKind);
PINLIFT_NODE_KINDS_DEFINE(GenericArgumentKind);

}  // namespace pinlift::syntax
