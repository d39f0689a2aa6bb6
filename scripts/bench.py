#!/usr/bin/env python3
"""Measures what pinlift costs its users, as ratios that hold on a busy machine.

build:  cold `cargo build` of a small user crate with pinlift, against the same crate with
        hand-boxed futures under a do-nothing attribute and, when Debian's syn packages are
        installed, under a syn parse-and-print attribute. Rounds alternate the variants and
        each round's ratios compare builds made seconds apart, so slow changes in load cancel.
        Then the same for a realistic project: the crate also depends on tokio and serde, from
        Debian's packaged sources (skipped with a note when they are not installed).
expand: instructions per attribute invocation under callgrind, against the floor of decoding
        the request and encoding the item back unchanged, counted in the same run.
engine: the C++ compiler's instructions to compile the engine in a cold `cargo build` of the
        crate, every compile build.rs starts counted under callgrind (driver, cc1plus, as), and
        the machine code of the library it makes.

Writes only inside its scratch directory. Usage: scripts/bench.py [--runs N] [--jobs J]
[--work DIR] [--keep] [--only build|expand|engine] [--project tiny|realistic|both]
"""

import argparse
import collections
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
SYN_PACKAGES = ("librust-syn-dev", "librust-quote-dev", "librust-proc-macro2-dev")
# What a realistic project depends on besides the macro, and the packages holding its sources.
PROJECT_PACKAGES = ("librust-tokio-dev", "librust-serde-dev")
PROJECT_DEPENDENCIES = ('tokio = { version = "1", features = ["rt", "macros", "sync", "time"] }\n'
                        'serde = { version = "1", features = ["derive"] }\n')

# The expansion workload: traits of async methods, each with an impl; one invocation per item.
TRAITS = 2
METHODS = 12
ITERATIONS = 20

# One method of the user crate's trait. `declared`: the arguments as the trait declares them
# when the impl binds them with patterns, which a method without a body may not.
Method = collections.namedtuple("Method", "name receiver args ret body default declared",
                                defaults=(False, None))

STORE_METHODS = (
    Method("get", "&self", "key: &str", "Option<String>", "self.map.get(key).cloned()"),
    Method("put", "&mut self", "key: &str, value: String", "", "self.map.insert(key.to_string(), value);"),
    Method("remove", "&mut self", "key: &str", "Option<String>", "self.map.remove(key)"),
    Method("len", "&self", "", "usize", "self.map.len()"),
    Method("contains", "&self", "key: &str", "bool", "self.map.contains_key(key)"),
    Method("put_pair", "&mut self", "(key, value): (String, String)", "bool",
           "self.map.insert(key, value).is_none()", declared="pair: (String, String)"),
    Method("record", "&mut self", "mut count: u64", "u64",
           "while count > 0 {\n            self.hits += 1;\n            count -= 1;\n        }\n        self.hits",
           declared="count: u64"),
    Method("hits", "&self", "", "u64", "self.hits"),
    Method("keys", "&self", "prefix: &str", "Vec<String>",
           "let mut keys: Vec<String> = self.map.keys().filter(|k| k.starts_with(prefix)).cloned().collect();\n"
           "        keys.sort();\n        keys"),
    Method("clear", "&mut self", "", "", "self.map.clear();"),
    Method("get_or", "&self", "key: &str, fallback: &str", "String",
           "self.get(key).await.unwrap_or_else(|| fallback.to_string())", default=True),
    Method("total_len", "&self", "", "usize",
           "let mut total = 0;\n        for key in self.keys(\"\").await {\n"
           "            total += self.get(&key).await.map_or(0, |v| v.len());\n        }\n        total",
           default=True),
    Method("rename", "&mut self", "from: &str, to: String", "Result<(), String>",
           "match self.remove(from).await {\n            Some(v) => {\n                self.put(&to, v).await;\n"
           "                Ok(())\n            }\n            None => Err(format!(\"no key {}\", from)),\n        }",
           default=True),
)

USER_MAIN = """
#[derive(Default)]
struct Memory {
    map: std::collections::HashMap<String, String>,
    hits: u64,
}

fn main() {
    let mut store: Box<dyn Store> = Box::new(Memory::default());
    block_on(store.put("a", "1".to_string()));
    assert!(block_on(store.put_pair(("b".to_string(), "22".to_string()))));
    assert!(block_on(store.contains("b")));
    assert_eq!(block_on(store.len()), 2);
    assert_eq!(block_on(store.keys("")), ["a", "b"]);
    assert_eq!(block_on(store.total_len()), 3);
    assert_eq!(block_on(store.rename("a", "c".to_string())), Ok(()));
    assert_eq!(block_on(store.get("c")), Some("1".to_string()));
    assert_eq!(block_on(store.get_or("a", "none")), "none");
    assert_eq!(block_on(store.remove("b")), Some("22".to_string()));
    assert_eq!(block_on(store.record(3)), 3);
    assert_eq!(block_on(store.hits()), 3);
    block_on(store.clear());
    assert_eq!(block_on(store.len()), 0);
}

fn block_on<F: std::future::Future>(future: F) -> F::Output {
    use std::sync::Arc;
    use std::task::{Context, Poll, Wake, Waker};
    struct Unpark(std::thread::Thread);
    impl Wake for Unpark {
        fn wake(self: Arc<Self>) {
            self.0.unpark();
        }
    }
    let waker = Waker::from(Arc::new(Unpark(std::thread::current())));
    let mut cx = Context::from_waker(&waker);
    let mut future = Box::pin(future);
    loop {
        match future.as_mut().poll(&mut cx) {
            Poll::Ready(output) => return output,
            Poll::Pending => std::thread::park(),
        }
    }
}
"""

PASSTHROUGH_LIB = """extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn passthrough(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
"""

SYN_LIB = """extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn passthrough(_args: TokenStream, item: TokenStream) -> TokenStream {
    let item = syn::parse_macro_input!(item as syn::Item);
    quote::quote!(#item).into()
}
"""


def fail(message):
    sys.exit(f"bench.py: {message}")


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def run_quietly(command, cwd=None, env=None):
    """Runs a setup command, showing its output only when it fails."""
    done = subprocess.run([str(c) for c in command], cwd=cwd, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        print(done.stdout[-6000:])
        fail(f"failed ({done.returncode}): {' '.join(str(c) for c in command)}")
    return done.stdout


# ---- the user crates ---------------------------------------------------------------------------

def signature(method, in_trait):
    """Receiver and arguments as written in the trait (`in_trait`) or the impl."""
    bodyless = in_trait and not method.default
    args = method.declared if bodyless and method.declared else method.args
    return ", ".join(p for p in (method.receiver, args) if p)


def async_method(method, in_trait):
    head = f"    async fn {method.name}({signature(method, in_trait)})"
    head += f" -> {method.ret}" if method.ret else ""
    if in_trait and not method.default:
        return head + ";\n"
    return f"{head} {{\n        {method.body}\n    }}\n"


def boxed_method(method, in_trait):
    """What the async method means, written by hand: one lifetime for every borrow."""
    params = signature(method, in_trait).replace("&", "&'a ")
    output = method.ret or "()"
    head = f"    fn {method.name}<'a>({params}) -> Pin<Box<dyn Future<Output = {output}> + Send + 'a>>"
    if in_trait and not method.default:
        return head + ";\n"
    body = method.body.replace("\n", "\n    ")
    return f"{head} {{\n        Box::pin(async move {{\n            {body}\n        }})\n    }}\n"


def user_source(attribute, render, prelude=""):
    trait = "".join(render(m, True) for m in STORE_METHODS)
    impl = "".join(render(m, False) for m in STORE_METHODS if not m.default)
    return (f"{prelude}#[{attribute}]\ntrait Store: Send + Sync {{\n{trait}}}\n\n"
            f"#[{attribute}]\nimpl Store for Memory {{\n{impl}}}\n{USER_MAIN}")


def user_manifest(dependency, project):
    # Its own workspace, so that a scratch directory inside another workspace stays apart from
    # it; no incremental state, as cargo builds a dependency from a registry.
    return ("[package]\nname = \"bench-user\"\nversion = \"0.0.0\"\nedition = \"2021\"\npublish = false\n\n"
            f"[dependencies]\n{dependency}\n{project.dependencies}\n[profile.dev]\nincremental = false\n\n[workspace]\n")


def macro_manifest(dependencies):
    return ("[package]\nname = \"passthrough\"\nversion = \"0.0.0\"\nedition = \"2021\"\npublish = false\n\n"
            f"[lib]\nproc-macro = true\n\n[dependencies]\n{dependencies}")


# The user crate around the trait: `dependencies` besides the macro, and the directory of
# packaged crate sources they come from (None when there are none).
Project = collections.namedtuple("Project", "name dependencies registry")


def write_pinlift_crate(root, project):
    write(root / "Cargo.toml", user_manifest(f"pinlift = {{ path = {toml_string(REPO)} }}", project))
    write(root / "src/main.rs", user_source("pinlift::pinlift", async_method))
    write_registry_config(root, project.registry)


def write_baseline_crate(root, project, macro_lib, macro_dependencies=""):
    prelude = "use std::future::Future;\nuse std::pin::Pin;\n\n"
    write(root / "Cargo.toml", user_manifest("passthrough = { path = \"macro\" }", project))
    write(root / "src/main.rs", user_source("passthrough::passthrough", boxed_method, prelude))
    write(root / "macro/Cargo.toml", macro_manifest(macro_dependencies))
    write(root / "macro/src/lib.rs", macro_lib)
    write_registry_config(root, project.registry)


def write_registry_config(root, registry):
    """Points crates.io at Debian's packaged sources, offline."""
    if registry:
        write(root / ".cargo/config.toml",
              "[source.crates-io]\nreplace-with = \"debian\"\n\n"
              f"[source.debian]\ndirectory = {toml_string(registry)}\n\n[net]\noffline = true\n")


def toml_string(path):
    return '"' + str(path).replace("\\", "\\\\").replace('"', '\\"') + '"'


def packaged_crate(package):
    """The directory of the crate source a Debian package installs, or None when it is missing."""
    try:
        listed = subprocess.run(["dpkg", "-L", package], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
    except FileNotFoundError:
        return None
    manifests = [Path(line) for line in listed.stdout.splitlines() if line.endswith("/Cargo.toml")]
    if listed.returncode != 0 or not manifests:
        return None
    return min(manifests, key=lambda m: len(m.parts)).parent


def debian_registry(packages):
    """The directory of Debian's crate sources holding every one of `packages`, or None."""
    crates = [packaged_crate(package) for package in packages]
    return crates[0].parent if all(crates) else None


def syn_major():
    syn_dir = packaged_crate("librust-syn-dev")
    return syn_dir.name.rsplit("-", 1)[1].split(".")[0]


def write_syn_crate(root, project, registry):
    dependencies = f"syn = {{ version = \"{syn_major()}\", features = [\"full\"] }}\nquote = \"1\"\n"
    write_baseline_crate(root, project._replace(registry=registry), SYN_LIB, dependencies)


def projects(wanted):
    """The user crates to measure: the tiny one and, when Debian's sources are there, the realistic one."""
    chosen = []
    if wanted in ("tiny", "both"):
        chosen.append(Project("tiny crate", "", None))
    if wanted in ("realistic", "both"):
        registry = debian_registry(PROJECT_PACKAGES)
        if registry:
            chosen.append(Project("realistic project (tokio, serde)", PROJECT_DEPENDENCIES, registry))
        else:
            print(f"note: realistic project skipped: install {' '.join(PROJECT_PACKAGES)} to measure it")
    return chosen


# ---- build cost --------------------------------------------------------------------------------

def cargo_env():
    """The environment minus what would make a cold build warm or move it out of the scratch."""
    env = dict(os.environ)
    for var in ("CARGO_TARGET_DIR", "CARGO_BUILD_TARGET_DIR", "CARGO_INCREMENTAL",
                "RUSTC_WRAPPER", "CARGO_BUILD_RUSTC_WRAPPER"):
        env.pop(var, None)
    return env


def cold_build(root, jobs):
    """Wall and CPU seconds (user + sys of every process cargo waits for) of a build from nothing."""
    target = root / "target"
    shutil.rmtree(target, ignore_errors=True)
    command = ["cargo", "build", "--offline", "--quiet", "--target-dir", target]
    if jobs:
        command += ["-j", str(jobs)]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run_quietly(command, cwd=root, env=cargo_env())
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def build_variants(work, project):
    variants = {"pinlift": work / "pinlift", "passthrough": work / "passthrough"}
    write_pinlift_crate(variants["pinlift"], project)
    write_baseline_crate(variants["passthrough"], project, PASSTHROUGH_LIB)
    registry = debian_registry(SYN_PACKAGES)
    if registry:
        variants["syn"] = work / "syn"
        write_syn_crate(variants["syn"], project, registry)
    else:
        print(f"note: syn baseline skipped: install {' '.join(SYN_PACKAGES)} to measure it")
    return variants


def measure_builds(work, runs, jobs, project):
    variants = build_variants(work, project)
    names = list(variants)
    # The warm-up fills the caches and lock files, and proves each program runs its checks.
    for name in names:
        cold_build(variants[name], jobs)
        run_quietly([variants[name] / "target/debug/bench-user"])
    rounds = []
    for r in range(runs):
        order = names[r % len(names):] + names[:r % len(names)]
        rounds.append({name: cold_build(variants[name], jobs) for name in order})
        print(f"  round {r + 1}/{runs}: " + ", ".join(
            f"{n} {rounds[-1][n][0]:.1f}s" for n in order), flush=True)
    return names, rounds


def spread(values, unit=""):
    return f"{statistics.median(values):.2f}{unit} [{min(values):.2f}-{max(values):.2f}]"


def report_builds(names, rounds, jobs, project):
    print(f"\nbuild cost, {project.name}: cold `cargo build` (dev), {len(rounds)} rounds, "
          f"jobs: {jobs or 'cargo default'}")
    print(f"  {'variant':<12} {'wall s median [min-max]':<26} {'CPU s median [min-max]':<26}")
    for name in names:
        walls = [r[name][0] for r in rounds]
        cpus = [r[name][1] for r in rounds]
        print(f"  {name:<12} {spread(walls):<26} {spread(cpus):<26}")
    summary = []
    for base in names[1:]:
        wall = [r["pinlift"][0] / r[base][0] for r in rounds]
        cpu = [r["pinlift"][1] / r[base][1] for r in rounds]
        print(f"  pinlift/{base:<12} wall {spread(wall, 'x'):<22} CPU {spread(cpu, 'x')}")
        summary.append(f"wall/{base}={statistics.median(wall):.2f}x cpu/{base}={statistics.median(cpu):.2f}x")
    label = "build" if not project.dependencies else "build-realistic"
    print(f"SUMMARY {label} {' '.join(summary)} (medians of {len(rounds)} rounds)")


# ---- expansion cost ----------------------------------------------------------------------------

def users_optimisation():
    """The optimisation build.rs compiles the engine's hot sources with in a user's default build."""
    found = re.search(r'const GNU_OPT: &str = "([^"]+)";', (REPO / "build.rs").read_text())
    if not found:
        fail("build.rs no longer names its optimisation in GNU_OPT")
    return found.group(1)


def build_driver(work):
    build = work / "build"
    # The flags build.rs gives users' builds, so the counts are what a user's compiler executes.
    run_quietly(["cmake", "-S", REPO, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                 f"-DCMAKE_CXX_FLAGS_RELEASE={users_optimisation()} -DNDEBUG", "-DPINLIFT_TESTS=OFF"])
    run_quietly(["ninja", "-C", build, "pinlift-bench-expand"])
    return build / "pinlift-bench-expand"


def instructions_per_invocation(driver, mode, work):
    """Callgrind counts only inside the driver's `measured_<mode>` function (the pattern matches
    its mangled and demangled names, and compiler clones of it), so generating, lexing and
    encoding the requests and the driver's one-time check are left out without a second run to
    subtract. A pattern that matches nothing counts zero, which is refused."""
    out = work / f"callgrind.{mode}.out"
    command = ["valgrind", "--tool=callgrind", "--collect-atstart=no",
               f"--toggle-collect=*measured_{mode}*", f"--callgrind-out-file={out}",
               driver, mode, ITERATIONS, TRAITS, METHODS]
    printed = run_quietly(command)
    invocations = int(printed.split("invocations ", 1)[1].split()[0])
    totals = [line for line in out.read_text().splitlines() if line.startswith("totals:")]
    instructions = int(totals[0].split()[1]) if totals else 0
    if instructions == 0 or invocations == 0:
        fail(f"callgrind counted nothing inside measured_{mode}: was the driver's function renamed?")
    return instructions / invocations


def measure_expansion(work):
    if not shutil.which("valgrind"):
        print("note: expansion cost skipped: valgrind is not installed (Debian: apt-get install valgrind)")
        return
    for tool in ("cmake", "ninja"):
        if not shutil.which(tool):
            print(f"note: expansion cost skipped: {tool} is not installed")
            return
    driver = build_driver(work)
    expand = instructions_per_invocation(driver, "expand", work)
    floor = instructions_per_invocation(driver, "floor", work)
    print(f"\nexpansion cost: instructions per invocation (callgrind), {TRAITS} traits of {METHODS} "
          f"async methods and their impls, {ITERATIONS} iterations")
    print(f"  {'expand (pinlift_expand + pinlift_free)':<44} {expand:>12,.0f}")
    print(f"  {'floor (decode request, encode item back)':<44} {floor:>12,.0f}")
    print(f"  {'net (expand - floor)':<44} {expand - floor:>12,.0f}")
    print(f"  {'ratio expand/floor':<44} {expand / floor:>11.2f}x")
    print(f"SUMMARY expand instructions={expand:.0f} floor={floor:.0f} net={expand - floor:.0f} "
          f"ratio={expand / floor:.2f}x")


# ---- engine compile cost -----------------------------------------------------------------------

# Stands in for the compiler in build.rs: notes each compile, then runs the real compiler under
# callgrind, one output file per process, named after the object it makes. Anything else the
# script would ask the compiler (a probe) runs as it is.
COMPILER_WRAPPER = """#!{python}
import json, os, sys
args = sys.argv[1:]
if "-c" not in args or "-o" not in args:
    os.execvp({compiler[0]!r}, {compiler!r} + args)
name = os.path.basename(args[args.index("-o") + 1])
with open({commands!r}, "a") as log:
    log.write(json.dumps({{"object": name, "args": args}}) + "\\n")
os.execvp("valgrind", ["valgrind", "--tool=callgrind", "--trace-children=yes", "-q",
                       "--callgrind-out-file=" + os.path.join({counts!r}, name + ".%p")]
          + {compiler!r} + args)
"""


def host_triple():
    printed = run_quietly(["rustc", "-vV"])
    return next(line.split(None, 1)[1] for line in printed.splitlines() if line.startswith("host:"))


def users_compiler(env):
    """The compiler build.rs picks, with the variables that name it: the first of `CXX_<target>`,
    `CXX_<target with _>`, `HOST_CXX`, `CXX` that is not blank, else the first of c++, g++,
    clang++ that runs."""
    target = host_triple()
    variables = [f"CXX_{target}", f"CXX_{target.replace('-', '_')}", "HOST_CXX", "CXX"]
    chosen = next((env[v].split() for v in variables if env.get(v, "").strip()), None)
    if chosen is None:
        def runs(candidate):
            return subprocess.run([candidate, "--version"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0
        found = next((c for c in ("c++", "g++", "clang++") if shutil.which(c) and runs(c)), None)
        if found is None:
            fail("no C++ compiler found (tried c++, g++, clang++)")
        chosen = [found]
    return chosen, variables


def callgrind_total(path):
    totals = [line for line in path.read_text().splitlines() if line.startswith("totals:")]
    return int(totals[0].split()[1]) if totals else 0


def readelf(library, option):
    """readelf's output for each object of the library, in the library's order."""
    members, current = [], None
    for line in run_quietly(["readelf", option, "-W", library]).splitlines():
        if line.startswith("File: "):
            current = []
            members.append(current)
        elif current is not None:
            current.append(line)
    return members


def machine_code(library):
    """Bytes of `.text` sections summed over the objects; of those, the COMDAT copies (inline
    functions and templates) that another object emitted first, which the linker drops; and the
    functions defined, weak ones counted once."""
    section = re.compile(r"\]\s+(\.text\S*)\s+\S+\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+(\S+)")
    total = duplicate = 0
    kept = set()
    for lines in readelf(library, "-S"):
        for line in lines:
            found = section.search(line)
            if not found:
                continue
            name, size, flags = found.group(1), int(found.group(2), 16), found.group(3)
            total += size
            if "G" in flags:
                if name in kept:
                    duplicate += size
                kept.add(name)
    local = 0
    shared = set()
    for lines in readelf(library, "-s"):
        for line in lines:
            fields = line.split()
            if len(fields) >= 8 and fields[3] == "FUNC" and fields[6] != "UND":
                if fields[4] == "LOCAL":
                    local += 1
                else:
                    shared.add(fields[7])
    return total, duplicate, local + len(shared)


def unit_sources(obj_dir, unit):
    text = (obj_dir / (Path(unit).stem + ".cpp")).read_text()
    return sum(1 for line in text.splitlines() if line.startswith("#include"))


def measure_engine(work, jobs):
    for tool in ("valgrind", "readelf"):
        if not shutil.which(tool):
            print(f"note: engine compile cost skipped: {tool} is not installed")
            return
    root, counts = work / "engine", work / "engine/callgrind"
    counts.mkdir(parents=True, exist_ok=True)
    commands = root / "commands.jsonl"
    crate = root / "crate"
    write(crate / "Cargo.toml", user_manifest(f"pinlift = {{ path = {toml_string(REPO)} }}",
                                              Project("engine", "", None)))
    write(crate / "src/lib.rs", "")
    env = cargo_env()
    compiler, variables = users_compiler(env)
    wrapper = root / "cxx"
    write(wrapper, COMPILER_WRAPPER.format(python=sys.executable, commands=str(commands),
                                           counts=str(counts), compiler=compiler))
    wrapper.chmod(0o755)
    for var in variables:
        env.pop(var, None)
    env["CXX"] = str(wrapper)
    # The compiler's assembly files too stay in the scratch directory.
    env["TMPDIR"] = str(root / "tmp")
    (root / "tmp").mkdir(exist_ok=True)

    target = crate / "target"
    command = ["cargo", "build", "--offline", "--quiet", "--target-dir", target]
    if jobs:
        command += ["-j", str(jobs)]
    start = time.perf_counter()
    run_quietly(command, cwd=crate, env=env)
    wall = time.perf_counter() - start

    if not commands.exists():
        fail("the engine's build started no compiler through CXX: has build.rs changed?")
    invocations = [json.loads(line) for line in commands.read_text().splitlines()]
    units = {}
    for out in counts.iterdir():
        unit = out.name.rsplit(".", 1)[0]
        units[unit] = units.get(unit, 0) + callgrind_total(out)
    if sorted(units) != sorted(i["object"] for i in invocations) or 0 in units.values():
        fail(f"callgrind did not count every compile: {sorted(units)} for "
             f"{[i['object'] for i in invocations]}")
    libraries = list(target.glob("debug/build/pinlift-*/out/libpinlift_engine.a"))
    if len(libraries) != 1:
        fail(f"expected one engine library, found {libraries}")
    library = libraries[0]
    text, duplicate, functions = machine_code(library)

    total = sum(units.values())
    largest = max(units, key=units.get)
    print(f"\nengine compile cost: instructions of {' '.join(compiler)} (driver, cc1plus, as; "
          f"callgrind) for the units build.rs compiles in a cold `cargo build`, "
          f"{wall:.0f} s wall, jobs: {jobs or 'cargo default'}")
    print(f"  {'unit':<10} {'sources':>7}  {'flags (less -I)':<32} {'instructions G':>14}")
    for invocation in sorted(invocations, key=lambda i: i["object"]):
        unit, args = invocation["object"], invocation["args"]
        flags = " ".join(a for a in args[:args.index("-c")] if not a.startswith("-I"))
        print(f"  {unit:<10} {unit_sources(library.parent / 'engine-obj', unit):>7}  "
              f"{flags:<32} {units[unit] / 1e9:>14.2f}")
    print(f"  {'all units':<52} {total / 1e9:>14.2f}")
    print(f"  library .text, summed over its objects: {text:,} bytes, of which {duplicate:,} are "
          f"COMDAT copies another object emitted first; {functions:,} functions")
    print(f"SUMMARY engine instructions={total / 1e9:.2f}G largest={units[largest] / 1e9:.2f}G "
          f"units={len(units)} text={text} text-duplicate={duplicate} functions={functions}")


# ---- command line ------------------------------------------------------------------------------

def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3, help="measured build rounds (default 3)")
    parser.add_argument("--jobs", type=int, help="cargo -j (default: cargo's own)")
    parser.add_argument("--work", type=Path, help="scratch directory (default: a fresh one under /tmp); kept if it exists")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    parser.add_argument("--only", choices=("build", "expand", "engine"),
                        help="one measurement only (engine: about 2 minutes on 4 free cores, 4 on 2)")
    parser.add_argument("--project", choices=("tiny", "realistic", "both"), default="both",
                        help="which user crates the build cost is measured for (default both)")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    return args


def scratch_directory(args):
    """The scratch directory, and whether this run made it (only then is it removed)."""
    if args.work is None:
        return Path(tempfile.mkdtemp(prefix="pinlift-bench-", dir="/tmp")), True
    made = not args.work.exists()
    args.work.mkdir(parents=True, exist_ok=True)
    return args.work.resolve(), made


def main():
    args = parse_args()
    if args.only in (None, "build", "engine") and not shutil.which("cargo"):
        fail("cargo is not installed")
    work, made = scratch_directory(args)
    start = time.perf_counter()
    try:
        if args.only in (None, "build"):
            for project in projects(args.project):
                scratch = work / project.name.split()[0]
                report_builds(*measure_builds(scratch, args.runs, args.jobs, project), args.jobs, project)
        if args.only in (None, "expand"):
            measure_expansion(work)
        if args.only in (None, "engine"):
            measure_engine(work, args.jobs)
    finally:
        if made and not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"scratch directory kept: {work}")
    print(f"took {time.perf_counter() - start:.0f} s")


if __name__ == "__main__":
    main()
