//! `#[record]` and `#[record(skip(NAME, ..))]`: a test attribute that reads a function's
//! signature as tracing attributes do. Each binding of the arguments' patterns, but `self` and
//! the skipped ones, is recorded with its `Debug` value when the function is called, through
//! `crate::record(Vec<String>)`; skipping a name that the signature does not bind is an error.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::iter::FromIterator;
use std::str::FromStr;

#[proc_macro_attribute]
pub fn record(args: TokenStream, item: TokenStream) -> TokenStream {
    let skipped = skipped_names(args);
    let mut tokens: Vec<TokenTree> = item.into_iter().collect();
    let bindings = match params(&tokens) {
        Some(params) => bindings(&params),
        None => return error("expected a function"),
    };
    for name in &skipped {
        if name != "self" && !bindings.iter().any(|b| &b.to_string() == name) {
            return error("attempting to skip non-existent parameter");
        }
    }
    let recorded: Vec<Ident> =
        bindings.into_iter().filter(|b| !skipped.contains(&b.to_string())).collect();
    let body = match tokens.last_mut() {
        Some(TokenTree::Group(body)) if body.delimiter() == Delimiter::Brace => body,
        _ => return error("expected a function with a body"),
    };
    let mut stream = recording(&recorded);
    stream.extend(body.stream());
    *body = Group::new(Delimiter::Brace, stream);
    TokenStream::from_iter(tokens)
}

fn error(message: &str) -> TokenStream {
    TokenStream::from_str(&format!("compile_error!({:?});", message)).unwrap()
}

/// The names in `skip(..)`.
fn skipped_names(args: TokenStream) -> Vec<String> {
    let mut names = Vec::new();
    let mut args = args.into_iter();
    while let Some(tree) = args.next() {
        if let (TokenTree::Ident(skip), Some(TokenTree::Group(list))) = (&tree, args.next()) {
            if skip.to_string() == "skip" {
                names.extend(list.stream().into_iter().filter_map(|t| match t {
                    TokenTree::Ident(name) => Some(name.to_string()),
                    _ => None,
                }));
            }
        }
    }
    names
}

/// The arguments of `fn NAME<..>(..)`, each as its tokens.
fn params(tokens: &[TokenTree]) -> Option<Vec<Vec<TokenTree>>> {
    let at_fn =
        tokens.iter().position(|t| matches!(t, TokenTree::Ident(i) if i.to_string() == "fn"))?;
    let mut depth = 0;
    for tree in &tokens[at_fn + 2..] {
        match tree {
            TokenTree::Punct(p) if p.as_char() == '<' => depth += 1,
            TokenTree::Punct(p) if p.as_char() == '>' => depth -= 1,
            TokenTree::Group(g) if depth == 0 && g.delimiter() == Delimiter::Parenthesis => {
                return Some(split_at_commas(g.stream()));
            }
            _ => {}
        }
    }
    None
}

fn split_at_commas(stream: TokenStream) -> Vec<Vec<TokenTree>> {
    let mut out = vec![Vec::new()];
    for tree in stream {
        match &tree {
            TokenTree::Punct(p) if p.as_char() == ',' => out.push(Vec::new()),
            _ => out.last_mut().unwrap().push(tree),
        }
    }
    out.retain(|param| !param.is_empty());
    out
}

/// What each argument's pattern binds: the identifiers of the tokens before its type, but
/// keywords, `self`, lifetimes, field names (`x: a`) and paths (`Point { .. }`, `Pair(..)`).
fn bindings(params: &[Vec<TokenTree>]) -> Vec<Ident> {
    let mut out = Vec::new();
    for param in params {
        let colon = param.iter().enumerate().position(|(i, t)| is_type_colon(param, i, t));
        let pattern = &param[..colon.unwrap_or(param.len())];
        add_bindings(pattern, &mut out);
    }
    out
}

fn is_type_colon(param: &[TokenTree], i: usize, tree: &TokenTree) -> bool {
    let is_colon =
        |t: Option<&TokenTree>| matches!(t, Some(TokenTree::Punct(p)) if p.as_char() == ':');
    is_colon(Some(tree)) && !is_colon(param.get(i + 1)) && (i == 0 || !is_colon(param.get(i - 1)))
}

fn add_bindings(pattern: &[TokenTree], out: &mut Vec<Ident>) {
    for (i, tree) in pattern.iter().enumerate() {
        match tree {
            TokenTree::Group(group) => {
                let inner: Vec<TokenTree> = group.stream().into_iter().collect();
                add_bindings(&inner, out);
            }
            TokenTree::Ident(ident) => {
                let text = ident.to_string();
                let keyword = ["mut", "ref", "_", "self"].contains(&text.as_str());
                let path = text.starts_with(char::is_uppercase);
                let field =
                    matches!(pattern.get(i + 1), Some(TokenTree::Punct(p)) if p.as_char() == ':');
                let lifetime =
                    i > 0 && matches!(&pattern[i - 1], TokenTree::Punct(p) if p.as_char() == '\'');
                if !keyword && !path && !field && !lifetime {
                    out.push(ident.clone());
                }
            }
            _ => {}
        }
    }
}

/// `crate::record(vec![format!("NAME={:?}", NAME), ..]);`, each NAME the signature's own token.
fn recording(bindings: &[Ident]) -> TokenStream {
    let mut entries = TokenStream::new();
    for binding in bindings {
        let format = format!("{}={{:?}}", binding);
        let mut args = TokenStream::from_iter(vec![
            TokenTree::Literal(Literal::string(&format)),
            TokenTree::Punct(Punct::new(',', Spacing::Alone)),
        ]);
        args.extend(Some(TokenTree::Ident(binding.clone())));
        entries.extend(TokenStream::from_str("::std::format!").unwrap());
        entries.extend(Some(TokenTree::Group(Group::new(Delimiter::Parenthesis, args))));
        entries.extend(Some(TokenTree::Punct(Punct::new(',', Spacing::Alone))));
    }
    let mut call = TokenStream::from_str("crate::record").unwrap();
    let list = TokenStream::from_iter(vec![
        TokenTree::Ident(Ident::new("vec", Span::call_site())),
        TokenTree::Punct(Punct::new('!', Spacing::Alone)),
        TokenTree::Group(Group::new(Delimiter::Bracket, entries)),
    ]);
    call.extend(Some(TokenTree::Group(Group::new(Delimiter::Parenthesis, list))));
    call.extend(Some(TokenTree::Punct(Punct::new(';', Spacing::Alone))));
    call
}
