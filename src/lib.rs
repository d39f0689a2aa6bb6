//! The `#[pinlift]` attribute: makes traits with `async fn` methods usable as trait objects.
//!
//! Put `#[pinlift]` on a trait and on each of its impls. Every `async fn` in them is rewritten to
//! a plain `fn` returning `Pin<Box<dyn Future<Output = T> + Send + 'pinlift>>`, whose body is the
//! original one inside `Box::pin(async move { .. })`. `#[pinlift(?Send)]` leaves out the `Send`
//! bound, for futures that stay on one thread. Everything else in the item is left as written.
//!
//! Status: the attribute already checks the item and reports misuse where it is written; until
//! the rewriting is in place, a well-formed item passes through unchanged.
//!
//! This crate is only the bridge to the compiler: it hands the tokens to the C++ engine built by
//! `build.rs` and turns the engine's answer back into tokens. It knows nothing of Rust syntax.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::panic::{self, AssertUnwindSafe};

extern "C" {
    // Declared in engine/include/pinlift/abi.h; never unwinds.
    fn pinlift_expand(
        request: *const u8,
        request_len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> i32;
    fn pinlift_free(response: *mut u8, len: usize);
}

/// Rewrites the `async fn` methods of a trait or a trait impl into methods returning boxed futures.
#[proc_macro_attribute]
pub fn pinlift(args: TokenStream, item: TokenStream) -> TokenStream {
    // A panic here would be a bug in the bridge; the user still gets one clean diagnostic.
    match panic::catch_unwind(AssertUnwindSafe(|| expand(args, item))) {
        Ok(Ok(output)) => output,
        _ => internal_failure(),
    }
}

/// Why the bridge gave up; the user only ever sees `internal_failure()`.
struct Failure;

fn expand(args: TokenStream, item: TokenStream) -> Result<TokenStream, Failure> {
    let mut encoder = Encoder::default();
    encoder.stream(args);
    encoder.stream(item);
    let response = Response::new(&encoder.bytes)?;
    Decoder {
        bytes: response.bytes(),
        pos: 0,
        spans: &encoder.spans,
    }
    .response()
}

/// The engine's answer to one request, in the engine's buffer, freed when dropped (also when
/// decoding it panics).
struct Response {
    ptr: *mut u8,
    len: usize,
}

impl Response {
    fn new(request: &[u8]) -> Result<Response, Failure> {
        let mut ptr: *mut u8 = std::ptr::null_mut();
        let mut len: usize = 0;
        // SAFETY: the request buffer is valid for its length; the engine writes both out-pointers.
        let status = unsafe { pinlift_expand(request.as_ptr(), request.len(), &mut ptr, &mut len) };
        if status != 0 || ptr.is_null() {
            return Err(Failure);
        }
        Ok(Response { ptr, len })
    }

    fn bytes(&self) -> &[u8] {
        // SAFETY: on success the engine handed over `len` readable bytes, ours until freed.
        unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
    }
}

impl Drop for Response {
    fn drop(&mut self) {
        // SAFETY: the buffer came from pinlift_expand and is freed exactly once.
        unsafe { pinlift_free(self.ptr, self.len) }
    }
}

/// `::core::compile_error! { "pinlift failed internally" }` at the call site.
fn internal_failure() -> TokenStream {
    let punct = |ch, spacing| TokenTree::Punct(Punct::new(ch, spacing));
    let ident = |name| TokenTree::Ident(Ident::new(name, Span::call_site()));
    let message = TokenTree::Literal(Literal::string("pinlift failed internally"));
    let tokens = vec![
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        ident("core"),
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        ident("compile_error"),
        punct('!', Spacing::Alone),
        TokenTree::Group(Group::new(Delimiter::Brace, message.into())),
    ];
    tokens.into_iter().collect()
}

// ---- request encoding (format in engine/include/pinlift/abi.h)

const TAG_IDENT: u8 = 0;
const TAG_PUNCT: u8 = 1;
const TAG_LITERAL: u8 = 2;
const TAG_GROUP: u8 = 3;
const MIXED_SITE: u32 = 0x8000_0000;

/// Writes token streams as wire bytes, recording each token's span in encoding order.
#[derive(Default)]
struct Encoder {
    bytes: Vec<u8>,
    spans: Vec<Span>,
}

impl Encoder {
    /// Iterative, so that deeply nested input cannot exhaust the stack.
    fn stream(&mut self, stream: TokenStream) {
        let mut stack = vec![self.open(stream)];
        while let Some(top) = stack.last_mut() {
            match top.next() {
                Some(TokenTree::Group(group)) => {
                    self.u8(TAG_GROUP);
                    self.span(group.span());
                    self.span(group.span_open());
                    self.u8(delimiter_code(group.delimiter()));
                    let inner = self.open(group.stream());
                    stack.push(inner);
                }
                Some(tree) => self.leaf(tree),
                None => {
                    stack.pop();
                }
            }
        }
    }

    /// Writes a stream's count and returns its trees to be written after it.
    fn open(&mut self, stream: TokenStream) -> std::vec::IntoIter<TokenTree> {
        let trees: Vec<TokenTree> = stream.into_iter().collect();
        self.u32(trees.len() as u32);
        trees.into_iter()
    }

    fn leaf(&mut self, tree: TokenTree) {
        match tree {
            TokenTree::Ident(ident) => {
                self.u8(TAG_IDENT);
                self.span(ident.span());
                let text = ident.to_string();
                match text.strip_prefix("r#") {
                    Some(name) => {
                        self.u8(1);
                        self.text(name);
                    }
                    None => {
                        self.u8(0);
                        self.text(&text);
                    }
                }
            }
            TokenTree::Punct(punct) => {
                self.u8(TAG_PUNCT);
                self.span(punct.span());
                self.u8(punct.as_char() as u8);
                self.u8(u8::from(punct.spacing() == Spacing::Joint));
            }
            TokenTree::Literal(literal) => {
                self.u8(TAG_LITERAL);
                self.span(literal.span());
                self.text(&literal.to_string());
            }
            TokenTree::Group(_) => unreachable!("groups are written by stream()"),
        }
    }

    /// Records `span` in the table; wire location k + 1 names entry k.
    fn span(&mut self, span: Span) {
        self.spans.push(span);
        self.u32(self.spans.len() as u32);
    }

    fn text(&mut self, text: &str) {
        self.u32(text.len() as u32);
        self.bytes.extend_from_slice(text.as_bytes());
    }

    fn u8(&mut self, v: u8) {
        self.bytes.push(v);
    }

    fn u32(&mut self, v: u32) {
        self.bytes.extend_from_slice(&v.to_le_bytes());
    }
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

// ---- response decoding

/// One tree read from the response: a finished token, or a group whose trees follow.
enum Read {
    Tree(TokenTree),
    Open(OpenGroup),
}

/// A group whose trees are still being read.
struct OpenGroup {
    delimiter: Delimiter,
    span: Span,
    left: u32,
    trees: Vec<TokenTree>,
}

/// Reads the engine's response, checking every length, tag and span index.
struct Decoder<'a> {
    bytes: &'a [u8],
    pos: usize,
    spans: &'a [Span],
}

impl<'a> Decoder<'a> {
    fn response(mut self) -> Result<TokenStream, Failure> {
        let stream = self.stream()?;
        if self.pos != self.bytes.len() {
            return Err(Failure);
        }
        Ok(stream)
    }

    /// Iterative, with an explicit stack of open groups: tree() reads, this nests.
    fn stream(&mut self) -> Result<TokenStream, Failure> {
        let mut top = Vec::new();
        let mut top_left = self.u32()?;
        let mut open: Vec<OpenGroup> = Vec::new();
        loop {
            let left = match open.last_mut() {
                Some(group) => &mut group.left,
                None => &mut top_left,
            };
            if *left == 0 {
                let done = match open.pop() {
                    Some(done) => done,
                    None => return Ok(top.into_iter().collect()),
                };
                let mut group = Group::new(done.delimiter, done.trees.into_iter().collect());
                group.set_span(done.span);
                push_tree(&mut open, &mut top, TokenTree::Group(group));
                continue;
            }
            *left -= 1;
            match self.tree()? {
                Read::Tree(tree) => push_tree(&mut open, &mut top, tree),
                Read::Open(group) => open.push(group),
            }
        }
    }

    /// One tree; a group comes back open, with the count of trees still to be read into it.
    fn tree(&mut self) -> Result<Read, Failure> {
        let tag = self.u8()?;
        let span = self.span()?;
        let tree = match tag {
            TAG_IDENT => {
                let raw = self.flag()?;
                TokenTree::Ident(make_ident(self.text()?, raw, span)?)
            }
            TAG_PUNCT => {
                let ch = char::from(self.u8()?);
                let spacing = if self.flag()? {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                if !is_punct_char(ch) {
                    return Err(Failure);
                }
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            TAG_LITERAL => {
                let mut literal: Literal = self.text()?.parse().map_err(|_| Failure)?;
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            TAG_GROUP => {
                let _open_span = self.span()?; // proc_macro cannot set it apart from the group's
                let delimiter = match self.u8()? {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    _ => return Err(Failure),
                };
                return Ok(Read::Open(OpenGroup {
                    delimiter,
                    span,
                    left: self.u32()?,
                    trees: Vec::new(),
                }));
            }
            _ => return Err(Failure),
        };
        Ok(Read::Tree(tree))
    }

    /// Resolves a wire span: location 0 is the call site, k names table entry k - 1, and the
    /// high bit asks for mixed-site resolution located there.
    fn span(&mut self) -> Result<Span, Failure> {
        let bits = self.u32()?;
        let location = bits & !MIXED_SITE;
        let span = match location {
            0 => Span::call_site(),
            k => *self.spans.get(k as usize - 1).ok_or(Failure)?,
        };
        Ok(if bits & MIXED_SITE != 0 {
            span.resolved_at(Span::mixed_site())
        } else {
            span
        })
    }

    fn text(&mut self) -> Result<&'a str, Failure> {
        let len = self.u32()? as usize;
        let bytes = self.take(len)?;
        std::str::from_utf8(bytes).map_err(|_| Failure)
    }

    fn flag(&mut self) -> Result<bool, Failure> {
        match self.u8()? {
            0 => Ok(false),
            1 => Ok(true),
            _ => Err(Failure),
        }
    }

    fn u8(&mut self) -> Result<u8, Failure> {
        Ok(self.take(1)?[0])
    }

    fn u32(&mut self) -> Result<u32, Failure> {
        let b = self.take(4)?;
        Ok(u32::from_le_bytes([b[0], b[1], b[2], b[3]]))
    }

    fn take(&mut self, n: usize) -> Result<&'a [u8], Failure> {
        let end = self
            .pos
            .checked_add(n)
            .filter(|&end| end <= self.bytes.len())
            .ok_or(Failure)?;
        let bytes = &self.bytes[self.pos..end];
        self.pos = end;
        Ok(bytes)
    }
}

/// Appends a finished tree to the innermost open group, or to the top-level stream.
fn push_tree(open: &mut [OpenGroup], top: &mut Vec<TokenTree>, tree: TokenTree) {
    match open.last_mut() {
        Some(group) => group.trees.push(tree),
        None => top.push(tree),
    }
}

/// An identifier, refusing text that `Ident::new` would panic on where that is cheap to see;
/// anything subtler is caught by the `catch_unwind` in `pinlift`.
fn make_ident(text: &str, raw: bool, span: Span) -> Result<Ident, Failure> {
    let first = text.chars().next().ok_or(Failure)?;
    let ascii_ok = text
        .bytes()
        .all(|b| !b.is_ascii() || b.is_ascii_alphanumeric() || b == b'_');
    if first.is_ascii_digit() || !ascii_ok {
        return Err(Failure);
    }
    if raw {
        if matches!(text, "self" | "Self" | "super" | "crate" | "_") {
            return Err(Failure);
        }
        return Ok(Ident::new_raw(text, span));
    }
    Ok(Ident::new(text, span))
}

fn is_punct_char(ch: char) -> bool {
    "=<>!~+-*/%^&|@.,;:#$?'".contains(ch)
}
