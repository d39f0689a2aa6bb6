// Special members of the syntax tree's kinds of patterns, statements, arguments and members, compiled once here.
#include "syntax/ast.hpp"

namespace pinlift::syntax {

PINLIFT_NODE_KINDS_DEFINE(PatKind);
PINLIFT_NODE_KINDS_DEFINE(NestedItemKind);
PINLIFT_NODE_KINDS_DEFINE(StmtKind);
PINLIFT_NODE_KINDS_DEFINE(FnArgKind);
PINLIFT_NODE_KINDS_DEFINE(TraitItemKind);
PINLIFT_NODE_KINDS_DEFINE(ImplItemKind);

}  // namespace pinlift::syntax
