//! `#[dump]`: writes each token of the item it is on to standard error, one a line, as its text
//! and its span (`TEXT #CONTEXT bytes(START..END)`), and gives the item back unchanged. Written
//! beneath `#[pinlift]`, it shows the spans of what pinlift wrote, syntax contexts included.

extern crate proc_macro;

use proc_macro::{Delimiter, Span, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn dump(_args: TokenStream, item: TokenStream) -> TokenStream {
    let mut lines = String::new();
    write_stream(item.clone(), &mut lines);
    eprint!("{lines}");
    item
}

fn write_stream(stream: TokenStream, lines: &mut String) {
    for tree in stream {
        match tree {
            TokenTree::Group(group) => {
                let (open, close) = delimiters(group.delimiter());
                write_token(open, group.span_open(), lines);
                write_stream(group.stream(), lines);
                write_token(close, group.span_close(), lines);
            }
            other => write_token(&other.to_string(), other.span(), lines),
        }
    }
}

fn delimiters(delimiter: Delimiter) -> (&'static str, &'static str) {
    match delimiter {
        Delimiter::Parenthesis => ("(", ")"),
        Delimiter::Brace => ("{", "}"),
        Delimiter::Bracket => ("[", "]"),
        Delimiter::None => ("«", "»"),
    }
}

fn write_token(text: &str, span: Span, lines: &mut String) {
    lines.push_str(text);
    lines.push(' ');
    lines.push_str(&format!("{span:?}"));
    lines.push('\n');
}
