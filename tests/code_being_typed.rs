// Code as an editor has it while it is being typed, compiled with `--error-format=json` with the
// attribute and without it (the same text with the attribute lines left blank, so every line
// keeps its number). For each state:
// - the syntax errors are those of the build without the attribute, each once, at its place:
//   the compiler reports them when it parses the item, before it calls the attribute, and the
//   attribute's output, parsed again, must add none of its own (a member cut short is left
//   out of it, so nothing the compiler says of the function it recovered from one is either);
// - nothing is reported on an attribute line (no error of the macro's own);
// - the caller of the other methods compiles.

use std::env;
use std::fs;

#[path = "common/json.rs"]
mod json;
#[path = "common/proc_macro_lib.rs"]
mod proc_macro_lib;

use json::Json;
use proc_macro_lib::{deps_dir, json_diagnostics, newest_proc_macro};

/// Where the state is typed: a member of the trait or of the impl, in the middle (between `get`
/// and `put`) or at the end; or the body of a method, the trait's default or the impl's.
#[derive(Clone, Copy, PartialEq)]
enum Place {
    TraitMiddle,
    TraitEnd,
    ImplMiddle,
    ImplEnd,
    DefaultBody,
    ImplBody,
}

struct Case {
    typed: &'static str,
    place: Place,
    /// A member that does not read but may be one of a form the grammar does not know is
    /// written back; when the compiler's error on it also points at the item's `{`, the output
    /// cannot repeat it (the bridge gives the rebuilt braces one span), and it is reported twice.
    twice: bool,
}

use Place::*;

#[rustfmt::skip]
const CASES: &[Case] = &[
    Case { typed: "async fn ne", place: TraitMiddle, twice: false },
    Case { typed: "async fn ne", place: TraitEnd, twice: false },
    Case { typed: "async fn ne", place: ImplMiddle, twice: false },
    Case { typed: "async fn ne", place: ImplEnd, twice: false },
    Case { typed: "async fn new_thing(&self)", place: TraitMiddle, twice: false },
    Case { typed: "async fn new_thing(&self)", place: TraitEnd, twice: false },
    Case { typed: "async fn new_thing(&self)", place: ImplMiddle, twice: false },
    Case { typed: "async fn new_thing(&self)", place: ImplEnd, twice: false },
    // In the middle, a lone `pub` is the visibility of the member after it.
    Case { typed: "pub", place: TraitMiddle, twice: false },
    Case { typed: "pub", place: TraitEnd, twice: false },
    Case { typed: "pub", place: ImplMiddle, twice: false },
    Case { typed: "pub", place: ImplEnd, twice: false },
    Case { typed: "async fn put_all(&self, v: u8) -> ", place: TraitMiddle, twice: false },
    Case { typed: "async fn put_all(&self, v: u8) -> ", place: TraitEnd, twice: false },
    Case { typed: "async fn put_all(&self, v: u8) -> ", place: ImplMiddle, twice: false },
    Case { typed: "async fn put_all(&self, v: u8) -> ", place: ImplEnd, twice: false },
    Case { typed: "const LIMIT: u8 = 10", place: TraitMiddle, twice: false },
    // A member that ends in `;` but does not read is written back as it came.
    Case { typed: "fn typo(&self) -> u8 x;", place: TraitMiddle, twice: true },
    Case { typed: "const LIMIT: u8 = ;", place: ImplMiddle, twice: true },
    // Bodies are kept as their tokens.
    Case { typed: "let n = self.0.len(). }", place: DefaultBody, twice: false },
    Case { typed: "let n = self.0.len(). }", place: ImplBody, twice: false },
    Case { typed: "let n = self.get().await; self. }", place: DefaultBody, twice: false },
    Case { typed: "let n = self.get().await; self. }", place: ImplBody, twice: false },
    Case { typed: "let v = }", place: DefaultBody, twice: false },
    Case { typed: "let v = }", place: ImplBody, twice: false },
    Case { typed: "let n = 1; Self:: }", place: DefaultBody, twice: false },
    Case { typed: "let n = 1; Self:: }", place: ImplBody, twice: false },
];

/// The user crate with the state typed in its place; `typed` ends a body with its `}`.
fn source(case: &Case) -> String {
    let typed_at = |place, otherwise| if case.place == place { case.typed } else { otherwise };
    format!(
        "#[pinlift::pinlift]
pub trait Store {{
    async fn get(&self) -> u8;
    {}
    async fn put(&self, v: u8);
    async fn peek(&self) -> u8 {{ {}
    {}
}}

pub struct Memory(Vec<u8>);

#[pinlift::pinlift]
impl Store for Memory {{
    async fn get(&self) -> u8 {{ self.0[0] }}
    {}
    async fn put(&self, v: u8) {{ let _ = v; }}
    async fn peek(&self) -> u8 {{ {}
    {}
}}

pub async fn caller(store: &Memory) -> u8 {{
    store.put(1).await;
    store.get().await
}}
",
        typed_at(TraitMiddle, ""),
        typed_at(DefaultBody, "self.get().await }"),
        typed_at(TraitEnd, ""),
        typed_at(ImplMiddle, ""),
        typed_at(ImplBody, "self.0[0] }"),
        typed_at(ImplEnd, ""),
    )
}

fn describe(case: &Case) -> String {
    let place = match case.place {
        TraitMiddle => "in the middle of the trait",
        TraitEnd => "at the end of the trait",
        ImplMiddle => "in the middle of the impl",
        ImplEnd => "at the end of the impl",
        DefaultBody => "in a default body",
        ImplBody => "in an impl method's body",
    };
    format!("`{}` {place}", case.typed.trim())
}

/// One diagnostic as `line:column: message`, at its primary span.
fn located(diagnostic: &Json) -> Option<String> {
    let span = diagnostic.get("spans").items().iter().find(|s| s.get("is_primary").is_true())?;
    let number = |key| match span.get(key) {
        Json::Number(n) => Some(n.clone()),
        _ => None,
    };
    let message = diagnostic.get("message").as_str()?.lines().next()?;
    Some(format!("{}:{}: {message}", number("line_start")?, number("column_start")?))
}

fn is_error(diagnostic: &Json) -> bool {
    diagnostic.get("level").as_str() == Some("error")
}

/// What the compiler says, without a code, of a function it recovered from a syntax error.
const OF_RECOVERED_FUNCTIONS: &[&str] = &["associated function in `impl` without body"];

/// The errors without a code, which the parser reports.
fn syntax_errors(diagnostics: &[Json]) -> Vec<String> {
    let mut errors: Vec<String> = diagnostics
        .iter()
        .filter(|d| is_error(d) && d.get("code").get("code").as_str().is_none())
        .filter(|d| !OF_RECOVERED_FUNCTIONS.contains(&d.get("message").as_str().unwrap_or("")))
        .filter_map(located)
        .collect();
    errors.sort();
    errors
}

/// Every line a diagnostic or one of its notes points at.
fn lines_pointed_at(diagnostic: &Json, out: &mut Vec<usize>) {
    for span in diagnostic.get("spans").items() {
        if let Json::Number(n) = span.get("line_start") {
            out.extend(n.parse::<usize>().ok());
        }
    }
    for child in diagnostic.get("children").items() {
        lines_pointed_at(child, out);
    }
}

/// What is wrong with the build of `case` under the attribute, compared with the build without.
fn faults(case: &Case, with: &[Json], without: &[Json], source: &str) -> Vec<String> {
    let mut faults = Vec::new();
    let (with_errors, mut missing) = (syntax_errors(with), syntax_errors(without));
    if case.twice {
        missing = missing.iter().flat_map(|e| [e.clone(), e.clone()]).collect();
    }
    let mut extra = Vec::new();
    for error in with_errors {
        match missing.iter().position(|e| *e == error) {
            Some(i) => drop(missing.remove(i)),
            None => extra.push(error),
        }
    }
    if !missing.is_empty() {
        faults.push(format!("not reported: {missing:?}"));
    }
    if !extra.is_empty() {
        faults.push(format!("reported beyond the build without the attribute: {extra:?}"));
    }
    let lines: Vec<&str> = source.lines().collect();
    let caller = 1 + lines
        .iter()
        .position(|l| l.starts_with("pub async fn caller"))
        .expect("the case has a caller");
    for diagnostic in with.iter().filter(|d| is_error(d)) {
        let mut pointed = Vec::new();
        lines_pointed_at(diagnostic, &mut pointed);
        let message = located(diagnostic).unwrap_or_default();
        if pointed.iter().any(|&l| {
            l.checked_sub(1)
                .and_then(|i| lines.get(i))
                .map_or(false, |t| t.trim_start().starts_with("#["))
        }) {
            faults.push(format!("points at an attribute line: {message}"));
        }
        if pointed.iter().any(|&l| l >= caller) {
            faults.push(format!("the caller does not compile: {message}"));
        }
    }
    faults
}

#[test]
fn each_syntax_error_is_reported_where_the_compiler_reports_it_and_the_rest_still_compiles() {
    let deps = deps_dir();
    let proc_macro = newest_proc_macro(&deps);
    let dir = env::temp_dir().join(format!("pinlift-typing-{}", std::process::id()));
    fs::create_dir_all(&dir).expect("create scratch directory");
    let compile = |name: &str, text: &str| {
        let path = dir.join(name);
        fs::write(&path, text).expect("write case");
        json::parse_lines(&json_diagnostics(&path, &deps, &proc_macro, &dir))
    };

    let mut failures = Vec::new();
    for (i, case) in CASES.iter().enumerate() {
        let with = source(case);
        let without = with.replace("#[pinlift::pinlift]", "");
        let name = format!("case{i}");
        let found = faults(
            case,
            &compile(&format!("{name}.rs"), &with),
            &compile(&format!("{name}_without.rs"), &without),
            &with,
        );
        if !found.is_empty() {
            failures.push(format!("{} ({name}.rs):\n  {}", describe(case), found.join("\n  ")));
        }
    }
    let _ = fs::remove_dir_all(&dir);
    assert!(failures.is_empty(), "{}", failures.join("\n"));
}
