// Compiles every tests/ui/*.rs with the real compiler and compares its diagnostics with the .stderr beside it.
//
// Each case is compiled by `rustc` (from RUSTC, else PATH) against the proc-macro that cargo built
// for this test. Diagnostics are read from the compiler's JSON and written one line per location:
// the diagnostic as the compiler's short form gives it (`$DIR/case.rs:LINE:COL: error: message`),
// then, indented, each further place it points at: its labels, and its notes and help with their
// suggested replacements. So a change of message or position fails while the compiler's prose
// around it may differ between versions. `PINLIFT_BLESS=1 cargo test --test ui` rewrites the
// expected files and records the compiler's version in tests/ui/recorded-with.txt. Another
// compiler release words its own messages and notes differently (1.63 drops the labels after
// `mismatched types`), so under one the indented lines are left out and the diagnostics that
// carry an error code are compared by location and code only, with a note on stderr; those
// without a code, the macro's own messages among them, are still compared whole.

use std::env;
use std::fs;
use std::io::Write as _;
use std::path::{Path, PathBuf};
use std::process::Command;

#[path = "common/json.rs"]
mod json;
#[path = "common/proc_macro_lib.rs"]
mod proc_macro_lib;

use json::Json;
use proc_macro_lib::{deps_dir, json_diagnostics, newest_proc_macro};

#[test]
fn ui() {
    let ui_dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests").join("ui");
    let deps = deps_dir();
    let proc_macro = newest_proc_macro(&deps);
    let out_dir = env::temp_dir().join(format!("pinlift-ui-{}", std::process::id()));
    fs::create_dir_all(&out_dir).expect("create scratch directory");
    let bless = env::var_os("PINLIFT_BLESS").map_or(false, |v| v == "1");
    let compiler = rustc_version();
    let recorded_path = ui_dir.join("recorded-with.txt");
    let recorded = fs::read_to_string(&recorded_path).unwrap_or_default();
    let same_release = bless || release(&recorded) == release(&compiler);
    if bless {
        fs::write(&recorded_path, format!("{compiler}\n")).expect("write recorded-with.txt");
    } else if !same_release {
        // Straight to the process's stderr: the test harness captures `eprintln!`.
        let _ = writeln!(
            std::io::stderr(),
            "note: UI expectations were recorded with {}; under {} diagnostics with an error code \
             are compared by location and code only",
            recorded.trim(),
            compiler
        );
    }

    let mut cases: Vec<PathBuf> = fs::read_dir(&ui_dir)
        .expect("read tests/ui")
        .filter_map(|e| e.ok().map(|e| e.path()))
        .filter(|p| p.extension().map_or(false, |e| e == "rs"))
        .collect();
    cases.sort();
    assert!(!cases.is_empty(), "no cases in {}", ui_dir.display());

    let mut failures = Vec::new();
    let mut too_new = Vec::new();
    for case in &cases {
        if !bless && !release_at_least(&compiler, needed_release(case)) {
            too_new.push(case.file_name().unwrap_or_default().to_string_lossy().into_owned());
            continue;
        }
        let actual = diagnostics(case, &ui_dir, &proc_macro, &deps, &out_dir);
        let expected_path = case.with_extension("stderr");
        if bless {
            fs::write(&expected_path, &actual).expect("write .stderr");
            continue;
        }
        // A case without an expectation fails, so that a new case is never accepted unread.
        let expected = match fs::read_to_string(&expected_path) {
            Ok(text) => text.replace("\r\n", "\n"),
            Err(_) => String::from("(missing)\n"),
        };
        if compared(&expected, same_release) != compared(&actual, same_release) {
            failures.push(format!(
                "{}\n--- expected ({})\n{}--- actual\n{}",
                case.display(),
                expected_path.display(),
                expected,
                actual
            ));
        }
    }
    let _ = fs::remove_dir_all(&out_dir);
    if !too_new.is_empty() {
        let _ = writeln!(
            std::io::stderr(),
            "note: {compiler} is too old for {}: skipped",
            too_new.join(", ")
        );
    }
    assert!(
        failures.is_empty(),
        "{} of {} UI case(s) differ (PINLIFT_BLESS=1 rewrites the expected files):\n\n{}",
        failures.len(),
        cases.len(),
        failures.join("\n")
    );
}

/// The located diagnostics of one compile, with the case's directory written as `$DIR`.
fn diagnostics(
    case: &Path,
    ui_dir: &Path,
    proc_macro: &Path,
    deps: &Path,
    out_dir: &Path,
) -> String {
    let mut lines = Vec::new();
    for diagnostic in json::parse_lines(&json_diagnostics(case, deps, proc_macro, out_dir)) {
        render(&diagnostic, &mut lines);
    }
    let dir = ui_dir.display().to_string().replace('\\', "/");
    let mut out = String::new();
    for line in lines {
        let line = line.replace('\\', "/").replace(&dir, "$DIR");
        // Places outside the case (the standard library's sources) differ between installations.
        if line.trim_start().starts_with("$DIR/") {
            out.push_str(&line);
            out.push('\n');
        }
    }
    out
}

/// One diagnostic that points somewhere: its first primary span as the short form prints it,
/// then its labels and its notes' and help's spans, indented.
fn render(diagnostic: &Json, lines: &mut Vec<String>) {
    let spans = diagnostic.get("spans").items();
    let primary = match spans.iter().find(|s| s.get("is_primary").is_true()) {
        Some(primary) => primary,
        None => return,
    };
    let level = match diagnostic.get("code").get("code").as_str() {
        Some(code) => format!("{}[{code}]", text(diagnostic, "level")),
        None => text(diagnostic, "level").to_string(),
    };
    let mut line =
        vec![location(primary), level, first_line(text(diagnostic, "message")).to_string()];
    line.extend(primary.get("label").as_str().map(String::from));
    lines.push(line.join(": "));
    for span in spans.iter().filter(|s| !s.get("is_primary").is_true()) {
        if let Some(label) = span.get("label").as_str() {
            lines.push(format!("  {}: label: {label}", location(span)));
        }
    }
    for child in diagnostic.get("children").items() {
        for span in child.get("spans").items() {
            let mut line = vec![location(span), text(child, "level").to_string()];
            if span.get("is_primary").is_true() {
                line.push(first_line(text(child, "message")).to_string());
            }
            line.extend(span.get("label").as_str().map(String::from));
            if let Some(replacement) = span.get("suggested_replacement").as_str() {
                line.push(format!("`{}`", replacement.replace('\n', "\\n")));
            }
            lines.push(format!("  {}", line.join(": ")));
        }
    }
}

fn text<'a>(value: &'a Json, key: &str) -> &'a str {
    value.get(key).as_str().unwrap_or("")
}

fn first_line(message: &str) -> &str {
    message.lines().next().unwrap_or("")
}

/// `file:line:column` of a span, as the short form writes it.
fn location(span: &Json) -> String {
    let number = |key| match span.get(key) {
        Json::Number(n) => n.clone(),
        _ => String::from("?"),
    };
    format!("{}:{}:{}", text(span, "file_name"), number("line_start"), number("column_start"))
}

/// `rustc --version` of the compiler the cases are compiled with.
fn rustc_version() -> String {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let output = Command::new(rustc).arg("--version").output().expect("run rustc --version");
    String::from_utf8_lossy(&output.stdout).trim().to_string()
}

/// `1.95` of `rustc 1.95.0 (59807616e 2026-04-14)`: releases, not patch levels, change messages.
fn release(version: &str) -> String {
    let number = version.split_whitespace().nth(1).unwrap_or("");
    number.split('.').take(2).collect::<Vec<_>>().join(".")
}

/// The release a case needs, from a `// Needs rustc 1.75` line (a case that compares against
/// what the language itself accepts from that release on); none for the others.
fn needed_release(case: &Path) -> (u32, u32) {
    let source = fs::read_to_string(case).expect("read case");
    source
        .lines()
        .find_map(|line| line.strip_prefix("// Needs rustc "))
        .map_or((0, 0), |version| release_number(version.trim()))
}

fn release_at_least(compiler: &str, needed: (u32, u32)) -> bool {
    release_number(&release(compiler)) >= needed
}

/// `(1, 75)` of `1.75`.
fn release_number(release: &str) -> (u32, u32) {
    let mut parts = release.split('.').map(|part| part.parse().unwrap_or(0));
    (parts.next().unwrap_or(0), parts.next().unwrap_or(0))
}

/// The diagnostics as compared: whole under the recorded release; under another, errors alone
/// (which warnings a release gives comes and goes), without the indented lines, and a line with an
/// error code (`$DIR/case.rs:14:26: error[E0308]: ...`) cut after the code.
fn compared(diagnostics: &str, same_release: bool) -> String {
    if same_release {
        return diagnostics.to_string();
    }
    let mut out = String::new();
    let errors = diagnostics.lines().filter(|line| !line.starts_with(' ') && is_error(line));
    for line in errors {
        let fields: Vec<&str> = line.splitn(3, ": ").collect();
        if fields.len() == 3 && fields[1].contains("[E") {
            out.push_str(fields[0]);
            out.push_str(": ");
            out.push_str(fields[1]);
        } else {
            out.push_str(line);
        }
        out.push('\n');
    }
    out
}

/// Whether a top-level line reports an error: `$DIR/case.rs:14:26: error[E0308]: ...`.
fn is_error(line: &str) -> bool {
    line.split(": ").nth(1).map_or(false, |level| level.starts_with("error"))
}
