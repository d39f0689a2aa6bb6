// The spans of what pinlift writes, as the compiler holds them: a crate in tests/spans uses
// `#[dump]` (tests/spans/dump.rs, built here as a proc-macro of its own) beneath `#[pinlift]`,
// which prints every token the rewritten item holds with its span's syntax context.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

#[path = "common/proc_macro_lib.rs"]
mod proc_macro_lib;

use proc_macro_lib::{deps_dir, link_pinlift, newest_proc_macro};

/// One token of the dump: its text, its span's syntax context and where it points.
#[derive(Debug)]
struct Token {
    text: String,
    context: String,
    place: String,
}

// Tokens pinlift writes at the place of a user's token take the call site's resolution, while the
// user's own keep theirs; the bridge, which resolves spans one run of tokens at a time, must not
// mix the two up where they stand side by side (`None::<_>` for a return type `impl Display`).
#[test]
fn generated_and_user_tokens_at_one_place_keep_their_own_resolution() {
    let tokens = dump_of("impl_return.rs");
    let user = context_of(&tokens, "Display");
    let call_site = context_of(&tokens, "allow");
    assert_ne!(user, call_site, "{tokens:?}");
    let guard = tokens
        .windows(6)
        .find(|w| w[0].text == "None" && w[3].text == "<" && w[4].text == "_")
        .unwrap_or_else(|| panic!("no `None::<_>` in {tokens:?}"));
    let (open, infer, close) = (&guard[3], &guard[4], &guard[5]);
    assert_eq!(close.text, ">");
    assert_eq!(open.place, infer.place, "`<` stands at the user's `impl`");
    assert_eq!((open.context.as_str(), close.context.as_str()), (call_site, call_site));
    assert_eq!(infer.context, user, "`_` resolves as the `impl` it stands for");
}

/// The dump of tests/spans/`case` as compiled against pinlift.
fn dump_of(case: &str) -> Vec<Token> {
    let dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests").join("spans");
    let out_dir = env::temp_dir().join(format!("pinlift-spans-{}", std::process::id()));
    fs::create_dir_all(&out_dir).expect("create scratch directory");
    let dump = build_dump(&dir, &out_dir);
    let deps = deps_dir();
    let mut rustc = rustc();
    rustc.args(["--edition=2021", "--crate-type=lib", "--emit=metadata"]);
    link_pinlift(&mut rustc, &deps, &newest_proc_macro(&deps));
    let output = rustc
        .arg("--extern")
        .arg(format!("span_dump={}", dump.display()))
        .arg("--out-dir")
        .arg(&out_dir)
        .arg(dir.join(case))
        .output()
        .expect("run rustc");
    let _ = fs::remove_dir_all(&out_dir);
    // Only the expansion is read: the dump is printed while macros expand, so a compiler that
    // refuses the crate later (1.63 has no `impl Trait` in traits) still shows the spans.
    let stderr = String::from_utf8_lossy(&output.stderr);
    let tokens: Vec<Token> = stderr.lines().filter_map(token).collect();
    assert!(!tokens.is_empty(), "nothing dumped from {case}:\n{stderr}");
    tokens
}

/// `#[dump]` as a proc-macro library in `out_dir`.
fn build_dump(dir: &Path, out_dir: &Path) -> PathBuf {
    let output = rustc()
        .args(["--edition=2021", "--crate-type=proc-macro", "--crate-name=span_dump"])
        .arg("--out-dir")
        .arg(out_dir)
        .arg(dir.join("dump.rs"))
        .output()
        .expect("run rustc");
    assert!(output.status.success(), "{}", String::from_utf8_lossy(&output.stderr));
    let is_library = |name: &str| name.starts_with("libspan_dump") || name.starts_with("span_dump");
    fs::read_dir(out_dir)
        .expect("read scratch directory")
        .filter_map(|entry| entry.ok().map(|entry| entry.path()))
        .find(|path| is_library(&path.file_name().unwrap_or_default().to_string_lossy()))
        .expect("the dump library")
}

fn rustc() -> Command {
    let mut rustc = Command::new(env::var_os("RUSTC").unwrap_or_else(|| "rustc".into()));
    rustc.arg("--color=never");
    rustc
}

/// A dump line, `TEXT #CONTEXT bytes(START..END)`.
fn token(line: &str) -> Option<Token> {
    let (text, span) = line.split_once(" #")?;
    let (context, place) = span.split_once(' ')?;
    Some(Token { text: text.to_string(), context: context.to_string(), place: place.to_string() })
}

fn context_of<'a>(tokens: &'a [Token], text: &str) -> &'a str {
    let found = tokens.iter().find(|t| t.text == text);
    &found.unwrap_or_else(|| panic!("no `{text}` in {tokens:?}")).context
}
