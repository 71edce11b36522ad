// SPDX-License-Identifier: MIT
// vorad-stringtable: compiles resource scripts with windres and writes a C++ source
// that registers their string tables before main. See vorad-stringtable.1.
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "file_io.h"
#include "script_compiler.h"
#include "table_builder.h"
#include "text_conversion.h"

using namespace vorad::stringtable;

namespace {

// Turns the command line into Options, compiles the scripts in the order given, builds one string
// table from all of them and writes it as C++ source. main first checks whether the process was
// started as the marking preprocessor; otherwise parseOptions fills Options and run does the work.
// Each step of run needs the ones before it, and the first that fails ends it with status 1, after
// which main removes the output file. A wrong command line gives status 2 and leaves the output
// alone.
constexpr const char* kProgram = "vorad-stringtable";

// The initial values are the defaults for options not given. output and scripts have none, and
// parseOptions insists on both.
struct Options {
    std::string output;
    std::string depfile;
    std::vector<std::string> scripts;
    std::string instance = "KSGETCURRENTTASKINSTANCE()";
    unsigned codePage = 1252;
    CompilerSettings compiler;
};

// The defaults shown for windres and the headers are read from a fresh CompilerSettings, so the
// help follows a change made there.
void usage(std::FILE* to) {
    std::fprintf(
        to,
        "usage: %s [options] -o OUTPUT.cpp SCRIPT.rc...\n"
        "  -o, --output FILE          the C++ source to write\n"
        "  -I, --include-directory DIR  search DIR for included files\n"
        "  -D, --define NAME[=VALUE]  define a preprocessor macro\n"
        "      --instance EXPR        module instance (default KSGETCURRENTTASKINSTANCE())\n"
        "      --codepage N           ANSI code page of the text (default 1252)\n"
        "      --depfile FILE         write the scripts' dependencies for OUTPUT\n"
        "      --windres PROG         resource compiler (default %s)\n"
        "      --preprocessor PROG    C preprocessor (default cpp)\n"
        "      --preprocessor-arg ARG an extra argument for the preprocessor\n"
        "      --windows-headers DIR  Windows headers (default %s)\n"
        "  -h, --help                 show this help\n",
        kProgram, CompilerSettings().windres.c_str(), CompilerSettings().windowsHeaders.c_str());
}

bool parseCodePage(const char* text, unsigned& codePage) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    // `end` must reach the end of the text, so "1252x" is refused, as are an empty text, "0" and
    // "65536".
    if (*text == '\0' || *end != '\0' || n == 0 || n > 65535) {
        std::fprintf(stderr, "%s: --codepage %s is not a code page number\n", kProgram, text);
        return false;
    }
    codePage = static_cast<unsigned>(n);
    return true;
}

// Parses the command line into `options`; false (after a message) when it is wrong.
bool parseOptions(int argc, char** argv, Options& options, bool& help) {
    // Options that take a value: one value, or a list that each use adds to.
    const std::pair<const char*, std::string*> single[] = {
        {"--output", &options.output},
        {"-o", &options.output},
        {"--instance", &options.instance},
        {"--depfile", &options.depfile},
        {"--windres", &options.compiler.windres},
        {"--preprocessor", &options.compiler.preprocessor},
        {"--windows-headers", &options.compiler.windowsHeaders},
    };
    // Both tables point into `options`, so the loop stores a value straight into its field; a new
    // option that takes a value needs only a row here.
    const std::pair<const char*, std::vector<std::string>*> lists[] = {
        {"--include-directory", &options.compiler.includeDirectories},
        {"-I", &options.compiler.includeDirectories},
        {"--define", &options.compiler.definitions},
        {"-D", &options.compiler.definitions},
        {"--preprocessor-arg", &options.compiler.preprocessorArgs},
    };
    // Kept as text until the loop is over: when --codepage is repeated, the last one counts and
    // only that one is checked.
    std::string codePage;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* value = arg == "--codepage" ? &codePage : nullptr;
        std::vector<std::string>* list = nullptr;
        // An option name stands in one table only, so at most one of `value` and `list` is set
        // afterwards.
        for (const auto& [name, field] : single) {
            value = arg == name ? field : value;
        }
        for (const auto& [name, field] : lists) {
            list = arg == name ? field : list;
        }
        // Help ends the parsing at once, so the arguments after it are not checked and no output
        // or script is needed.
        if (arg == "-h" || arg == "--help") {
            help = true;
            return true;
        } else if (value != nullptr || list != nullptr) {
            // The next argument is taken as the value whatever it looks like: "-o -h" names an
            // output file "-h" and does not ask for help.
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: %s needs a value\n", kProgram, arg.c_str());
                return false;
            }
            (value != nullptr ? *value : list->emplace_back()) = argv[++i];
        } else if (arg.size() > 2 && (arg.rfind("-I", 0) == 0 || arg.rfind("-D", 0) == 0)) {
            (arg[1] == 'I' ? options.compiler.includeDirectories : options.compiler.definitions)
                .push_back(arg.substr(2));
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Only -I and -D take an attached value ("-Iinc" adds "inc"), so "--output=x.cpp" ends
            // here.
            std::fprintf(stderr, "%s: unknown option %s\n", kProgram, arg.c_str());
            return false;
        } else {
            // A lone "-" is taken as a script name too, since the test above wants more than one
            // character.
            options.scripts.push_back(arg);
        }
    }
    if (!codePage.empty() && !parseCodePage(codePage.c_str(), options.codePage)) {
        return false;
    }
    if (options.output.empty() || options.scripts.empty()) {
        std::fprintf(stderr, "%s: needs -o OUTPUT and at least one script\n", kProgram);
        return false;
    }
    return true;
}

int run(const Options& options) {
    // Checked before anything is created on disk, so an unknown code page leaves no scratch
    // folder.
    AnsiConverter converter(options.codePage);
    if (!converter.valid()) {
        std::fprintf(stderr, "%s: iconv knows no code page %u (tried CP%u and WINDOWS-%u)\n",
                     kProgram, options.codePage, options.codePage, options.codePage);
        return 1;
    }
    std::string scratch = options.output + ".scratch.XXXXXX";
    // mkdtemp replaces the X's inside `scratch` itself, so the string then holds the real folder
    // name that the compiler is given.
    if (mkdtemp(scratch.data()) == nullptr) {
        std::fprintf(stderr, "%s: cannot make a scratch folder beside %s: %s\n", kProgram,
                     options.output.c_str(), std::strerror(errno));
        return 1;
    }
    ScriptCompiler compiler(options.compiler, scratch);
    // Sized beforehand: slot n belongs to script n, which keeps the results in command line order
    // for buildStringTable.
    std::vector<CompiledScript> compiled(options.scripts.size());
    std::string dependencies;
    for (std::size_t n = 0; n < options.scripts.size(); ++n) {
        if (!compiler.compile(n, options.scripts[n], compiled[n])) {
            return 1;
        }
        dependencies += compiler.dependencies(n);
    }
    const StringTable table = buildStringTable(compiled, converter, options.codePage);
    // Prints every error before giving up, so that one run shows all that is wrong in the scripts.
    for (const std::string& error : table.errors) {
        std::fprintf(stderr, "%s\n", error.c_str());
    }
    if (!table.errors.empty()) {
        return 1;
    }
    // Comes after the check for errors, so a source is written only from a table that has none.
    if (!writeFileAtomically(options.output,
                             generateSource(table, options.instance, options.scripts))) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, options.output.c_str());
        return 1;
    }
    if (!options.depfile.empty() &&
        !writeFileAtomically(options.depfile, makeEscaped(options.output) + ":" + dependencies)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, options.depfile.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before parseOptions, which would read the arguments of that other role as
    // options and scripts.
    if (isMarkingPreprocessor(argc, argv)) {
        return runMarkingPreprocessor(argc, argv);
    }
    Options options;
    bool help = false;
    // parseOptions has already printed what is wrong; the usage text follows it on stderr, while
    // requested help goes to stdout with status 0.
    if (!parseOptions(argc, argv, options, help)) {
        usage(stderr);
        return 2;
    }
    if (help) {
        usage(stdout);
        return 0;
    }
    const int status = run(options);
    if (status != 0) {
        // No stale source of an earlier run stays behind to be compiled.
        std::remove(options.output.c_str());
    }
    return status;
}
