// Compiles the user crates in tests/editions at the editions each is written for, against the
// proc-macro cargo built for this test, and runs them: each must print `ok` and exit 0.
//
// The cases are compiled by `rustc` (from RUSTC, else PATH). Edition 2024 needs rustc 1.85 or
// newer; under an older compiler those compiles are skipped with a note on stderr.

use std::env;
use std::fs;
use std::io::Write as _;
use std::path::Path;
use std::process::Command;

#[path = "common/proc_macro_lib.rs"]
mod proc_macro_lib;

use proc_macro_lib::{compile_and_run, deps_dir, newest_proc_macro, release};

/// Each crate's root file and the editions it is compiled at.
const CASES: &[(&str, &[&str])] = &[
    ("all.rs", &["2018", "2021", "2024"]),
    ("edition2018.rs", &["2018"]),
    ("edition2024.rs", &["2024"]),
];

/// The oldest compiler of each edition after 2015.
const FIRST_RELEASE: &[(&str, (u32, u32))] =
    &[("2018", (1, 31)), ("2021", (1, 56)), ("2024", (1, 85))];

#[test]
fn editions() {
    let dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests").join("editions");
    let deps = deps_dir();
    let proc_macro = newest_proc_macro(&deps);
    let out_dir = env::temp_dir().join(format!("pinlift-editions-{}", std::process::id()));
    fs::create_dir_all(&out_dir).expect("create scratch directory");
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let version = release(&rustc);

    let mut failures = Vec::new();
    let mut skipped = Vec::new();
    for &(file, editions) in CASES {
        for &edition in editions {
            let needs = FIRST_RELEASE.iter().find(|e| e.0 == edition).expect("known edition").1;
            if version < needs {
                skipped.push(format!("{file} at {edition}"));
                continue;
            }
            let stem = file.trim_end_matches(".rs");
            let exe = out_dir.join(format!("{stem}-{edition}{}", env::consts::EXE_SUFFIX));
            let label = format!("{file} at edition {edition}");
            let case = compile_and_run(
                Command::new(&rustc),
                &label,
                edition,
                &dir.join(file),
                &exe,
                &deps,
                &proc_macro,
            );
            failures.extend(case.err());
        }
    }
    let _ = fs::remove_dir_all(&out_dir);
    if !skipped.is_empty() {
        // Straight to the process's stderr: the test harness captures `eprintln!`.
        let _ = writeln!(
            std::io::stderr(),
            "note: rustc {}.{} is too old for {}: skipped",
            version.0,
            version.1,
            skipped.join(", ")
        );
    }
    assert!(failures.is_empty(), "{}", failures.join("\n"));
}
