/* The C ABI between the Rust proc-macro bridge and the C++ engine. */
#ifndef PINLIFT_ABI_H
#define PINLIFT_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Wire format. All integers little-endian.
 *
 *   request  = stream(args) stream(item) stream(invoked_as)
 *   response = stream(output)
 *   stream   = u32 count, count * tree
 *
 * `invoked_as` is the path the attribute was written with (`pinlift`, `pl::pinlift`), where the
 * bridge can tell (else no trees): a method that another macro's attribute reads first is
 * rewritten after it by the attribute reached through that path again (see pinlift_expand_method).
 *
 * Request trees carry no spans: the bridge numbers its input spans in the order the trees come,
 * across both streams, one entry per ident, punct and literal and two per group (the whole
 * group, then its opening delimiter), taken before the group's own trees.
 *   request tree = u8 tag, then by tag:
 *     0 ident   : u32 len, len bytes of UTF-8 text as the compiler prints it (`r#` when raw)
 *     1 punct   : u8 character (ASCII), u8 spacing (0 alone, 1 joint)
 *     2 literal : u32 len, len bytes of UTF-8 source text
 *     3 group   : u8 delimiter (0 paren, 1 brace, 2 bracket, 3 none), stream
 *
 *   response tree = u8 tag, then by tag:
 *     0 ident   : u32 span, u8 raw (0/1), u32 len, len bytes of UTF-8 text (without `r#`)
 *     1 punct   : u32 span, u8 character (ASCII), u8 spacing (0 alone, 1 joint)
 *     2 literal : u32 span, u32 len, len bytes of UTF-8 source text
 *     3 group   : u32 span, u32 open span, u8 delimiter, stream
 *     4 input   : u32 location k > 0 of an input tree: that tree exactly as the compiler handed
 *                 it over, a group with everything inside it. Entry k - 1 must be a tree, not a
 *                 group's opening delimiter; no bit above the location is set.
 *     5 source  : u32 count > 0, u32 len, len bytes of UTF-8 source text: `count` trees (they
 *                 count as that many in their stream's count), which the compiler lexes at the
 *                 call site. Sent only for text that lexes back into exactly the trees the
 *                 engine built, spacing included: no literals, no raw or non-ASCII identifiers,
 *                 no invisible groups, every span the call site.
 *
 * A span is a handle the bridge resolves. Low 29 bits, the location: 0 is the call site, k > 0
 * is entry k - 1 of the bridge's table of input spans. Bit 29 set: the closing delimiter of that
 * entry, which must be a group. Bits 31 and 30 choose the resolution at that location: bit 31
 * mixed-site (`x.resolved_at(Span::mixed_site())`), bit 30 the call site's
 * (`Span::call_site().located_at(x)`), neither the input's own; both set is malformed.
 */

/* Expands one attribute invocation. Always returns 0 with `*out` set to a response (a failure
 * becomes `::core::compile_error!` tokens inside it), unless memory for the response itself
 * could not be had: then returns nonzero and leaves `*out` null. Null `out` or `out_len` also
 * returns nonzero, with nothing written. Never unwinds. */
int32_t pinlift_expand(const uint8_t* request, size_t request_len, uint8_t** out, size_t* out_len);

/* The same for the helper attribute `#[pinlift::__method(ARGS)]` that #[pinlift] puts on a method
 * with another macro's attribute: the request's args are ARGS, its item the method as that macro
 * left it; the response is the method rewritten. */
int32_t pinlift_expand_method(const uint8_t* request, size_t request_len, uint8_t** out, size_t* out_len);

/* Frees a response returned by pinlift_expand or pinlift_expand_method. */
void pinlift_free(uint8_t* response, size_t len);

#ifdef __cplusplus
}
#endif

#endif /* PINLIFT_ABI_H */
