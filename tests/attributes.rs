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

use proc_macro_lib::{compile_and_run, deps_dir, newest_proc_macro};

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
