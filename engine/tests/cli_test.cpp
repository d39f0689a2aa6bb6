// Tests of the pinlift-expand command line, run as a separate process on small files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_util.hpp"

namespace pinlift {
namespace {

// A status of -1 means that there is no exit code to report: the command could not be started or
// did not exit normally. No test expects it, so such a run fails on its status check.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, without an error. Binary mode keeps the
// bytes as they were written.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary files this process made, removed when it exits.
struct TempFiles {
    std::vector<std::string> paths;
    // A failed removal is ignored, which matters because a listed path may never have been
    // created, or may be listed twice when one test runs the tool more than once.
    ~TempFiles() {
        for (const std::string& path : paths) std::remove(path.c_str());
    }
};
// A global, so its destructor runs at normal process exit, after the tests have finished with
// their files.
TempFiles temp_files;

// A path of the temporary directory, unique per test and process: ctest runs the tests in
// parallel, and other builds of this suite may be running them at the same time.
std::string temp_path(const std::string& name) {
    // For process 4242, the name "stdin" in the test ReadsStandardInput ends in
    // `pinlift_cli_4242_ReadsStandardInput_stdin`. Call this only while a test runs, since
    // current_test_info() is null otherwise. The same name asked for twice in one test gives the
    // same path.
    std::string path = ::testing::TempDir() + "pinlift_cli_" + std::to_string(getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
    temp_files.paths.push_back(path);
    return path;
}

std::string write_fixture(const std::string& name, const std::string& text) {
    const std::string path = temp_path(name);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is handed to the tool. An existing file is overwritten.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Runs the tool with `args` (already shell-quoted), optionally feeding `input` on stdin.
ToolRun run_tool(const std::string& args, const std::string& input = "") {
    // A pipe opened with popen for reading carries stdout alone, so stderr goes through a file. A
    // second run in the same test reuses that file, and the redirection truncates it first.
    const std::string err_path = temp_path("stderr");
    // Stdin is redirected even when there is no input: the tool then meets the end of an empty
    // file at once and cannot wait on the terminal of the test run.
    const std::string in_path = write_fixture("stdin", input);
    const std::string command =
        std::string("'") + PINLIFT_EXPAND_BINARY + "' " + args + " <'" + in_path + "' 2>'" + err_path + "'";
    ToolRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    // The output is drained to its end before pclose, or a tool writing more than the pipe holds
    // could block or be cut off. Appending by length keeps zero bytes.
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    // pclose waits for the command and returns a wait status, from which the exit code has to be
    // extracted. The stderr file is read only after this, when it is complete.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = read_file(err_path);
    return run;
}

TEST(Cli, ExpandsAnnotatedItemsAndKeepsTheRest) {
    const std::string path =
        write_fixture("good.rs",
                      "//! Docs.\n"
                      "#![allow(dead_code)]\n"
                      "macro_rules! m { ($($x:expr),*) => { & &[$($x),*] }; }\n"
                      "struct S;\n"
                      "#[pinlift] trait T { fn f(&self) -> u8; }\n"
                      "mod m {\n"
                      "    #[doc = \"d\"] #[pinlift::pinlift(?Send)] impl super::T for super::S {\n"
                      "        fn f(&self) -> u8 { match 1 { 1 => 2, _ => 3 } }\n"
                      "    }\n"
                      "}\n"
                      "fn main() { let v = [0u8; 4]; println!(\"{}\", v[0]); }\n");
    ToolRun run = run_tool("'" + path + "'");
    // Stops the test here on failure, since the output checks below mean nothing without a
    // successful run.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The same source without its two pinlift attributes. The neighbouring `#[doc = "d"]` stays,
    // and as no method is async the bodies and signatures are expected unchanged.
    const tok::TokenStream expected = testing::lex_ok(
        "//! Docs.\n#![allow(dead_code)] macro_rules! m { ($($x:expr),*) => { & &[$($x),*] }; }"
        "struct S; trait T { fn f(&self) -> u8; }"
        "mod m { #[doc = \"d\"] impl super::T for super::S {"
        " fn f(&self) -> u8 { match 1 { 1 => 2, _ => 3 } } } }"
        "fn main() { let v = [0u8; 4]; println!(\"{}\", v[0]); }");
    // Spacing included: the formatted text must lex back to the very same tokens.
    EXPECT_TRUE(tok::equal(testing::lex_ok(run.out), expected, false)) << run.out;
    // The token comparison cannot see layout, so these two look for line breaks and indentation in
    // the text itself.
    EXPECT_NE(run.out.find("struct S;\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n    fn f(&self) -> u8;\n}"), std::string::npos) << run.out;
}

// Only the attributed items change: comments, blank lines, `use` groups and odd spacing
// around them stay byte for byte, and an expansion inside a module is indented like the item.
TEST(Cli, KeepsTheTextOutsideAttributedItems) {
    const std::string before =
        "//! A crate.\n"
        "use std::{fmt, io};   // trailing comment\n"
        "\n"
        "/* block */ struct   S ;\n"
        "\n";
    const std::string after_trait =
        "\n"
        "mod inner {\n"
        "    // inside a module\n";
    const std::string after_impl =
        "\n"
        "    fn   untouched ( ) { }\n"
        "}\n";
    // The plain comment sits inside the attributed item, so it is missing from the expected
    // expansion, while the doc comments on the trait and its method survive.
    const std::string trait_written =
        "/// The store.\n"
        "#[pinlift(?Send)] trait Store {\n"
        "    /// Reads.\n"
        "    fn get(&self) -> u8; // dropped\n"
        "}\n";
    const std::string trait_expanded =
        "/// The store.\n"
        "trait Store {\n"
        "    /// Reads.\n"
        "    fn get(&self) -> u8;\n"
        "}\n";
    const std::string impl_written =
        "    #[pinlift::pinlift(?Send)]\n"
        "    impl super::Store for super::S { fn get(&self) -> u8 { 1 } }\n";
    // The item keeps its four columns inside the module, and each nested level adds four more.
    const std::string impl_expanded =
        "    impl super::Store for super::S {\n"
        "        fn get(&self) -> u8 {\n"
        "            1\n"
        "        }\n"
        "    }\n";
    const std::string path = write_fixture("kept.rs", before + trait_written + after_trait + impl_written + after_impl);
    ToolRun run = run_tool("'" + path + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    // An exact comparison of the whole output, so a single changed space around the expanded items
    // fails it.
    EXPECT_EQ(run.out, before + trait_expanded + after_trait + impl_expanded + after_impl);
}

TEST(Cli, ReportsErrorsAtFileLineColumn) {
    const std::string path = write_fixture("bad.rs",
                                           "trait Fine {}\n"
                                           "  #[pinlift] impl S {}\n"
                                           "#[pinlift]\n"
                                           "struct S;\n");
    ToolRun run = run_tool("'" + path + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, path + ":2:3: error: expected a trait impl\n" + path +
                           ":4:1: error: expected one of: `unsafe`, `pub`, `trait`, `impl`\n");
}

TEST(Cli, ReadsStandardInput) {
    ToolRun bad = run_tool("-", "\n#[pinlift(Send)] trait T {}\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "<stdin>:2:1: error: expected #[pinlift] or #[pinlift(?Send)]\n");

    ToolRun good = run_tool("-", "#[pinlift(?Send)] pub trait T {}");
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, "pub trait T {}");  // no newline in, none out
}

TEST(Cli, LexerErrorsAreLocated) {
    ToolRun run = run_tool("-", "trait T {\n  \"open\n}\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("<stdin>:2:", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(": error: "), std::string::npos) << run.err;
}

TEST(Cli, RoundtripCountsItemsEverywhere) {
    // Three items count: the trait, the impl inside `mod m`, and the impl inside the body of `f`.
    // The struct, the module and the functions do not.
    const std::string good =
        write_fixture("rt_good.rs",
                      "#[doc = \"t\"] pub trait T<A>: Clone where A: Copy {\n"
                      "    type Out;\n"
                      "    fn get(&self, a: A) -> Self::Out { let _ = a; todo!() }\n"
                      "}\n"
                      "mod m { impl<A: Copy> super::T<A> for u8 { type Out = (); fn get(&self, _: A) {} } }\n"
                      "fn f() { struct L; impl Clone for L { fn clone(&self) -> Self { L } } }\n");
    ToolRun ok = run_tool("--roundtrip '" + good + "'");
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_NE(ok.out.find("roundtrip: 1 files, 3 items, "), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find(" tokens, 0 differences\n"), std::string::npos) << ok.out;

    // The unclosed quote makes the file unlexable. It still counts as a file and as one difference
    // but adds no items, hence 2 files and 3 items below.
    const std::string unlexable = write_fixture("rt_bad.rs", "trait T { \" }\n");
    ToolRun bad = run_tool("--roundtrip '" + good + "' '" + unlexable + "'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out.rfind(unlexable + ":1:", 0), 0u) << bad.out;
    EXPECT_NE(bad.out.find("roundtrip: 2 files, 3 items, "), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find(" 1 differences\n"), std::string::npos) << bad.out;

    // A member the grammar cannot read prints back as it came, but is a gap all the same.
    const std::string unread = write_fixture("rt_unread.rs", "trait T {\n    fn f(&self) -> u8 x;\n}\n");
    ToolRun gap = run_tool("--roundtrip '" + unread + "'");
    EXPECT_EQ(gap.status, 1);
    EXPECT_EQ(gap.out.rfind(unread + ":2:5: a member does not read\n", 0), 0u) << gap.out;

    // A check of nothing is no success.
    const std::string no_items = write_fixture("rt_empty.rs", "fn main() {}\n");
    ToolRun empty = run_tool("--roundtrip '" + no_items + "'");
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.out.find("roundtrip: no trait or impl found, nothing was checked\n"), std::string::npos)
        << empty.out;
}

TEST(Cli, UnreadableFilesSayWhy) {
    // Only the name is made here and no file is written, so opening it must fail.
    const std::string missing = temp_path("missing.rs");
    ToolRun run = run_tool("'" + missing + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, missing + ": error: cannot read the file: No such file or directory\n");

    // Opening a directory for reading can succeed on Linux and fail only at the first read, so
    // this covers a different failure from the missing file above.
    ToolRun directory = run_tool("'" + ::testing::TempDir() + "'");
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find(": error: cannot read the file: Is a directory\n"), std::string::npos)
        << directory.err;
}

// A wrong command line names what was not understood, then shows the usage, and exits 2.
TEST(Cli, HelpAndUsage) {
    ToolRun help = run_tool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--roundtrip"), std::string::npos);
    // The files named in these rows are never created, yet the status must be 2 and not the 1 of
    // an unreadable file. The third row puts the unknown option after a valid operand, so options
    // are checked there too.
    const struct {
        const char* args;
        const char* first_line;
    } wrong[] = {
        {"", "pinlift-expand: expected a FILE to expand"},
        {"--bogus", "pinlift-expand: unknown option `--bogus`"},
        {"--roundtrip a.rs -x", "pinlift-expand: unknown option `-x`"},
        {"--roundtrip", "pinlift-expand: --roundtrip expects at least one FILE"},
        {"a.rs b.rs", "pinlift-expand: expected one FILE, got 2 (`a.rs`, `b.rs`); --roundtrip takes several"},
    };
    for (const auto& c : wrong) {
        ToolRun run = run_tool(c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line) << c.args;
        EXPECT_NE(run.err.find("usage: pinlift-expand FILE"), std::string::npos) << c.args;
    }
}

}  // namespace
}  // namespace pinlift
