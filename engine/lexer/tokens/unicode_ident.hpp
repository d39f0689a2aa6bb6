// Unicode identifier classes (XID_Start, XID_Continue) and pattern whitespace for the lexer.
#pragma once

namespace pinlift::tok {

bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);
// Rust's whitespace: Unicode Pattern_White_Space.
bool is_pattern_whitespace(char32_t c);

}  // namespace pinlift::tok
