// SPDX-License-Identifier: MIT
// vorad-stringtable run on small scripts: what it writes for good ones, and the
// error it gives, naming the script, for each kind of bad one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the built tool through the shell, in a folder made afresh for each test, and judges it by
// its exit status, its error text and the files it leaves. A test first writes its scripts with
// write(), then calls run(), which fills `errors`, and only then looks at the output. The error
// tests expect a nonzero status, a given message and no output file, not even one that was there
// before.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so missing output shows up as a
    // failed search in the test.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch folder of the test's own, holding the scripts and the tool's output.
class StringTableToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::path(VORAD_TEST_SCRATCH) / test->name();
        // A failed run leaves its folder behind, so it is cleared here before the next run; stale
        // files could otherwise satisfy a check.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // After a failure the scripts, the output and errors.txt stay on disk.
        if (!HasFailure()) {
            fs::remove_all(folder);
        }
    }

    void write(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the tool starts. Binary mode keeps bytes such as \xc5\x82 exactly as given.
        std::ofstream(folder / name, std::ios::binary) << text;
    }

    // Runs the tool on `scripts` with `options`; its status, and stderr in `errors`.
    int run(const std::string& scripts, const std::string& options = "") {
        // Changing into the folder lets scripts be given by bare name, which is how the expected
        // messages show them. `options` and `scripts` are left unquoted so that the shell splits
        // "one.rc app.rc" into two arguments; the folder and tool paths stand in single quotes and
        // must contain none themselves.
        const std::string command = "cd '" + folder.string() +
                                    "' && '" VORAD_STRINGTABLE_TOOL
                                    "' -o out.cpp --depfile out.d " +
                                    options + " " + scripts + " 2>errors.txt";
        const int status = std::system(command.c_str());
        errors = readAll(folder / "errors.txt");
        // A shell that did not exit normally gives -1, which no exit status can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string output() const { return readAll(folder / "out.cpp"); }
    bool leftOnlyInputs() const {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // Matches only at the start of the name. errors.txt is therefore allowed to remain,
            // and a test's own scripts must not begin with "out.".
            if (name.rfind("out.", 0) == 0) {
                return false;
            }
        }
        return true;
    }

    fs::path folder;
    std::string errors;
};

TEST_F(StringTableToolTest, WritesEachStringWithItsLanguageAndTheDependencies) {
    write("ids.h", "#define IDS_BASE 16\n");
    write("app.rc",
          "#include <windows.h>\n#include \"ids.h\"\n"
          "LANGUAGE LANG_GERMAN, SUBLANG_NEUTRAL\n"
          "STRINGTABLE\nBEGIN\n  IDS_BASE, \"a\\tb\"\n  (IDS_BASE+1), \"\"\nEND\n");
    ASSERT_EQ(run("app.rc", "--instance 0x1234"), 0) << errors;
    const std::string source = output();
    // The language is the sublanguage shifted left by ten bits plus the primary language: neutral
    // 0 and German 7 give 0x0007, while "LANGUAGE 7, 1" gives 0x0407. The tab is written as three
    // octal digits, the most such an escape can take, so a digit after it would stay separate.
    EXPECT_NE(source.find("{16, 0x0007, \"a\\011b\"}"), std::string::npos) << source;
    // An empty string still gets an entry of its own. Id 17 also shows that IDS_BASE came from the
    // included header and that the sum was evaluated.
    EXPECT_NE(source.find("{17, 0x0007, \"\"}"), std::string::npos) << source;
    EXPECT_NE(source.find("static_cast<std::uint16_t>(0x1234)"), std::string::npos);
    const std::string deps = readAll(folder / "out.d");
    EXPECT_EQ(deps.rfind("out.cpp:", 0), 0u) << deps;
    EXPECT_NE(deps.find("ids.h"), std::string::npos) << deps;
    EXPECT_NE(deps.find("windows.h"), std::string::npos) << deps;
}

struct BadScript {
    const char* name;
    std::map<std::string, std::string> files;
    // Passed whole as the `scripts` argument of run(), so options come before the script names.
    const char* arguments;  // scripts and options
    std::string message;    // a line the tool's errors must hold
};

TEST_F(StringTableToolTest, EachBuildErrorNamesTheScriptAndWritesNothing) {
    const BadScript cases[] = {
        {"missing include",
         {{"app.rc", "#include \"nothere.h\"\n"}},
         "app.rc",
         "app.rc:1:10: fatal error: nothere.h: No such file or directory"},
        {"syntax error",
         {{"app.rc", "STRINGTABLE\nBEGIN\n  1 \"x\"\n  2, }\nEND\n"}},
         "app.rc",
         "app.rc:4: syntax error"},
        {"same id twice",
         {{"app.rc", "STRINGTABLE\nBEGIN\n  1, \"a\"\nEND\nSTRINGTABLE\nBEGIN\n  1, \"b\"\nEND\n"}},
         "app.rc",
         "app.rc:3: error: string id defined twice in one language: a later definition would "
         "replace this one"},
        {"same id twice in two scripts",
         {{"one.rc", "STRINGTABLE { 7, \"a\" }\n"}, {"app.rc", "\nSTRINGTABLE { 7, \"b\" }\n"}},
         "one.rc app.rc",
         "app.rc:2: error: string id 7 defined twice in language 0x0409 (first at one.rc:1)"},
        {"id above 65535",
         {{"app.rc", "STRINGTABLE { 65536, \"x\" }\n"}},
         "app.rc",
         "app.rc:1: error: string id 65536 is outside 0..65535"},
        {"negative id",
         {{"app.rc", "STRINGTABLE\n{\n  -1, \"x\"\n}\n"}},
         "app.rc",
         "app.rc:3: error: string id -1 is outside 0..65535"},
        {"unmappable character",
         {{"app.rc",
           "#pragma code_page(65001)\nLANGUAGE 7, 1\nSTRINGTABLE { 42, \"Mitte \xe4\xb8\xad\" "
           "}\n"}},
         "app.rc",
         "app.rc:3: error: string 42 (language 0x0407) holds U+4E2D, which code page 1252 cannot "
         "hold"},
        {"unmappable in an included file",
         {{"app.rc", "#include \"de.rc\"\n"},
          {"de.rc", "#pragma code_page(65001)\nSTRINGTABLE { 5, \"\xc5\x82\" }\n"}},
         "app.rc",
         "de.rc:2: error: string 5 (language 0x0409) holds U+0142, which code page 1252 cannot "
         "hold (in app.rc)"},
        {"unknown code page",
         {{"app.rc", "STRINGTABLE { 1, \"x\" }\n"}},
         "--codepage 4 app.rc",
         "vorad-stringtable: iconv knows no code page 4 (tried CP4 and WINDOWS-4)"},
    };
    for (const BadScript& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case removes the files of the one before it.
        for (const auto& entry : fs::directory_iterator(folder)) {
            fs::remove(entry.path());
        }
        for (const auto& [name, text] : c.files) {
            write(name, text);
        }
        // A source from an earlier run goes too.
        write("out.cpp", "stale");
        EXPECT_NE(run(c.arguments), 0);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        // Since out.cpp was written above, this passes only if the failing run deletes it; merely
        // not writing a new one is not enough.
        EXPECT_TRUE(leftOnlyInputs());
    }
}

TEST_F(StringTableToolTest, AnotherCodePageConvertsItsOwnCharacters) {
    write("app.rc",
          "#pragma code_page(65001)\nSTRINGTABLE { 1, \"\xc5\x82\xc3\xb3"
          "d\xc5\xba\" }\n");
    ASSERT_EQ(run("app.rc", "--codepage 1250"), 0) << errors;
    // The UTF-8 pairs become U+0142, U+00F3 and U+017A, which code page 1250 holds as 0xB3, 0xF3
    // and 0x9F, or 263, 363 and 237 in octal. The plain "d" stays as it is.
    EXPECT_NE(output().find("{1, 0x0409, \"\\263\\363d\\237\"}"), std::string::npos) << output();
}

}  // namespace
