// Lint expectations (`#[expect]`) of the lints the expansion allows, in `tests/lints/expect.rs`,
// checked with clippy's pedantic set and warnings denied: met with the attribute as they are
// without it (the same file with the attribute taken out, its async fns native), which proves
// that each lint fires in the code as written.
//
// It needs the `clippy-driver` of the compiler that built pinlift (beside it in its sysroot) and
// rustc 1.81 or newer, where `#[expect]` is stable; otherwise it is skipped with a note.

use std::env;
use std::fs;
use std::io::Write as _;
use std::path::{Path, PathBuf};
use std::process::Command;

#[path = "common/proc_macro_lib.rs"]
mod proc_macro_lib;

use proc_macro_lib::{deps_dir, link_pinlift, newest_proc_macro};

#[test]
fn expectations_of_allowed_lints_are_met() {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let clippy = if let Some(clippy) = clippy_driver(&rustc) {
        clippy
    } else {
        // Straight to the process's stderr: the test harness captures `eprintln!`.
        let _ = writeln!(
            std::io::stderr(),
            "note: no clippy-driver beside a rustc of 1.81 or newer: lint expectations not checked"
        );
        return;
    };
    let case = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests").join("lints").join("expect.rs");
    let source = fs::read_to_string(&case).expect("read case");
    let out_dir = env::temp_dir().join(format!("pinlift-lints-{}", std::process::id()));
    fs::create_dir_all(&out_dir).expect("create scratch directory");
    let native = out_dir.join("native.rs");
    let without: Vec<&str> =
        source.lines().filter(|l| *l != "#[pinlift]" && *l != "use pinlift::pinlift;").collect();
    fs::write(&native, without.join("\n")).expect("write the case without the attribute");

    let failures: Vec<String> = [("with the attribute", case.as_path()), ("without it", &native)]
        .iter()
        .filter_map(|(label, file)| {
            clippy_errors(&clippy, file, &out_dir).map(|e| format!("{label}:\n{e}"))
        })
        .collect();
    let _ = fs::remove_dir_all(&out_dir);
    assert!(failures.is_empty(), "{}", failures.join("\n"));
}

/// What clippy reports on `file`, pedantic and warnings denied, or nothing when it is clean.
fn clippy_errors(clippy: &Path, file: &Path, out_dir: &Path) -> Option<String> {
    let deps = deps_dir();
    let proc_macro = newest_proc_macro(&deps);
    let mut command = Command::new(clippy);
    command.args([
        "--edition=2021",
        "--crate-type=lib",
        "--emit=metadata",
        "--color=never",
        "-D",
        "warnings",
        "-W",
        "clippy::pedantic",
    ]);
    let output = link_pinlift(&mut command, &deps, &proc_macro)
        .arg("--out-dir")
        .arg(out_dir)
        .arg(file)
        .output()
        .expect("run clippy-driver");
    let stderr = String::from_utf8_lossy(&output.stderr).into_owned();
    if output.status.success() && stderr.trim().is_empty() {
        None
    } else {
        Some(stderr)
    }
}

/// The `clippy-driver` in the sysroot of `rustc`, when that rustc is 1.81 or newer.
fn clippy_driver(rustc: &std::ffi::OsStr) -> Option<PathBuf> {
    let run = |args: &[&str]| {
        let output = Command::new(rustc).args(args).output().ok()?;
        Some(String::from_utf8_lossy(&output.stdout).trim().to_string())
    };
    let version = run(&["--version"])?;
    let mut release = version.split_whitespace().nth(1)?.split('.').map(|n| n.parse::<u32>().ok());
    if (release.next()??, release.next()??) < (1, 81) {
        return None;
    }
    let driver = Path::new(&run(&["--print", "sysroot"])?)
        .join("bin")
        .join(format!("clippy-driver{}", env::consts::EXE_SUFFIX));
    driver.exists().then_some(driver)
}
