// Parsing of the attribute's arguments into Args.
#include "args.hpp"

namespace pinlift {

namespace kw {

Result<Send> parse_send(syntax::Parser& input) {
    if (!input.peek_keyword("Send")) return input.expected("`Send`");
    return Send{input.bump().span};
}

}  // namespace kw

namespace args {

MacroError error() { return MacroError("expected #[pinlift] or #[pinlift(?Send)]", tok::Span::call_site()); }

Result<Args> try_parse(syntax::Parser& input) {
    if (!input.parse_optional_punct('?')) return Args{false};
    PL_CHECK(kw::parse_send(input));
    return Args{true};
}

}  // namespace args

Result<Args> parse_args(syntax::Parser& input) {
    // Whatever try_parse reported is dropped: users see only the one message.
    Result<Args> parsed = args::try_parse(input);
    if (!parsed.ok() || !input.eof()) return args::error();
    return parsed;
}

}  // namespace pinlift
