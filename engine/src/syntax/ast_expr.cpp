// Special members of the syntax tree's expression kinds, compiled once here.
#include "syntax/ast.hpp"

namespace pinlift::syntax {

PINLIFT_NODE_KINDS_DEFINE(ExprKind);

}  // namespace pinlift::syntax
