// Copy of every node family of the syntax tree, compiled once here.
#include "syntax/ast.hpp"

namespace pinlift::syntax {

PINLIFT_NODE_KINDS_DEFINE(PathArgs);
PINLIFT_NODE_KINDS_DEFINE(CapturedParam);
PINLIFT_NODE_KINDS_DEFINE(TypeParamBoundKind);
PINLIFT_NODE_KINDS_DEFINE(GenericParamKind);
PINLIFT_NODE_KINDS_DEFINE(WherePredicateKind);
PINLIFT_NODE_KINDS_DEFINE(TypeKind);
PINLIFT_NODE_KINDS_DEFINE(GenericArgumentKind);
PINLIFT_NODE_KINDS_DEFINE(MemberKind);
PINLIFT_NODE_KINDS_DEFINE(PatKind);
PINLIFT_NODE_KINDS_DEFINE(FnArgKind);
PINLIFT_NODE_KINDS_DEFINE(TraitItemKind);
PINLIFT_NODE_KINDS_DEFINE(ImplItemKind);

}  // namespace pinlift::syntax
