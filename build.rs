// Compiles the C++ engine (every engine/src/**/*.cpp, in a fixed grouping of translation units)
// into a static library linked into the macro, with the host's compiler as C/C++ build crates
// find it.

use std::cell::RefCell;
use std::env;
use std::ffi::OsStr;
use std::fmt::Write as _;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{self, Command, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::SystemTime;

const LIBRARY: &str = "pinlift_engine";

/// Optimisation of the hot units for g++/clang++ unless the user asked for an optimised build
/// script. Measured on cold builds of a small crate (g++ 12): -O1 expands as fast as -O2, which
/// costs 20-30% more to compile; -Og costs a fifth less than -O1 but runs 1.4 times the engine's
/// instructions, which makes an expansion dearer than a syn-based macro's; -O0 expands ten times
/// slower.
pub(crate) const GNU_OPT: &str = "-O1";

/// Optimisation of the cold units, whose code runs a small share of an expansion's instructions.
/// -O0 there saves a third of a second of CPU more, for a fifth more instructions per expansion.
pub(crate) const GNU_COLD_OPT: &str = "-Og";

/// What g++ takes besides, and clang++ would warn of. Measured on the engine's compile (g++ 12,
/// 13.4 G instructions): no points-to analysis saves 0.35 G in the hot units, inlining the
/// functions called once 0.55 G in the cold ones (and a third of their functions), and an
/// expansion runs no more instructions.
pub(crate) const GCC_HOT_EXTRA: &str = "-fno-tree-pta";
pub(crate) const GCC_COLD_EXTRA: &str = "-finline-functions-called-once";

fn main() {
    let root = PathBuf::from(env::var("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var("OUT_DIR").expect("OUT_DIR"));
    let src = root.join("engine").join("src");
    let include = root.join("engine").join("include");

    let watched = watched_inputs(&[&src, &include]);
    let mut sources = Vec::new();
    collect_files(&src, "cpp", &mut sources);
    sources.sort();
    if sources.is_empty() {
        fail(&format!("no C++ sources found under {}", src.display()));
    }

    let build_env = BuildEnv::from_process();
    let toolchain = toolchain(&build_env, &[&src, &include]).unwrap_or_else(|e| fail(&e));
    let obj_dir = out_dir.join("engine-obj");
    prepare_obj_dir(&obj_dir, &toolchain);

    let units = write_units(&obj_dir, &group_units(&src, &sources), toolchain.msvc);
    let objects: Vec<PathBuf> = units.iter().map(|unit| unit.object.clone()).collect();
    remove_other_files(&obj_dir, &units);
    let headers = newest_header(&[&src, &include]);
    let stale: Vec<&Unit> = units.iter().filter(|unit| !unit.up_to_date(headers)).collect();
    compile_all(&toolchain, &stale);
    archive(&toolchain, &out_dir, &objects);

    // Declared once the engine is built: cargo shows a failed script's output, where these lines
    // would bury the error, and runs a failed script again anyway.
    for input in watched {
        println!("cargo:rerun-if-changed={}", input.display());
    }
    build_env.declare_read();
    declare_compiler_features(&build_env);
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    // Every object, in the library's order: where a hot and a cold unit both emit an inline
    // function, the linker keeps the first, the hot unit's, whichever unit calls it first.
    println!("cargo:rustc-link-lib=static:+whole-archive={LIBRARY}");
    if let Some(runtime) = &toolchain.runtime {
        println!("cargo:rustc-link-lib=dylib={runtime}");
    }
}

/// Reports a build failure the way cargo shows it, and stops.
fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    process::exit(1);
}

/// Every source and header, and the directories themselves so that added files are seen.
fn watched_inputs(dirs: &[&Path]) -> Vec<PathBuf> {
    let mut watched = Vec::new();
    for dir in dirs {
        watched.push(dir.to_path_buf());
        let mut files = Vec::new();
        collect_files(dir, "", &mut files);
        files.sort();
        watched.extend(files);
    }
    watched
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

// ---- the environment --------------------------------------------------------------------------

/// Reads one environment variable.
pub(crate) type Lookup = Box<dyn Fn(&str) -> Option<String>>;

/// Variables a command runs with.
pub(crate) type Vars = Vec<(String, String)>;

/// The variables the build reads, each recorded so that cargo reruns the script when one changes.
pub(crate) struct BuildEnv {
    lookup: Lookup,
    read: RefCell<Vec<String>>,
}

impl BuildEnv {
    fn from_process() -> BuildEnv {
        BuildEnv::new(Box::new(|var| env::var(var).ok()))
    }

    pub(crate) fn new(lookup: Lookup) -> BuildEnv {
        BuildEnv { lookup, read: RefCell::new(Vec::new()) }
    }

    /// A variable cargo sets for every build script: its changes rerun the script anyway.
    fn cargo(&self, var: &str) -> String {
        (self.lookup)(var).unwrap_or_default()
    }

    /// A variable the user may set.
    fn user(&self, var: &str) -> Option<String> {
        let mut read = self.read.borrow_mut();
        if !read.iter().any(|v| v == var) {
            read.push(var.to_string());
        }
        (self.lookup)(var)
    }

    /// The first of `NAME_<target>`, `NAME_<target with _>`, `HOST_NAME`, `NAME` that is set and
    /// not blank, with its value: the order C/C++ build crates read them in. A proc-macro's build
    /// script builds for the host, whatever `--target` says, so `HOST_` is its prefix.
    fn for_host(&self, name: &str) -> Option<String> {
        self.named_for_host(name).map(|(_, value)| value)
    }

    /// As `for_host`, with the name of the variable that was set.
    fn named_for_host(&self, name: &str) -> Option<(String, String)> {
        self.first_for_host(name, |value| !value.trim().is_empty())
    }

    /// As `for_host`, where a blank value is a choice of its own (`CXXSTDLIB=` links no runtime).
    fn for_host_or_blank(&self, name: &str) -> Option<String> {
        self.first_for_host(name, |_| true).map(|(_, value)| value)
    }

    fn first_for_host(
        &self,
        name: &str,
        accept: impl Fn(&str) -> bool,
    ) -> Option<(String, String)> {
        let target = self.cargo("TARGET");
        let candidates = [
            format!("{name}_{target}"),
            format!("{name}_{}", target.replace('-', "_")),
            format!("HOST_{name}"),
            name.to_string(),
        ];
        candidates
            .into_iter()
            .find_map(|var| self.user(&var).filter(|value| accept(value)).map(|value| (var, value)))
    }

    /// The user's variables read so far, in order.
    pub(crate) fn read(&self) -> Vec<String> {
        self.read.borrow().clone()
    }

    fn declare_read(&self) {
        for var in self.read() {
            println!("cargo:rerun-if-env-changed={var}");
        }
    }
}

/// Whitespace-separated words.
fn words(text: &str) -> Vec<String> {
    text.split_whitespace().map(String::from).collect()
}

// ---- the toolchain ----------------------------------------------------------------------------

/// How the host's compiler and archiver are driven.
pub(crate) struct Toolchain {
    pub(crate) msvc: bool,
    pub(crate) compiler: Vec<String>,
    /// The variable that named the compiler, none when it was found on `PATH`.
    pub(crate) compiler_variable: Option<String>,
    /// Flags of the hot units, and of the cold ones: they differ in optimisation only.
    pub(crate) flags: Vec<String>,
    pub(crate) cold_flags: Vec<String>,
    pub(crate) archiver: String,
    /// The C++ runtime to link, none when the compiler's driver links it by itself (MSVC).
    pub(crate) runtime: Option<String>,
    /// Variables the compiler and archiver run with: a developer prompt's, found for MSVC.
    pub(crate) command_env: Vars,
}

pub(crate) fn toolchain(env: &BuildEnv, include_dirs: &[&Path]) -> Result<Toolchain, String> {
    let msvc = env.cargo("CARGO_CFG_TARGET_ENV") == "msvc";
    let (mut compiler, compiler_variable, command_env) = compiler(env, msvc)?;
    wrap_in_cache(env, &mut compiler);
    let mut common = Vec::new();
    for dir in include_dirs {
        common.push(format!("{}{}", if msvc { "/I" } else { "-I" }, dir.display()));
    }
    // The user's flags come last so that they can override ours.
    if let Some(value) = env.for_host("CXXFLAGS") {
        common.extend(words(&value));
    }
    let (hot, cold) = optimisation(env, msvc, || is_gcc(&compiler, &command_env));
    let future_lint = future_lint_define(env, msvc);
    let flags = [vec![future_lint.clone()], base_flags(env, msvc, hot), common.clone()].concat();
    let cold_flags = [vec![future_lint], base_flags(env, msvc, cold), common].concat();
    let archiver = env.for_host("AR").map_or_else(
        || if msvc { "lib.exe" } else { "ar" }.to_string(),
        |value| value.trim().to_string(),
    );
    let runtime = cxx_runtime(env, msvc, &compiler, &flags);
    Ok(Toolchain {
        msvc,
        compiler,
        compiler_variable,
        flags,
        cold_flags,
        archiver,
        runtime,
        command_env,
    })
}

/// Where the compiler came from, for a report of its failure.
fn compiler_origin(toolchain: &Toolchain) -> String {
    let compiler = toolchain.compiler.join(" ");
    match &toolchain.compiler_variable {
        Some(variable) => format!("the C++ compiler that {variable} names (`{compiler}`)"),
        None => format!("the C++ compiler found on PATH (`{compiler}`; set CXX to choose another)"),
    }
}

/// The compiler command, the variable that named it, and the environment it needs. Set through
/// the environment it is used as given; else `c++`, `g++` or `clang++`, whichever runs first; for
/// MSVC `cl.exe`, from a developer prompt or found through the Visual Studio installer.
fn compiler(env: &BuildEnv, msvc: bool) -> Result<(Vec<String>, Option<String>, Vars), String> {
    if let Some((variable, value)) = env.named_for_host("CXX") {
        return Ok((words(&value), Some(variable), Vec::new()));
    }
    if msvc {
        return msvc_compiler(env).map(|found| (vec!["cl.exe".to_string()], None, found));
    }
    ["c++", "g++", "clang++"]
        .into_iter()
        .find(|candidate| runs(Command::new(candidate).arg("--version")))
        .map(|found| (vec![found.to_string()], None, Vec::new()))
        .ok_or_else(|| {
            "no C++ compiler found: set CXX to a C++20 compiler (tried c++, g++, clang++)"
                .to_string()
        })
}

fn runs(command: &mut Command) -> bool {
    command.output().map_or(false, |o| o.status.success())
}

/// `sccache` as `RUSTC_WRAPPER` caches the C++ compiles too; any other wrapper is rustc's own.
fn wrap_in_cache(env: &BuildEnv, compiler: &mut Vec<String>) {
    let wrapper = match env.user("RUSTC_WRAPPER") {
        Some(wrapper) if !wrapper.trim().is_empty() => wrapper.trim().to_string(),
        _ => return,
    };
    let is_sccache = |program: &str| Path::new(program).file_stem() == Some(OsStr::new("sccache"));
    if is_sccache(&wrapper) && !compiler.first().map_or(false, |c| is_sccache(c)) {
        compiler.insert(0, wrapper);
    }
}

/// The optimisation of the hot units and of the cold ones: all for speed when cargo's `OPT_LEVEL`
/// for the build script is 2 or more, which a user sets with `[profile.*.build-override]`.
fn optimisation(
    env: &BuildEnv,
    msvc: bool,
    gcc: impl FnOnce() -> bool,
) -> (&'static [&'static str], &'static [&'static str]) {
    let optimised = matches!(env.cargo("OPT_LEVEL").as_str(), "2" | "3");
    if msvc {
        (&["/O2"], &["/O2"])
    } else if optimised {
        (&["-O2"], &["-O2"])
    } else if gcc() {
        (&[GNU_OPT, GCC_HOT_EXTRA], &[GNU_COLD_OPT, GCC_COLD_EXTRA])
    } else {
        (&[GNU_OPT], &[GNU_COLD_OPT])
    }
}

/// Whether the compiler is g++ (whatever its name: `c++` often is), as its `--version` says: every
/// build of it names the Free Software Foundation there, which clang++ does not.
fn is_gcc(compiler: &[String], command_env: &Vars) -> bool {
    let (program, args) = match compiler.split_first() {
        Some(split) => split,
        None => return false,
    };
    let mut version = Command::new(program);
    version.args(args).arg("--version").envs(command_env.iter().cloned());
    version.output().map_or(false, |o| {
        o.status.success()
            && String::from_utf8_lossy(&o.stdout).contains("Free Software Foundation")
    })
}

/// Our flags: the language, the optimisation given, and `NDEBUG` so that the engine checks
/// exactly what its tests' build checks.
fn base_flags(env: &BuildEnv, msvc: bool, opt: &[&str]) -> Vec<String> {
    let flags: Vec<&str> = if msvc {
        let runtime = if env.cargo("CARGO_CFG_TARGET_FEATURE").split(',').any(|f| f == "crt-static")
        {
            "/MT"
        } else {
            "/MD"
        };
        [&["/nologo", "/std:c++20", "/EHsc"], opt, &["/DNDEBUG", runtime]].concat()
    } else {
        [&["-std=c++20", "-fPIC"], opt, &["-DNDEBUG"]].concat()
    };
    flags.into_iter().map(String::from).collect()
}

/// Lets the bridge read an attribute's source text (`Span::source_text`, rustc 1.66 on), from
/// which it learns the path the attribute was written with; declared a known cfg where the
/// compiler checks them (1.80 on).
fn declare_compiler_features(env: &BuildEnv) {
    let minor = rustc_minor(&env.cargo("RUSTC"));
    if minor >= Some(80) {
        println!("cargo:rustc-check-cfg=cfg(pinlift_source_text)");
    }
    if minor >= Some(66) {
        println!("cargo:rustc-cfg=pinlift_source_text");
    }
}

/// The minor version `rustc --version` gives (`rustc 1.95.0 (...)`), if it can be read.
fn rustc_minor(rustc: &str) -> Option<u32> {
    let output = Command::new(if rustc.is_empty() { "rustc" } else { rustc })
        .arg("--version")
        .output()
        .ok()?;
    let text = String::from_utf8(output.stdout).ok()?;
    text.split_whitespace().nth(1)?.split('.').nth(1)?.parse().ok()
}

/// Tells the engine whether the compiler that builds this crate, and so the user's, warns by
/// itself of an unused `Pin<Box<dyn Future>>`: where it does not, the engine has trait methods
/// warn in its place.
fn future_lint_define(env: &BuildEnv, msvc: bool) -> String {
    let warns = compiler_warns_of_unused_futures(&env.cargo("RUSTC"), &env.cargo("OUT_DIR"));
    format!(
        "{}PINLIFT_COMPILER_WARNS_OF_UNUSED_FUTURES={}",
        if msvc { "/D" } else { "-D" },
        u8::from(warns)
    )
}

/// Asks the compiler, by checking a function that drops such a future (rustc warns from 1.76
/// on). A compiler that cannot be asked counts as one that does not warn: the method's warning
/// may then come twice, but never goes missing.
fn compiler_warns_of_unused_futures(rustc: &str, out_dir: &str) -> bool {
    if rustc.is_empty() || out_dir.is_empty() {
        return false;
    }
    let probe = Path::new(out_dir).join("unused_future_probe.rs");
    if fs::write(&probe, UNUSED_FUTURE_PROBE).is_err() {
        return false;
    }
    let checked = Command::new(rustc)
        .args(["--edition=2018", "--crate-type=lib", "--emit=metadata", "--error-format=json"])
        .args(["-W", "unused-must-use"])
        .arg("--out-dir")
        .arg(out_dir)
        .arg(&probe)
        .output();
    checked.map_or(false, |o| String::from_utf8_lossy(&o.stderr).contains("\"unused_must_use\""))
}

/// A crate that drops a boxed future.
const UNUSED_FUTURE_PROBE: &str = "\
pub fn dropped(make: fn() -> std::pin::Pin<Box<dyn std::future::Future<Output = ()>>>) {
    make();
}
";

/// The C++ runtime: `CXXSTDLIB` when set (empty links none); else libc++ where it is the
/// system's (Apple, FreeBSD, OpenBSD) or asked for with `-stdlib=libc++`, libstdc++ elsewhere;
/// MSVC links its runtime by itself.
fn cxx_runtime(
    env: &BuildEnv,
    msvc: bool,
    compiler: &[String],
    flags: &[String],
) -> Option<String> {
    if let Some(value) = env.for_host_or_blank("CXXSTDLIB") {
        let value = value.trim();
        return (!value.is_empty()).then(|| value.to_string());
    }
    if msvc {
        return None;
    }
    let os = env.cargo("CARGO_CFG_TARGET_OS");
    let system_libcxx = matches!(
        os.as_str(),
        "macos" | "ios" | "tvos" | "watchos" | "visionos" | "freebsd" | "openbsd"
    );
    let wants_libcxx = compiler.iter().chain(flags).any(|f| f == "-stdlib=libc++");
    Some(if system_libcxx || wants_libcxx { "c++" } else { "stdc++" }.to_string())
}

/// `cl.exe` is on `PATH` only in a developer prompt; elsewhere the Visual Studio installer's
/// `vswhere.exe` names the installation and its `vcvarsall.bat` gives the prompt's environment.
/// Not exercised by this repository's machines.
fn msvc_compiler(env: &BuildEnv) -> Result<Vars, String> {
    if runs(Command::new("cl.exe").arg("/?")) {
        return Ok(Vec::new());
    }
    let advice = "cl.exe was not found: build from a Visual Studio developer prompt, or set CXX";
    let program_files =
        env.user("ProgramFiles(x86)").unwrap_or_else(|| r"C:\Program Files (x86)".to_string());
    let vswhere = Path::new(&program_files).join(r"Microsoft Visual Studio\Installer\vswhere.exe");
    let found = Command::new(vswhere)
        .args(["-latest", "-products", "*", "-property", "installationPath"])
        .args(["-requires", "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"])
        .output()
        .map_err(|e| format!("{advice} (vswhere.exe: {e})"))?;
    let installation = String::from_utf8_lossy(&found.stdout).trim().to_string();
    if installation.is_empty() {
        return Err(format!("{advice} (vswhere.exe found no C++ tools)"));
    }
    let arch = match env.cargo("CARGO_CFG_TARGET_ARCH").as_str() {
        "aarch64" => "arm64",
        "x86" => "x86",
        _ => "x64",
    };
    let vcvars = Path::new(&installation).join(r"VC\Auxiliary\Build\vcvarsall.bat");
    let script = format!("call \"{}\" {arch} >NUL && set", vcvars.display());
    let prompt = Command::new("cmd")
        .args(["/D", "/C", &script])
        .output()
        .map_err(|e| format!("{advice} ({}: {e})", vcvars.display()))?;
    let wanted = ["PATH", "INCLUDE", "LIB", "LIBPATH"];
    let vars: Vars = String::from_utf8_lossy(&prompt.stdout)
        .lines()
        .filter_map(|line| line.split_once('='))
        .filter(|(name, _)| wanted.iter().any(|w| name.eq_ignore_ascii_case(w)))
        .map(|(name, value)| (name.to_string(), value.to_string()))
        .collect();
    if !prompt.status.success() || vars.is_empty() {
        return Err(format!("{advice} ({} failed)", vcvars.display()));
    }
    Ok(vars)
}

// ---- units ------------------------------------------------------------------------------------

/// Translation units the engine is compiled in, the same on every machine, so a name two sources
/// share cannot break the build on some machines only (CI also builds the engine as one unit).
/// Each unit reads the standard headers and the syntax tree's again, so fewer units cost less
/// CPU; more finish sooner on many cores, and a unit beyond cargo's `-j 2` waits for a slot.
/// Measured as g++ 12's instructions (callgrind, `scripts/bench.py --only engine`), all units /
/// the largest: two hot and two cold 29.2 G / 8.7 G; one and one 24.3 G / 12.8 G, which on two
/// cores also finishes first. Against a syn-based attribute, a small crate's cold build with one
/// and one takes 1.55x the CPU, 1.55x the wall time on all cores and 1.30x at `-j 2`; two hot
/// and one cold 1.66x, 1.15x and 1.51x; two and two 1.77x, 1.18x and 1.48x.
const HOT_UNITS: usize = 1;
const COLD_UNITS: usize = 1;

/// The sources (under engine/src, without `.cpp`) that run most of the engine's instructions,
/// per token: the wire format with the response's bytes, tokens and their text, the parser's
/// cursor, paths and the walk over a body's tokens; with them the C ABI entry and the arena.
/// Types and lifetimes are here too, so that the two units come out about even (when they moved:
/// 7.8 G and 8.9 G of g++ 12's instructions, 6.5 G and 9.8 G without them): a small crate's cold
/// build then took 1.16x a syn-based attribute's wall time on all cores instead of 1.24x, and
/// 1.07x at `-j 2` instead of 1.14x, for 1.28x its CPU instead of 1.25x. Items, patterns, the
/// printer and the visitor run far less, and the rewriting once per method: compiled at -Og
/// rather than -O1 they add about 1% to an expansion's instructions through the compiler
/// (`expand_instr.py`).
/// A new source is cold until it is named here.
pub(crate) const HOT_SOURCES: &[&str] = &[
    "lib",
    "tokens/arena",
    "tokens/bytes",
    "tokens/invariant",
    "tokens/storage",
    "tokens/wire",
    "tokens/source_text",
    "tokens/token",
    "tokens/quote",
    "tokens/text",
    "syntax/parser",
    "syntax/body",
    "syntax/parse_path",
    "syntax/parse_type",
    "lifetime",
];

/// Sources compiled together, and whether for speed.
struct Group {
    sources: Vec<PathBuf>,
    hot: bool,
}

/// The hot sources dealt into `HOT_UNITS` units and the cold ones into `COLD_UNITS`, hot first
/// (the library keeps this order, and the linker the first copy of an inline function).
fn group_units(src: &Path, sources: &[PathBuf]) -> Vec<Group> {
    let (hot, cold): (Vec<PathBuf>, Vec<PathBuf>) =
        sources.iter().cloned().partition(|source| is_hot(src, source));
    let hot_groups =
        split_units(&hot, HOT_UNITS).into_iter().map(|sources| Group { sources, hot: true });
    let cold_groups =
        split_units(&cold, COLD_UNITS).into_iter().map(|sources| Group { sources, hot: false });
    hot_groups.chain(cold_groups).collect()
}

fn is_hot(src: &Path, source: &Path) -> bool {
    let name = source.strip_prefix(src).unwrap_or(source).with_extension("");
    let name = name.to_string_lossy().replace('\\', "/");
    HOT_SOURCES.contains(&name.as_str())
}

/// Deals the sources into `count` units of about equal size: largest first, each to the unit
/// holding the fewest lines so far. Lines rather than bytes, so that a checkout with CRLF line
/// ends groups the same. Each unit keeps its sources in path order.
fn split_units(sources: &[PathBuf], count: usize) -> Vec<Vec<PathBuf>> {
    if sources.is_empty() {
        return Vec::new();
    }
    let mut sized: Vec<(usize, &PathBuf)> = sources
        .iter()
        .map(|s| (fs::read_to_string(s).map_or(1, |text| text.lines().count()), s))
        .collect();
    sized.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut units: Vec<(usize, Vec<PathBuf>)> =
        vec![(0, Vec::new()); count.clamp(1, sources.len())];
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
        .collect()
}

/// One translation unit: a generated file including its sources, and the object made from it.
struct Unit {
    file: PathBuf,
    object: PathBuf,
    sources: Vec<PathBuf>,
    hot: bool,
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
fn write_units(obj_dir: &Path, groups: &[Group], msvc: bool) -> Vec<Unit> {
    groups
        .iter()
        .enumerate()
        .map(|(i, Group { sources, hot })| {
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
            Unit { file, object, sources: sources.clone(), hot: *hot }
        })
        .collect()
}

/// Name of the file in the object directory that records how its objects were compiled.
const STAMP: &str = "command.txt";

/// Keeps the objects of an earlier run only if they were compiled by the same command.
fn prepare_obj_dir(obj_dir: &Path, toolchain: &Toolchain) {
    let stamp = format!(
        "{:?}\n{:?}\n{:?}\n{:?}\n",
        toolchain.compiler, toolchain.flags, toolchain.cold_flags, toolchain.command_env
    );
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

// ---- compiling within cargo's job limit --------------------------------------------------------

/// Compiles the units, no more at once than cargo grants: the first on the token this script
/// holds, each further one on a token taken from cargo's jobserver (or within `NUM_JOBS` where
/// there is none). A failure stops the build with one message, about the first unit that failed.
fn compile_all(toolchain: &Toolchain, jobs: &[&Unit]) {
    if jobs.is_empty() {
        return;
    }
    let next = AtomicUsize::new(0);
    let failures: Mutex<Vec<(usize, RunFailure)>> = Mutex::new(Vec::new());
    let work = || loop {
        let index = next.fetch_add(1, Ordering::SeqCst);
        let unit = match jobs.get(index) {
            Some(unit) => unit,
            None => break,
        };
        if let Err(failure) = compile_one(toolchain, unit) {
            failures
                .lock()
                .unwrap_or_else(std::sync::PoisonError::into_inner)
                .push((index, failure));
        }
    };
    if let Some(client) = jobserver::Client::from_cargo() {
        client.run_with_tokens(jobs.len() - 1, &next, jobs.len(), &work);
    } else {
        let workers = env::var("NUM_JOBS")
            .ok()
            .and_then(|n| n.parse::<usize>().ok())
            .unwrap_or(1)
            .clamp(1, jobs.len());
        thread::scope(|scope| {
            for _ in 1..workers {
                scope.spawn(work);
            }
            work();
        });
    }
    let mut failures = failures.into_inner().unwrap_or_else(std::sync::PoisonError::into_inner);
    failures.sort_by_key(|(index, _)| *index);
    if let Some((_, first)) = failures.first() {
        fail(&compile_failure(toolchain, first, failures.len() - 1));
    }
}

/// Where the compiler came from, the command and the compiler's first error lines; units that
/// failed besides are counted, not shown: they fail alike.
fn compile_failure(toolchain: &Toolchain, first: &RunFailure, others: usize) -> String {
    let origin = compiler_origin(toolchain);
    let mut report = match &first.output {
        None => format!("{origin} could not be run: {}", first.why),
        Some(_) => format!("{origin} failed to compile the engine ({})", first.why),
    };
    let _ = write!(report, "\n  command: {}", first.command);
    if let Some(output) = &first.output {
        for line in first_error_lines(output) {
            let _ = write!(report, "\n  | {line}");
        }
        if others > 0 {
            let _ = write!(report, "\n  ({others} more unit(s) of the engine failed to compile)");
        }
    }
    report
}

/// The compiler's output from its first line that reports an error (any line when none says
/// so), a dozen lines at most: the first error and the source it quotes.
fn first_error_lines(output: &str) -> Vec<&str> {
    let lines: Vec<&str> = output.lines().filter(|line| !line.trim().is_empty()).collect();
    let start = lines.iter().position(|line| line.to_lowercase().contains("error")).unwrap_or(0);
    lines.into_iter().skip(start).take(12).collect()
}

/// Cargo's jobserver, as make defines it: a pipe holding one byte per free job slot.
mod jobserver {
    use super::{AtomicUsize, Ordering};
    use std::fs::File;
    use std::io::{Read, Write};
    use std::sync::{Condvar, Mutex, MutexGuard, PoisonError};
    use std::thread;

    pub struct Client {
        read: File,
        write: File,
    }

    impl Client {
        /// The jobserver cargo hands its build scripts (`--jobserver-auth=R,W` in
        /// `CARGO_MAKEFLAGS`, or `fifo:PATH`); None where there is none or it cannot be used.
        pub fn from_cargo() -> Option<Client> {
            let flags = std::env::var("CARGO_MAKEFLAGS").ok()?;
            let auth = flags.split_whitespace().find_map(|f| {
                f.strip_prefix("--jobserver-auth=").or_else(|| f.strip_prefix("--jobserver-fds="))
            })?;
            if let Some(path) = auth.strip_prefix("fifo:") {
                let open = || std::fs::OpenOptions::new().read(true).write(true).open(path).ok();
                return Some(Client { read: open()?, write: open()? });
            }
            from_fds(auth)
        }

        /// Runs `work` on this thread and on up to `extra` more threads, each started only once
        /// it holds a token, while `next` (of `total` jobs) says work is left. Every token taken
        /// is given back before this returns, so the build never loses a job slot.
        pub fn run_with_tokens(
            &self,
            extra: usize,
            next: &AtomicUsize,
            total: usize,
            work: &(dyn Fn() + Sync),
        ) {
            let progress = Progress::default();
            thread::scope(|scope| {
                if extra > 0 {
                    progress.update(|p| p.acquiring = true);
                    scope.spawn(|| {
                        for _ in 0..extra {
                            if !self.take() {
                                break;
                            }
                            if next.load(Ordering::SeqCst) >= total {
                                self.give_back();
                                break;
                            }
                            progress.update(|p| p.compiling += 1);
                            scope.spawn(|| {
                                work();
                                self.give_back();
                                progress.update(|p| p.compiling -= 1);
                            });
                        }
                        progress.update(|p| p.acquiring = false);
                    });
                }
                work();
                progress.wait_until(|p| p.compiling == 0);
                self.end_waiting_for_tokens(&progress);
            });
        }

        /// Once all is compiled, the thread taking tokens may still wait for one. A byte written
        /// for it wakes it (it gives back what it reads at once), and a byte read back afterwards
        /// removes the one written. Should another job take that byte meanwhile, it runs in the
        /// slot of this script, which compiles nothing by then.
        fn end_waiting_for_tokens(&self, progress: &Progress) {
            if !progress.get(|p| p.acquiring) {
                return;
            }
            let woken = (&self.write).write_all(b"+").is_ok();
            progress.wait_until(|p| !p.acquiring && p.compiling == 0);
            if woken {
                self.take();
            }
        }

        fn take(&self) -> bool {
            let mut byte = [0u8; 1];
            loop {
                match (&self.read).read(&mut byte) {
                    Ok(1) => return true,
                    Err(e) if e.kind() == std::io::ErrorKind::Interrupted => {}
                    _ => return false,
                }
            }
        }

        fn give_back(&self) {
            let _ = (&self.write).write_all(b"+");
        }
    }

    /// What the threads compiling on tokens are doing.
    #[derive(Default)]
    struct State {
        acquiring: bool,
        compiling: usize,
    }

    #[derive(Default)]
    struct Progress {
        state: Mutex<State>,
        changed: Condvar,
    }

    impl Progress {
        fn lock(&self) -> MutexGuard<'_, State> {
            self.state.lock().unwrap_or_else(PoisonError::into_inner)
        }

        fn update(&self, change: impl FnOnce(&mut State)) {
            change(&mut self.lock());
            self.changed.notify_all();
        }

        fn get<T>(&self, read: impl FnOnce(&State) -> T) -> T {
            read(&self.lock())
        }

        fn wait_until(&self, done: impl Fn(&State) -> bool) {
            let mut state = self.lock();
            while !done(&state) {
                state = self.changed.wait(state).unwrap_or_else(PoisonError::into_inner);
            }
        }
    }

    #[cfg(unix)]
    fn from_fds(auth: &str) -> Option<Client> {
        use std::os::unix::io::FromRawFd;
        let (read, write) = auth.split_once(',')?;
        let (read, write): (i32, i32) = (read.parse().ok()?, write.parse().ok()?);
        if read < 0 || write < 0 {
            return None;
        }
        // SAFETY: cargo opens these descriptors in its build scripts for this use alone, and
        // nothing else in this process owns them. A descriptor that is not open fails the first
        // read, and the compiles then run one at a time.
        Some(unsafe { Client { read: File::from_raw_fd(read), write: File::from_raw_fd(write) } })
    }

    #[cfg(not(unix))]
    fn from_fds(_auth: &str) -> Option<Client> {
        // Windows hands a semaphore's name instead; NUM_JOBS bounds the compilers there.
        None
    }
}

/// One compiler run.
fn compile_one(toolchain: &Toolchain, unit: &Unit) -> Result<(), RunFailure> {
    let (source, object) = (&unit.file, &unit.object);
    let mut command = Command::new(&toolchain.compiler[0]);
    command
        .args(&toolchain.compiler[1..])
        .args(if unit.hot { &toolchain.flags } else { &toolchain.cold_flags })
        .envs(toolchain.command_env.iter().map(|(k, v)| (k, v)));
    if toolchain.msvc {
        command.arg("/c").arg(source).arg(format!("/Fo{}", object.display()));
    } else {
        command.arg("-c").arg(source).arg("-o").arg(object);
    }
    run(command).map(|_| ())
}

/// A command that failed: as shown, why, and what it printed (none when it did not start).
struct RunFailure {
    command: String,
    why: String,
    output: Option<String>,
}

/// Runs a command; a failure to start and a nonzero exit are failures.
fn run(mut command: Command) -> Result<Output, RunFailure> {
    let shown = format!("{command:?}");
    match command.output() {
        Ok(output) if output.status.success() => Ok(output),
        Ok(output) => Err(RunFailure {
            command: shown,
            why: output.status.to_string(),
            output: Some(format!(
                "{}{}",
                String::from_utf8_lossy(&output.stdout),
                String::from_utf8_lossy(&output.stderr)
            )),
        }),
        Err(e) => Err(RunFailure { command: shown, why: e.to_string(), output: None }),
    }
}

/// Packs the objects into one static library in `OUT_DIR`, replacing any earlier one whole.
fn archive(toolchain: &Toolchain, out_dir: &Path, objects: &[PathBuf]) {
    let name = if toolchain.msvc { format!("{LIBRARY}.lib") } else { format!("lib{LIBRARY}.a") };
    let library = out_dir.join(name);
    let _ = fs::remove_file(&library);
    let mut command = Command::new(&toolchain.archiver);
    command.envs(toolchain.command_env.iter().map(|(k, v)| (k, v)));
    if toolchain.msvc {
        command.arg("/nologo").arg(format!("/OUT:{}", library.display()));
    } else {
        command.arg("crs").arg(&library);
    }
    command.args(objects);
    if let Err(failure) = run(command) {
        let output = failure.output.unwrap_or_default();
        fail(&format!("{} failed ({}):\n{}", failure.command, failure.why, output.trim_end()));
    }
}
