// Compiles the C++ engine (every engine/src/**/*.cpp, in a few translation units) into a static
// library linked into the macro.

use std::env;
use std::fmt::Write as _;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{self, Command, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::SystemTime;

const LIBRARY: &str = "pinlift_engine";

/// Optimisation for g++/clang++. Measured on cold builds: -O1 costs g++ no more CPU than -O0
/// (clang about 1.6x) and expands as fast as -O2, which costs both compilers 20-30% more; -O0
/// expands about ten times slower.
const GNU_OPT: &str = "-O1";

/// Engine sources the macro never runs: the lexer reads Rust source text for the tools and the
/// tests, while the macro gets its tokens from the compiler and reads its own fragments with the
/// template reader. Leaving them out is a tenth of the engine's build.
const TOOLS_ONLY: [&str; 2] = ["tokens/lexer.cpp", "tokens/unicode_ident.cpp"];

/// How the host's compiler and archiver are driven.
struct Toolchain {
    msvc: bool,
    compiler: Vec<String>,
    flags: Vec<String>,
    archiver: String,
}

fn main() {
    let root = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let src = root.join("engine").join("src");
    let include = root.join("engine").join("include");

    watch_inputs(&[&src, &include]);
    let mut sources = Vec::new();
    collect_files(&src, "cpp", &mut sources);
    sources.retain(|file| !TOOLS_ONLY.iter().any(|name| file.ends_with(name)));
    sources.sort();
    if sources.is_empty() {
        fail(&format!("no C++ sources found under {}", src.display()));
    }

    let toolchain = toolchain(&[&src, &include]);
    let obj_dir = out_dir.join("engine-obj");
    prepare_obj_dir(&obj_dir, &toolchain);

    let units = write_units(&obj_dir, &split_units(&sources, workers()), toolchain.msvc);
    let objects: Vec<PathBuf> = units.iter().map(|unit| unit.object.clone()).collect();
    remove_other_files(&obj_dir, &units);
    let headers = newest_header(&[&src, &include]);
    let stale: Vec<&Unit> = units.iter().filter(|unit| !unit.up_to_date(headers)).collect();
    compile_all(&toolchain, &stale);
    archive(&toolchain, &out_dir, &objects);

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIBRARY}");
    if let Some(runtime) = cxx_runtime(&toolchain) {
        println!("cargo:rustc-link-lib=dylib={runtime}");
    }
}

/// Reports a build failure the way cargo shows it, and stops.
fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    process::exit(1);
}

/// Every source and header, and the directories themselves so that added files are seen.
fn watch_inputs(dirs: &[&Path]) {
    for var in ["CXX", "CXXFLAGS", "AR"] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    for dir in dirs {
        println!("cargo:rerun-if-changed={}", dir.display());
        let mut files = Vec::new();
        collect_files(dir, "", &mut files);
        files.sort();
        for file in files {
            println!("cargo:rerun-if-changed={}", file.display());
        }
    }
}

/// Files under `dir` (recursively) whose extension is `ext`, or all files when `ext` is empty.
fn collect_files(dir: &Path, ext: &str, out: &mut Vec<PathBuf>) {
    let entries = fs::read_dir(dir)
        .unwrap_or_else(|e| fail(&format!("cannot read {}: {}", dir.display(), e)));
    for entry in entries.flatten() {
        let path = entry.path();
        if path.is_dir() {
            collect_files(&path, ext, out);
        } else if ext.is_empty() || path.extension().map_or(false, |e| e == ext) {
            out.push(path);
        }
    }
}

/// How many compilers run at once: cargo's job count, else the machine's parallelism.
fn workers() -> usize {
    env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .or_else(|| thread::available_parallelism().ok().map(std::num::NonZeroUsize::get))
        .unwrap_or(1)
        .max(1)
}

/// Most sources compiled as one translation unit each. Every unit reads the standard headers
/// and the syntax tree's once and instantiates the templates they share once, so fewer, larger
/// units cost less CPU; more of them finish sooner on many cores. Measured with g++ on 15 cores:
/// one unit 10 s CPU and 10 s wall, three 12 s and 4.8 s, four 14 s and 4.5 s.
const MAX_UNITS: usize = 3;

/// Deals the sources into `wanted` units (at most `MAX_UNITS`) of about equal size: largest first,
/// each to the unit holding the fewest bytes so far. Each unit keeps its sources in path order.
fn split_units(sources: &[PathBuf], wanted: usize) -> Vec<Vec<PathBuf>> {
    let mut sized: Vec<(u64, &PathBuf)> = sources
        .iter()
        .map(|s| (fs::metadata(s).map_or(1, |m| m.len()), s))
        .collect();
    sized.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let count = wanted.clamp(1, MAX_UNITS).min(sources.len()).max(1);
    let mut units: Vec<(u64, Vec<PathBuf>)> = vec![(0, Vec::new()); count];
    for (size, source) in sized {
        let lightest = units.iter_mut().min_by_key(|u| u.0).expect("at least one unit");
        lightest.0 += size;
        lightest.1.push(source.clone());
    }
    units
        .into_iter()
        .map(|(_, mut unit)| {
            unit.sort();
            unit
        })
        .filter(|unit| !unit.is_empty())
        .collect()
}

/// One translation unit: a generated file including its sources, and the object made from it.
struct Unit {
    file: PathBuf,
    object: PathBuf,
    sources: Vec<PathBuf>,
}

impl Unit {
    /// True when the object was written after the unit file, each of its sources and every header.
    fn up_to_date(&self, newest_header: Option<SystemTime>) -> bool {
        let built = match modified(&self.object) {
            Some(built) => built,
            None => return false,
        };
        let inputs = std::iter::once(&self.file).chain(&self.sources);
        inputs.map(|p| modified(p)).all(|changed| changed.map_or(false, |c| built > c))
            && newest_header.map_or(true, |h| built > h)
    }
}

/// Writes each unit's file (only when its text changes, so an unchanged unit is not rebuilt).
fn write_units(obj_dir: &Path, groups: &[Vec<PathBuf>], msvc: bool) -> Vec<Unit> {
    groups
        .iter()
        .enumerate()
        .map(|(i, sources)| {
            let file = obj_dir.join(format!("unit-{i}.cpp"));
            let object = obj_dir.join(format!("unit-{}.{}", i, if msvc { "obj" } else { "o" }));
            let mut text = String::new();
            for source in sources {
                let path = source.display().to_string().replace('\\', "/");
                let _ = writeln!(text, "#include \"{path}\"");
            }
            if fs::read_to_string(&file).ok().as_deref() != Some(text.as_str()) {
                fs::write(&file, text)
                    .unwrap_or_else(|e| fail(&format!("cannot write {}: {}", file.display(), e)));
            }
            Unit {
                file,
                object,
                sources: sources.clone(),
            }
        })
        .collect()
}

/// Name of the file in the object directory that records how its objects were compiled.
const STAMP: &str = "command.txt";

/// Keeps the objects of an earlier run only if they were compiled by the same command.
fn prepare_obj_dir(obj_dir: &Path, toolchain: &Toolchain) {
    let stamp = format!("{:?}\n{:?}\n", toolchain.compiler, toolchain.flags);
    let stamp_path = obj_dir.join(STAMP);
    if fs::read_to_string(&stamp_path).ok().as_deref() == Some(stamp.as_str()) {
        return;
    }
    let _ = fs::remove_dir_all(obj_dir);
    let created = fs::create_dir_all(obj_dir).and_then(|()| fs::write(&stamp_path, stamp));
    created.unwrap_or_else(|e| fail(&format!("cannot prepare {}: {}", obj_dir.display(), e)));
}

/// Drops the files of units that no longer exist, so the directory does not grow.
fn remove_other_files(obj_dir: &Path, units: &[Unit]) {
    for entry in fs::read_dir(obj_dir).into_iter().flatten().flatten() {
        let path = entry.path();
        let ours = units.iter().any(|u| u.file == path || u.object == path);
        if entry.file_name() != STAMP && !ours {
            let _ = fs::remove_file(path);
        }
    }
}

fn modified(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

/// The latest change to any header: a header change recompiles every source.
fn newest_header(dirs: &[&Path]) -> Option<SystemTime> {
    let mut headers = Vec::new();
    for dir in dirs {
        collect_files(dir, "hpp", &mut headers);
        collect_files(dir, "h", &mut headers);
    }
    headers.iter().filter_map(|h| modified(h)).max()
}

/// Whitespace-separated words of an environment variable, empty when unset.
fn env_words(var: &str) -> Vec<String> {
    env::var(var)
        .map(|v| v.split_whitespace().map(String::from).collect())
        .unwrap_or_default()
}

fn toolchain(include_dirs: &[&Path]) -> Toolchain {
    let msvc = env::var("CARGO_CFG_TARGET_ENV").map_or(false, |e| e == "msvc");
    let mut compiler = env_words("CXX");
    if compiler.is_empty() {
        compiler = vec![default_compiler(msvc)];
    }
    let mut flags: Vec<String> = if msvc {
        ["/nologo", "/std:c++20", "/EHsc", "/O2"]
            .iter()
            .map(|s| (*s).to_string())
            .collect()
    } else {
        ["-std=c++20", "-fPIC", GNU_OPT]
            .iter()
            .map(|s| (*s).to_string())
            .collect()
    };
    for dir in include_dirs {
        flags.push(if msvc {
            format!("/I{}", dir.display())
        } else {
            format!("-I{}", dir.display())
        });
    }
    // The user's flags come last so that they can override ours.
    flags.extend(env_words("CXXFLAGS"));
    let archiver = env::var("AR").ok().filter(|a| !a.trim().is_empty());
    let archiver = archiver.unwrap_or_else(|| {
        if msvc {
            "lib.exe".to_string()
        } else {
            "ar".to_string()
        }
    });
    Toolchain {
        msvc,
        compiler,
        flags,
        archiver,
    }
}

/// `c++`, else the first of `g++`, `clang++` that runs; `cl.exe` for MSVC targets.
fn default_compiler(msvc: bool) -> String {
    if msvc {
        return "cl.exe".to_string();
    }
    for candidate in ["c++", "g++", "clang++"] {
        let runs = Command::new(candidate)
            .arg("--version")
            .output()
            .map_or(false, |o| o.status.success());
        if runs {
            return candidate.to_string();
        }
    }
    fail("no C++ compiler found: set CXX to a C++20 compiler (tried c++, g++, clang++)")
}

/// Compiles the units on a bounded pool of threads; any failure stops the build with the
/// compiler's own output.
fn compile_all(toolchain: &Toolchain, jobs: &[&Unit]) {
    if jobs.is_empty() {
        return;
    }
    let workers = workers().min(jobs.len());
    let next = AtomicUsize::new(0);
    let failures: Mutex<Vec<String>> = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for _ in 0..workers {
            scope.spawn(|| {
                while let Some(unit) = jobs.get(next.fetch_add(1, Ordering::Relaxed)) {
                    if let Err(report) = compile_one(toolchain, &unit.file, &unit.object) {
                        failures
                            .lock()
                            .unwrap_or_else(std::sync::PoisonError::into_inner)
                            .push(report);
                    }
                }
            });
        }
    });
    let failures = failures.into_inner().unwrap_or_else(std::sync::PoisonError::into_inner);
    if !failures.is_empty() {
        for report in &failures {
            eprintln!("{report}");
        }
        fail(&format!(
            "the C++ engine failed to compile ({} unit(s))",
            failures.len()
        ));
    }
}

/// One compiler run; on failure, the command and everything the compiler printed.
fn compile_one(toolchain: &Toolchain, source: &Path, object: &Path) -> Result<(), String> {
    let mut command = Command::new(&toolchain.compiler[0]);
    command
        .args(&toolchain.compiler[1..])
        .args(&toolchain.flags);
    if toolchain.msvc {
        command
            .arg("/c")
            .arg(source)
            .arg(format!("/Fo{}", object.display()));
    } else {
        command.arg("-c").arg(source).arg("-o").arg(object);
    }
    run(command).map(|_| ())
}

/// Runs a command, turning a failure to start or a nonzero exit into a printable report.
fn run(mut command: Command) -> Result<Output, String> {
    let shown = format!("{command:?}");
    match command.output() {
        Ok(output) if output.status.success() => Ok(output),
        Ok(output) => Err(format!(
            "command failed ({}): {}\n{}{}",
            output.status,
            shown,
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        )),
        Err(e) => Err(format!("cannot run {shown}: {e}")),
    }
}

/// Packs the objects into one static library in `OUT_DIR`, replacing any earlier one whole.
fn archive(toolchain: &Toolchain, out_dir: &Path, objects: &[PathBuf]) {
    let name = if toolchain.msvc {
        format!("{LIBRARY}.lib")
    } else {
        format!("lib{LIBRARY}.a")
    };
    let library = out_dir.join(name);
    let _ = fs::remove_file(&library);
    let mut command = Command::new(&toolchain.archiver);
    if toolchain.msvc {
        command
            .arg("/nologo")
            .arg(format!("/OUT:{}", library.display()));
    } else {
        command.arg("crs").arg(&library);
    }
    command.args(objects);
    if let Err(report) = run(command) {
        fail(&report);
    }
}

/// The C++ standard library to link: libc++ on Apple (or when asked for with -stdlib=libc++),
/// libstdc++ elsewhere; MSVC links its runtime by itself.
fn cxx_runtime(toolchain: &Toolchain) -> Option<&'static str> {
    if toolchain.msvc {
        return None;
    }
    let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let apple = matches!(os.as_str(), "macos" | "ios" | "tvos" | "watchos");
    let wants_libcxx = toolchain
        .compiler
        .iter()
        .chain(&toolchain.flags)
        .any(|f| f == "-stdlib=libc++");
    Some(if apple || wants_libcxx {
        "c++"
    } else {
        "stdc++"
    })
}
