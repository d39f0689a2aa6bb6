// Mistakes in the user's own code, compiled with `--error-format=json`: no place the compiler
// points at, and no fix it suggests, may lie on an attribute line.
//
// A diagnostic or suggestion on `#[pinlift]` tells the user nothing, and a fix applied there
// (`cargo fix --broken-code`, an editor's quick fix) rewrites the attribute into generated code.
// The cases are the UI cases whose mistake is in the code the attribute rewrites; the macro's own
// messages about the attribute's arguments or the item's kind belong on the attribute.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};

#[path = "common/json.rs"]
mod json;
#[path = "common/proc_macro_lib.rs"]
mod proc_macro_lib;

use json::Json;
use proc_macro_lib::{deps_dir, json_diagnostics, newest_proc_macro};

const USER_MISTAKES: &[&str] = &[
    "attribute_on_one_side",
    "bodyless_impl_fn",
    "default_method_on_dyn",
    "early_return_type",
    "incompatible_return_type",
    "missing_method",
    "missing_tail",
    "parameter_outlives",
    "returned_borrow",
    "type_error_in_async_body",
    "wrong_return_type",
];

#[test]
fn no_diagnostic_or_suggestion_on_an_attribute_line() {
    let ui_dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests").join("ui");
    let deps = deps_dir();
    let proc_macro = newest_proc_macro(&deps);
    let out_dir = env::temp_dir().join(format!("pinlift-json-{}", std::process::id()));
    fs::create_dir_all(&out_dir).expect("create scratch directory");

    let mut faults = Vec::new();
    for name in USER_MISTAKES {
        let case = ui_dir.join(format!("{name}.rs"));
        let source = fs::read_to_string(&case).expect("read case");
        let diagnostics = json::parse_lines(&json_diagnostics(&case, &deps, &proc_macro, &out_dir));
        // A case the compiler accepts would pass without showing anything.
        assert!(
            diagnostics.iter().any(|d| d.get("level").as_str() == Some("error")),
            "{name}: no error reported"
        );
        for diagnostic in &diagnostics {
            for (level, span) in places(diagnostic) {
                if let Some(line) = attribute_line(span, &case, &source) {
                    faults.push(format!(
                        "{name}.rs:{line}: {} ({})",
                        diagnostic.get("message").as_str().unwrap_or(""),
                        what(level, span)
                    ));
                }
            }
        }
    }
    let _ = fs::remove_dir_all(&out_dir);
    assert!(faults.is_empty(), "diagnostics on attribute lines:\n{}", faults.join("\n"));
}

// A future called for and not awaited gets one warning, from whichever side knows it on this
// compiler: the future's type, or the trait method where the compiler does not warn of the type.
// Both say what an unused future does, and neither offers `let _ = ...`, which drops it.
#[test]
fn a_future_not_awaited_warns_once_without_a_fix_that_drops_it() {
    let case =
        Path::new(env!("CARGO_MANIFEST_DIR")).join("tests").join("ui").join("forgotten_await.rs");
    let deps = deps_dir();
    let proc_macro = newest_proc_macro(&deps);
    let out_dir = env::temp_dir().join(format!("pinlift-await-{}", std::process::id()));
    fs::create_dir_all(&out_dir).expect("create scratch directory");
    let diagnostics = json::parse_lines(&json_diagnostics(&case, &deps, &proc_macro, &out_dir));
    let _ = fs::remove_dir_all(&out_dir);

    let located: Vec<&Json> =
        diagnostics.iter().filter(|d| !d.get("spans").items().is_empty()).collect();
    let lines: Vec<String> = located.iter().map(|d| primary_line(d)).collect();
    let messages: Vec<&str> = located.iter().filter_map(|d| d.get("message").as_str()).collect();
    assert_eq!(lines, ["11", "15"], "one warning per unawaited call: {messages:?}");
    for diagnostic in located {
        assert_eq!(diagnostic.get("code").get("code").as_str(), Some("unused_must_use"));
        let said: Vec<&str> = std::iter::once(diagnostic)
            .chain(diagnostic.get("children").items())
            .filter_map(|d| d.get("message").as_str())
            .collect();
        assert!(said.contains(&"futures do nothing unless you `.await` or poll them"), "{said:?}");
        let fixes: Vec<&Json> = places(diagnostic)
            .into_iter()
            .map(|(_, span)| span)
            .filter(|span| span.get("suggested_replacement").as_str().is_some())
            .collect();
        assert!(fixes.is_empty(), "a fix is offered: {fixes:?}");
    }
}

fn primary_line(diagnostic: &Json) -> String {
    let spans = diagnostic.get("spans").items();
    match spans.iter().find(|s| s.get("is_primary").is_true()).map(|s| s.get("line_start")) {
        Some(Json::Number(n)) => n.clone(),
        _ => String::from("?"),
    }
}

/// Every span a diagnostic shows or edits, with the level of what shows it: its own, and its
/// notes' and suggestions'. The macro backtrace (`expansion`) is the compiler's account of where
/// the code came from, not a place it points the user to.
fn places(diagnostic: &Json) -> Vec<(&str, &Json)> {
    let level = diagnostic.get("level").as_str().unwrap_or("");
    let mut spans: Vec<(&str, &Json)> =
        diagnostic.get("spans").items().iter().map(|span| (level, span)).collect();
    for child in diagnostic.get("children").items() {
        spans.extend(places(child));
    }
    spans
}

/// The line number of `span` when it starts on an attribute line of the case.
fn attribute_line(span: &Json, case: &Path, source: &str) -> Option<usize> {
    let file = PathBuf::from(span.get("file_name").as_str()?);
    if file != case {
        return None;
    }
    let line: usize = match span.get("line_start") {
        Json::Number(n) => n.parse().ok()?,
        _ => return None,
    };
    let text = source.lines().nth(line.checked_sub(1)?)?;
    if text.trim_start().starts_with("#[") {
        Some(line)
    } else {
        None
    }
}

fn what(level: &str, span: &Json) -> String {
    match span.get("suggested_replacement").as_str() {
        Some(replacement) => format!("{level}: a fix replacing it with `{replacement}`"),
        None if span.get("is_primary").is_true() => format!("{level}: primary span"),
        None => format!("{level}: label `{}`", span.get("label").as_str().unwrap_or("")),
    }
}
