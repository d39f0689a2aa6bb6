//! Where cargo put the pinlift proc-macro that the tests compiling user crates hand to rustc.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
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
