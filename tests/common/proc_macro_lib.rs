//! Where cargo put the pinlift proc-macro that the tests compiling user crates hand to rustc, and
//! the ways they hand it over.

// Each test that includes this file uses part of it.
#![allow(dead_code)]

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::time::SystemTime;

/// target/<profile>/deps, where cargo put this test executable and the proc-macro it built.
pub fn deps_dir() -> PathBuf {
    let exe = env::current_exe().expect("test executable path");
    exe.parent().expect("deps directory").to_path_buf()
}

/// The most recently built pinlift proc-macro library in `deps`.
pub fn newest_proc_macro(deps: &Path) -> PathBuf {
    let is_ours = |name: &str| {
        let stem = name.strip_prefix("lib").unwrap_or(name);
        stem.starts_with("pinlift-")
            && [".so", ".dylib", ".dll"].iter().any(|ext| name.ends_with(ext))
    };
    fs::read_dir(deps)
        .expect("read deps directory")
        .filter_map(Result::ok)
        .filter(|e| is_ours(&e.file_name().to_string_lossy()))
        .max_by_key(|e| e.metadata().and_then(|m| m.modified()).unwrap_or(SystemTime::UNIX_EPOCH))
        .map_or_else(|| panic!("no pinlift proc-macro library in {}", deps.display()), |e| e.path())
}

/// Lets `rustc` compile a user crate that uses pinlift: the macro and the directory of its
/// dependencies.
pub fn link_pinlift<'c>(rustc: &'c mut Command, deps: &Path, proc_macro: &Path) -> &'c mut Command {
    rustc
        .arg("-L")
        .arg(format!("dependency={}", deps.display()))
        .arg("--extern")
        .arg(format!("pinlift={}", proc_macro.display()))
}

/// Compiles the user crate `source` at `edition` into `exe` with `rustc` and runs it: it must
/// exit 0 having printed `ok`. Otherwise what went wrong, with the compiler's or the program's
/// output, under `label`.
pub fn compile_and_run(
    mut rustc: Command,
    label: &str,
    edition: &str,
    source: &Path,
    exe: &Path,
    deps: &Path,
    proc_macro: &Path,
) -> Result<(), String> {
    rustc.arg(format!("--edition={edition}")).arg("--color=never");
    let compile = link_pinlift(&mut rustc, deps, proc_macro)
        .arg("-o")
        .arg(exe)
        .arg(source)
        .output()
        .expect("run rustc");
    if !compile.status.success() {
        return Err(format!(
            "{label} does not compile:\n{}",
            String::from_utf8_lossy(&compile.stderr)
        ));
    }
    let run = Command::new(exe).output().expect("run the compiled case");
    let stdout = String::from_utf8_lossy(&run.stdout);
    if !run.status.success() || stdout.trim() != "ok" {
        return Err(format!(
            "{label} ran with {}:\n{stdout}{}",
            run.status,
            String::from_utf8_lossy(&run.stderr)
        ));
    }
    Ok(())
}

/// The compiler's diagnostics for the UI case `case` (edition 2021, a library unless it has a
/// `main`), one JSON object a line, as `--error-format=json` writes them.
pub fn json_diagnostics(case: &Path, deps: &Path, proc_macro: &Path, out_dir: &Path) -> String {
    let source = fs::read_to_string(case).expect("read case");
    let crate_type = if source.contains("fn main(") { "bin" } else { "lib" };
    let mut rustc = Command::new(env::var_os("RUSTC").unwrap_or_else(|| "rustc".into()));
    rustc
        .arg("--edition=2021")
        .arg(format!("--crate-type={crate_type}"))
        .arg("--emit=metadata")
        .arg("--error-format=json")
        .arg("--color=never");
    let output = link_pinlift(&mut rustc, deps, proc_macro)
        .arg("--out-dir")
        .arg(out_dir)
        .arg(case)
        .output()
        .expect("run rustc");
    String::from_utf8_lossy(&output.stderr).into_owned()
}

/// Major and minor release of the compiler, from `rustc --version`.
pub fn release(rustc: &std::ffi::OsStr) -> (u32, u32) {
    let output = Command::new(rustc).arg("--version").output().expect("run rustc --version");
    let text = String::from_utf8_lossy(&output.stdout);
    let number = text.split_whitespace().nth(1).unwrap_or_default();
    let mut numbers = number.split('.').map(|p| p.parse::<u32>().unwrap_or(0));
    (numbers.next().unwrap_or(0), numbers.next().unwrap_or(0))
}
