// How the build script finds the host's C++ toolchain in the environment, as C/C++ build crates
// read it, and what a user sees when the compiler it names does not run.

use std::collections::HashMap;
use std::env;
use std::path::PathBuf;
use std::process::Command;

#[allow(dead_code)]
#[path = "../build.rs"]
mod build_script;

use build_script::{
    toolchain, BuildEnv, Toolchain, GCC_COLD_EXTRA, GCC_HOT_EXTRA, GNU_COLD_OPT, GNU_OPT,
    HOT_SOURCES,
};

const TARGET: &str = "x86_64-unknown-linux-gnu";

/// Variables and their values.
type Vars<'a> = &'a [(&'a str, &'a str)];

/// The toolchain chosen from exactly `vars` (cargo's own for a Linux host added), and the
/// variables it declared to cargo.
fn choose(vars: Vars) -> (Toolchain, Vec<String>) {
    let base = [("TARGET", TARGET), ("CARGO_CFG_TARGET_OS", "linux"), ("CXX", "c++")];
    let all: HashMap<String, String> =
        base.iter().chain(vars).map(|(k, v)| ((*k).to_string(), (*v).to_string())).collect();
    let build_env = BuildEnv::new(Box::new(move |var| all.get(var).cloned()));
    let chosen = toolchain(&build_env, &[]).unwrap_or_else(|e| panic!("{vars:?}: {e}"));
    (chosen, build_env.read())
}

#[test]
fn most_specific_variable_wins_for_compiler_flags_and_archiver() {
    let underscored = TARGET.replace('-', "_");
    let cxx_target = format!("CXX_{TARGET}");
    let cxx_underscored = format!("CXX_{underscored}");
    let flags_target = format!("CXXFLAGS_{TARGET}");
    let ar_underscored = format!("AR_{underscored}");
    let cases: &[(Vars, &[&str], &str, &str)] = &[
        // (environment, compiler, last flag, archiver)
        (&[("CXX", "false"), ("HOST_CXX", "c++")], &["c++"], "-DNDEBUG", "ar"),
        (
            &[(&cxx_target, "g++-12"), (&cxx_underscored, "no"), ("HOST_CXX", "no"), ("CXX", "no")],
            &["g++-12"],
            "-DNDEBUG",
            "ar",
        ),
        (
            &[(&cxx_underscored, "clang++ -v"), ("HOST_CXX", "no"), ("CXX", "no")],
            &["clang++", "-v"],
            "-DNDEBUG",
            "ar",
        ),
        (&[("CXX", "c++"), ("CXXFLAGS", "-O0"), ("HOST_CXXFLAGS", "-Og -g")], &["c++"], "-g", "ar"),
        (&[("CXX", "c++"), ("CXXFLAGS", "-O0"), (&flags_target, "-O3")], &["c++"], "-O3", "ar"),
        (
            &[("CXX", "c++"), ("AR", "no-ar"), (&ar_underscored, "llvm-ar")],
            &["c++"],
            "-DNDEBUG",
            "llvm-ar",
        ),
        (
            &[("CXX", "c++"), ("RUSTC_WRAPPER", "/opt/bin/sccache")],
            &["/opt/bin/sccache", "c++"],
            "-DNDEBUG",
            "ar",
        ),
        (
            &[("CXX", "sccache c++"), ("RUSTC_WRAPPER", "sccache")],
            &["sccache", "c++"],
            "-DNDEBUG",
            "ar",
        ),
        (
            &[("CXX", "c++"), ("RUSTC_WRAPPER", "/opt/bin/clippy-driver")],
            &["c++"],
            "-DNDEBUG",
            "ar",
        ),
    ];
    for (vars, compiler, last_flag, archiver) in cases {
        let (chosen, _) = choose(vars);
        assert_eq!(chosen.compiler, *compiler, "{vars:?}");
        assert_eq!(chosen.flags.last().map(String::as_str), Some(*last_flag), "{vars:?}");
        assert_eq!(chosen.archiver, *archiver, "{vars:?}");
    }
}

#[test]
fn optimisation_runtime_and_cxx_library() {
    let cases: &[(Vars, &str, Option<&str>)] = &[
        // (environment, a flag that must be there, the C++ runtime linked)
        (&[], GNU_OPT, Some("stdc++")),
        (&[("OPT_LEVEL", "3")], "-O2", Some("stdc++")),
        (&[("CARGO_CFG_TARGET_OS", "freebsd")], GNU_OPT, Some("c++")),
        (&[("CARGO_CFG_TARGET_OS", "macos")], GNU_OPT, Some("c++")),
        (&[("CXXFLAGS", "-stdlib=libc++")], "-stdlib=libc++", Some("c++")),
        (&[("CXXSTDLIB", "c++abi")], "-DNDEBUG", Some("c++abi")),
        (&[("CXXSTDLIB", "")], "-DNDEBUG", None),
        (
            &[("HOST_CXXSTDLIB", "stdc++"), ("CARGO_CFG_TARGET_OS", "openbsd")],
            "-DNDEBUG",
            Some("stdc++"),
        ),
        (&[("CARGO_CFG_TARGET_ENV", "msvc")], "/MD", None),
        (
            &[("CARGO_CFG_TARGET_ENV", "msvc"), ("CARGO_CFG_TARGET_FEATURE", "sse2,crt-static")],
            "/MT",
            None,
        ),
    ];
    for (vars, flag, runtime) in cases {
        let (chosen, _) = choose(vars);
        assert!(chosen.flags.iter().any(|f| f == flag), "{vars:?}: {:?}", chosen.flags);
        assert_eq!(chosen.runtime.as_deref(), *runtime, "{vars:?}");
    }
}

// Cold units differ from hot ones in optimisation alone, g++ takes flags that clang++ would
// warn of, and a user's optimised build script makes every unit fast.
#[test]
fn cold_units_are_optimised_less_unless_the_user_asks_for_speed() {
    let cases: &[(Vars, &[&str], &[&str])] = &[
        // (environment, hot optimisation, cold optimisation)
        (&[("CXX", "g++")], &[GNU_OPT, GCC_HOT_EXTRA], &[GNU_COLD_OPT, GCC_COLD_EXTRA]),
        (&[("CXX", "clang++")], &[GNU_OPT], &[GNU_COLD_OPT]),
        (&[("CXX", "g++"), ("OPT_LEVEL", "2")], &["-O2"], &["-O2"]),
        (&[("CARGO_CFG_TARGET_ENV", "msvc")], &["/O2"], &["/O2"]),
    ];
    for (vars, hot, cold) in cases {
        let (chosen, _) = choose(vars);
        let (hot_rest, cold_rest) =
            (without(&chosen.flags, hot), without(&chosen.cold_flags, cold));
        assert_eq!(hot_rest, cold_rest, "{vars:?}");
        let extra = |f: &String| f == GCC_HOT_EXTRA || f == GCC_COLD_EXTRA;
        assert!(!hot_rest.iter().any(extra), "{vars:?}: {hot_rest:?}");
    }
    let (user, _) = choose(&[("CXXFLAGS", "-O3")]);
    assert_eq!(
        user.cold_flags.last().map(String::as_str),
        Some("-O3"),
        "the user's flags come last"
    );
}

/// The flags but the optimisation given, which must all be there.
fn without(flags: &[String], opt: &[&str]) -> Vec<String> {
    for flag in opt {
        assert!(flags.iter().any(|f| f == flag), "{flag} not in {flags:?}");
    }
    flags.iter().filter(|f| !opt.contains(&f.as_str())).cloned().collect()
}

// A hot source renamed or moved would silently be compiled as cold.
#[test]
fn every_hot_source_exists() {
    let src = PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("engine").join("src");
    for name in HOT_SOURCES {
        assert!(src.join(format!("{name}.cpp")).is_file(), "{name}.cpp is not under engine/src");
    }
}

#[test]
fn every_variable_read_is_declared() {
    let (_, read) = choose(&[("CXX", "c++"), ("CXX_x86_64-unknown-linux-gnu", "")]);
    for var in [
        "CXX_x86_64-unknown-linux-gnu",
        "CXX",
        "HOST_CXXFLAGS",
        "CXXFLAGS",
        "AR",
        "HOST_AR",
        "CXXSTDLIB",
        "RUSTC_WRAPPER",
    ] {
        assert!(read.iter().any(|r| r == var), "{var} not declared: {read:?}");
    }
}

/// The host's triple, as the compiler cargo uses names it.
fn host_triple() -> String {
    let rustc = env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
    let out = Command::new(rustc).arg("-vV").output().expect("rustc -vV");
    let text = String::from_utf8_lossy(&out.stdout).to_string();
    text.lines().find_map(|l| l.strip_prefix("host: ")).expect("host line in rustc -vV").to_string()
}

/// Variables a real build runs with.
type BuildVars<'a> = &'a [(String, &'a str)];

/// `cargo build` of this package in a target directory of the test's own.
fn build_with(vars: BuildVars) -> std::process::Output {
    let cargo = env::var("CARGO").unwrap_or_else(|_| "cargo".to_string());
    let target = PathBuf::from(env!("CARGO_TARGET_TMPDIR")).join("build-env");
    let mut command = Command::new(cargo);
    command
        .args(["build", "--offline", "--lib", "--quiet", "--target-dir"])
        .arg(target)
        .current_dir(env!("CARGO_MANIFEST_DIR"));
    for var in ["CXX", "HOST_CXX", "CXXFLAGS", "HOST_CXXFLAGS", "RUSTC_WRAPPER"] {
        command.env_remove(var);
    }
    command.envs(vars.iter().map(|(k, v)| (k, v)));
    command.output().expect("cargo runs")
}

// Through the real build: a host-specific compiler beats `CXX`, and one that fails is reported
// once, with the variable that chose it, the command and the compiler's first error.
#[test]
fn the_real_build_uses_the_host_compiler_it_is_given() {
    let host = host_triple();
    let missing = format!("CXX_{host}");
    // (environment, what the one message says)
    let failures: &[(BuildVars, &[&str])] = &[
        (
            &[(missing.clone(), "pinlift-no-such-compiler++"), ("CXX".to_string(), "c++")],
            &[&format!("{missing} names (`pinlift-no-such-compiler++`) could not be run")],
        ),
        (
            &[("HOST_CXX".to_string(), "c++"), ("CXXFLAGS".to_string(), "-include pinlift-none.h")],
            &["HOST_CXX names (`c++`) failed to compile", "fatal error", "pinlift-none.h"],
        ),
    ];
    for (vars, said) in failures {
        let bad = build_with(vars);
        let stderr = String::from_utf8_lossy(&bad.stderr);
        assert!(!bad.status.success());
        for words in *said {
            assert!(stderr.contains(words), "{vars:?}: no `{words}` in\n{stderr}");
        }
        assert_eq!(stderr.matches("-std=c++20").count(), 1, "one command shown:\n{stderr}");
    }

    let good = build_with(&[("CXX".to_string(), "false"), ("HOST_CXX".to_string(), "c++")]);
    assert!(good.status.success(), "{}", String::from_utf8_lossy(&good.stderr));
    // A user's `-Werror` holds the engine to no warning at all, under each compiler's own flags.
    for compiler in ["g++", "clang++"] {
        let built =
            build_with(&[("CXX".to_string(), compiler), ("CXXFLAGS".to_string(), "-Werror")]);
        assert!(built.status.success(), "{compiler}: {}", String::from_utf8_lossy(&built.stderr));
    }
}
