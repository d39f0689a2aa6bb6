// Another attribute on a rewritten method sees the signature with the arguments' bindings as
// the user wrote them. `tests/attributes/record.rs` is such an attribute, built here as a
// proc-macro with the same compiler, and `tests/attributes/user.rs` a crate that uses it beside
// pinlift; it must print `ok`.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

#[path = "common/proc_macro_lib.rs"]
mod proc_macro_lib;

use proc_macro_lib::{compile_and_run, deps_dir, link_pinlift, newest_proc_macro, release};

#[test]
fn attributes_read_the_bindings_as_written() {
    let dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests").join("attributes");
    let deps = deps_dir();
    let proc_macro = newest_proc_macro(&deps);
    let out_dir = env::temp_dir().join(format!("pinlift-attributes-{}", std::process::id()));
    fs::create_dir_all(&out_dir).expect("create scratch directory");
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());

    let record = build_attribute(&rustc, &dir.join("record.rs"), &out_dir);
    let mut user = Command::new(&rustc);
    user.arg("--extern").arg(format!("record={}", record.display()));
    let exe = out_dir.join(format!("user{}", env::consts::EXE_SUFFIX));
    let result =
        compile_and_run(user, "user.rs", "2021", &dir.join("user.rs"), &exe, &deps, &proc_macro);
    let _ = fs::remove_dir_all(&out_dir);
    if let Err(failure) = result {
        panic!("{failure}");
    }
}

// A crate that has pinlift under another name needs nothing more for methods another macro reads
// first, from the compilers that give an attribute's source text on (1.66); before them the
// rewrite is reached as `::pinlift::__method`, and such a crate declares
// `extern crate pl as pinlift;`.
#[test]
fn methods_read_first_are_rewritten_under_the_name_the_crate_gives_pinlift() {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    if release(&rustc) < (1, 66) {
        eprintln!("skipped: this compiler gives no attribute's source text");
        return;
    }
    let dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests").join("attributes");
    let deps = deps_dir();
    let out_dir = env::temp_dir().join(format!("pinlift-renamed-{}", std::process::id()));
    fs::create_dir_all(&out_dir).expect("create scratch directory");
    let record = build_attribute(&rustc, &dir.join("record.rs"), &out_dir);
    let exe = out_dir.join(format!("renamed{}", env::consts::EXE_SUFFIX));
    let compile = Command::new(&rustc)
        .args(["--edition=2021", "--color=never", "-L"])
        .arg(format!("dependency={}", deps.display()))
        .arg("--extern")
        .arg(format!("pl={}", newest_proc_macro(&deps).display()))
        .arg("--extern")
        .arg(format!("record={}", record.display()))
        .arg("-o")
        .arg(&exe)
        .arg(dir.join("renamed.rs"))
        .output()
        .expect("run rustc");
    let run = compile.status.success().then(|| Command::new(&exe).output().expect("run the case"));
    let _ = fs::remove_dir_all(&out_dir);
    assert!(
        compile.status.success(),
        "does not compile:\n{}",
        String::from_utf8_lossy(&compile.stderr)
    );
    let run = run.expect("ran");
    assert_eq!(
        String::from_utf8_lossy(&run.stdout).trim(),
        "ok",
        "{}",
        String::from_utf8_lossy(&run.stderr)
    );
}

// Neither the attribute nor pinlift's rewrite after it moves a diagnostic off the user's code:
// the compiler reports a mistake as it does with the attribute taken away, but for the note on
// which macro the code came from.
#[test]
fn mistakes_are_reported_as_without_the_attribute() {
    let dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests").join("attributes");
    let out_dir = env::temp_dir().join(format!("pinlift-mistake-{}", std::process::id()));
    fs::create_dir_all(&out_dir).expect("create scratch directory");
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let record = build_attribute(&rustc, &dir.join("record.rs"), &out_dir);
    let source = fs::read_to_string(dir.join("mistake.rs")).expect("read mistake.rs");
    let (with, without) = (out_dir.join("with.rs"), out_dir.join("without.rs"));
    fs::write(&with, &source).expect("write the case");
    fs::write(&without, source.replace("#[record] // RECORD", "")).expect("write the case");
    let reported = diagnostics(&rustc, &record, &with, &out_dir);
    let bare = diagnostics(&rustc, &record, &without, &out_dir);
    let _ = fs::remove_dir_all(&out_dir);
    assert!(reported.contains("--> with.rs:21:"), "the mistake is reported:\n{reported}");
    assert_eq!(reported.replace("with.rs", "without.rs"), bare);
}

/// The compiler's diagnostics for `case`, which must not compile, without the notes on the
/// macros the code came from.
fn diagnostics(rustc: &std::ffi::OsStr, record: &Path, case: &Path, out_dir: &Path) -> String {
    let deps = deps_dir();
    let mut command = Command::new(rustc);
    command.args(["--edition=2021", "--emit=metadata", "--color=never", "-A", "unused"]);
    command.arg("--extern").arg(format!("record={}", record.display()));
    let output = link_pinlift(&mut command, &deps, &newest_proc_macro(&deps))
        .current_dir(out_dir)
        .arg(case.file_name().expect("a file"))
        .output()
        .expect("run rustc");
    assert!(!output.status.success(), "{} compiles", case.display());
    let stderr = String::from_utf8_lossy(&output.stderr);
    let kept: Vec<&str> =
        stderr.lines().filter(|line| !line.contains("this error originates in")).collect();
    kept.join("\n")
}

/// Builds the test attribute's proc-macro crate into `out_dir` and returns the library.
fn build_attribute(rustc: &std::ffi::OsStr, source: &Path, out_dir: &Path) -> PathBuf {
    let output = Command::new(rustc)
        .args(["--edition=2018", "--crate-type=proc-macro", "--crate-name=record", "--color=never"])
        .arg("--out-dir")
        .arg(out_dir)
        .arg(source)
        .output()
        .expect("run rustc");
    assert!(
        output.status.success(),
        "the test attribute does not compile:\n{}",
        String::from_utf8_lossy(&output.stderr)
    );
    out_dir.join(format!("{}record{}", env::consts::DLL_PREFIX, env::consts::DLL_SUFFIX))
}
