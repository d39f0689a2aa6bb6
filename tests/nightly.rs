// Compiles the user crates in tests/nightly, which use unstable syntax, with the nightly
// toolchain and runs them: each must print `ok` and exit 0.
//
// A proc-macro loads only into the compiler that built it, so this test builds pinlift with the
// nightly toolchain too, into a target directory of its own (`target/nightly`). Without a nightly
// toolchain (`rustup run nightly`), it is skipped with a note on stderr.

use std::env;
use std::fs;
use std::io::Write as _;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

#[path = "common/proc_macro_lib.rs"]
mod proc_macro_lib;

use proc_macro_lib::{compile_and_run, deps_dir, newest_proc_macro};

/// Each crate's root file and the edition it is written for.
const CASES: &[(&str, &str)] = &[("unstable.rs", "2024")];

#[test]
fn unstable_syntax_expands_and_runs() {
    if !nightly_available() {
        // Straight to the process's stderr: the test harness captures `eprintln!`.
        let _ = writeln!(
            std::io::stderr(),
            "note: no nightly toolchain: the nightly-only cases are skipped"
        );
        return;
    }
    let manifest = Path::new(env!("CARGO_MANIFEST_DIR"));
    let target = deps_dir().join("..").join("..").join("nightly");
    let deps = build_proc_macro(manifest, &target);
    let proc_macro = newest_proc_macro(&deps);
    let out_dir = env::temp_dir().join(format!("pinlift-nightly-{}", std::process::id()));
    fs::create_dir_all(&out_dir).expect("create scratch directory");

    let mut failures = Vec::new();
    for &(file, edition) in CASES {
        let exe =
            out_dir.join(format!("{}{}", file.trim_end_matches(".rs"), env::consts::EXE_SUFFIX));
        let source = manifest.join("tests").join("nightly").join(file);
        let case = compile_and_run(
            nightly_tool("rustc"),
            file,
            edition,
            &source,
            &exe,
            &deps,
            &proc_macro,
        );
        failures.extend(case.err());
    }
    let _ = fs::remove_dir_all(&out_dir);
    assert!(failures.is_empty(), "{}", failures.join("\n"));
}

/// `rustup run nightly TOOL`, free of the toolchain choices cargo passes to its tests. Nightly's
/// own `rustc` is named outright: `rustup run` puts the toolchain first on `PATH` only where
/// rustup's proxies are, and the declared-version check runs these tests with another compiler
/// ahead of them.
fn nightly_tool(tool: &str) -> Command {
    let mut command = Command::new("rustup");
    command.args(["run", "nightly", tool]);
    for var in ["RUSTUP_TOOLCHAIN", "RUSTC_WRAPPER", "RUSTDOC", "CARGO"] {
        command.env_remove(var);
    }
    match nightly_rustc() {
        Some(rustc) => command.env("RUSTC", rustc),
        None => command.env_remove("RUSTC"),
    };
    command
}

/// Where the nightly toolchain's `rustc` is, if rustup knows one.
fn nightly_rustc() -> Option<PathBuf> {
    let output =
        Command::new("rustup").args(["which", "--toolchain", "nightly", "rustc"]).output().ok()?;
    let path = String::from_utf8(output.stdout).ok()?;
    output.status.success().then(|| PathBuf::from(path.trim()))
}

fn nightly_available() -> bool {
    nightly_tool("rustc").arg("--version").output().map_or(false, |o| o.status.success())
}

/// Builds the proc-macro with nightly cargo into `target`; returns the directory it lands in.
fn build_proc_macro(manifest: &Path, target: &Path) -> PathBuf {
    let build: Output = nightly_tool("cargo")
        .arg("build")
        .arg("--lib")
        .arg("--quiet")
        .arg("--manifest-path")
        .arg(manifest.join("Cargo.toml"))
        .arg("--target-dir")
        .arg(target)
        .output()
        .expect("run nightly cargo");
    assert!(
        build.status.success(),
        "nightly build of pinlift failed:\n{}",
        String::from_utf8_lossy(&build.stderr)
    );
    target.join("debug").join("deps")
}
