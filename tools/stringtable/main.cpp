// SPDX-License-Identifier: MIT
// vorad-stringtable: compiles resource scripts with windres and writes a C++ source
// that registers their string tables before main. See vorad-stringtable.1.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "literal_marker.h"
#include "process.h"
#include "res_reader.h"
#include "table_builder.h"
#include "text_conversion.h"

namespace fs = std::filesystem;
using namespace vorad::stringtable;

namespace {

constexpr const char* kProgram = "vorad-stringtable";
constexpr const char* kMarkingMode = "--marking-preprocessor=";
constexpr const char* kMarkingCpp = "--cpp=";

struct Options {
    std::string output;
    std::string depfile;
    std::vector<std::string> scripts;
    std::vector<std::string> includeDirectories;
    std::vector<std::string> definitions;
    std::string instance = "KSGETCURRENTTASKINSTANCE()";
    unsigned codePage = 1252;
    std::string windres = "x86_64-w64-mingw32-windres";
    std::string preprocessor = "cpp";
    std::vector<std::string> preprocessorArgs;
    std::string windowsHeaders = "/usr/share/mingw-w64/include";
};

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
        kProgram, Options().windres.c_str(), Options().windowsHeaders.c_str());
}

bool readFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes `content` to `path` through a file beside it, renamed into place, so that
// `path` is either whole or untouched.
bool writeFileAtomically(const std::string& path, const std::string& content) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < content.size();) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The preprocessor windres runs for the marking pass: runs the real one with the
// arguments windres gives, marks the STRINGTABLE literals of its output, writes their
// locations to the given file and the marked text to stdout.
int runMarkingPreprocessor(int argc, char** argv) {
    std::string locations;
    std::vector<std::string> command{""};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kMarkingMode, std::strlen(kMarkingMode)) == 0) {
            locations = argv[i] + std::strlen(kMarkingMode);
        } else if (std::strncmp(argv[i], kMarkingCpp, std::strlen(kMarkingCpp)) == 0) {
            command.front() = argv[i] + std::strlen(kMarkingCpp);
        } else {
            command.emplace_back(argv[i]);
        }
    }
    if (command.front().empty() || locations.empty()) {
        return 2;
    }
    const std::string preprocessed = locations + ".i";
    command.insert(command.end(), {"-o", preprocessed});
    std::string text;
    if (!runProgram(command) || !readFile(preprocessed, text)) {
        return 1;
    }
    const MarkedScript marked = markStringTableLiterals(text);
    std::string list;
    for (const SourceLocation& literal : marked.literals) {
        list += std::to_string(literal.line) + '\t' + literal.file + '\n';
    }
    std::ofstream(locations, std::ios::binary) << list;
    std::cout << marked.text;
    return std::cout.flush() ? 0 : 1;
}

// True when windres runs this program as the marking pass's preprocessor.
bool isMarkingPreprocessor(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kMarkingMode, std::strlen(kMarkingMode)) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<SourceLocation> readLocations(const std::string& file) {
    std::vector<SourceLocation> locations;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            locations.push_back({line.substr(tab + 1), std::atol(line.substr(0, tab).c_str())});
        }
    }
    return locations;
}

bool parseCodePage(const char* text, unsigned& codePage) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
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
        {"--windres", &options.windres},
        {"--preprocessor", &options.preprocessor},
        {"--windows-headers", &options.windowsHeaders},
    };
    const std::pair<const char*, std::vector<std::string>*> lists[] = {
        {"--include-directory", &options.includeDirectories},
        {"-I", &options.includeDirectories},
        {"--define", &options.definitions},
        {"-D", &options.definitions},
        {"--preprocessor-arg", &options.preprocessorArgs},
    };
    std::string codePage;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* value = arg == "--codepage" ? &codePage : nullptr;
        std::vector<std::string>* list = nullptr;
        for (const auto& [name, field] : single) {
            value = arg == name ? field : value;
        }
        for (const auto& [name, field] : lists) {
            list = arg == name ? field : list;
        }
        if (arg == "-h" || arg == "--help") {
            help = true;
            return true;
        } else if (value != nullptr || list != nullptr) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: %s needs a value\n", kProgram, arg.c_str());
                return false;
            }
            (value != nullptr ? *value : list->emplace_back()) = argv[++i];
        } else if (arg.size() > 2 && (arg.rfind("-I", 0) == 0 || arg.rfind("-D", 0) == 0)) {
            (arg[1] == 'I' ? options.includeDirectories : options.definitions)
                .push_back(arg.substr(2));
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n", kProgram, arg.c_str());
            return false;
        } else {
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

// The compilation of scripts in a scratch folder beside the output, removed at the end.
class Compilation {
  public:
    Compilation(const Options& options, std::string scratch)
        : options(options), scratch(std::move(scratch)) {}
    ~Compilation() {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }
    Compilation(const Compilation&) = delete;
    Compilation& operator=(const Compilation&) = delete;

    // Compiles script number `n` twice (as written, and with its literals marked).
    bool compile(std::size_t n, CompiledScript& compiled) {
        const std::string& script = options.scripts[n];
        const std::string base = scratch + "/" + std::to_string(n);
        std::vector<std::string> pass = windresCommand(script);
        pass.insert(pass.end(), {"--preprocessor=" + options.preprocessor, "--preprocessor-arg=-MD",
                                 "--preprocessor-arg=-MF", "--preprocessor-arg=" + base + ".d",
                                 "--preprocessor-arg=-MT", "--preprocessor-arg=" + kDepTarget, "-o",
                                 base + ".res"});
        if (!runProgram(pass)) {
            std::fprintf(stderr, "%s: %s: the resource compiler failed\n", kProgram,
                         script.c_str());
            return false;
        }
        std::vector<std::string> marking = windresCommand(script);
        marking.insert(marking.end(),
                       {"--preprocessor=" + ownExecutable(),
                        "--preprocessor-arg=" + std::string(kMarkingMode) + base + ".loc",
                        "--preprocessor-arg=" + std::string(kMarkingCpp) + options.preprocessor,
                        "-o", base + ".marked.res"});
        if (!runProgram(marking, {}, base + ".log")) {
            std::string log;
            readFile(base + ".log", log);
            std::fprintf(stderr, "%s%s: %s: the marking pass of the resource compiler failed\n",
                         log.c_str(), kProgram, script.c_str());
            return false;
        }
        compiled.script = script;
        compiled.literals = readLocations(base + ".loc");
        return readStrings(base + ".res", compiled.strings) &&
               readStrings(base + ".marked.res", compiled.markedStrings);
    }

    // The prerequisites the preprocessor found for script `n`, in make's syntax.
    std::string dependencies(std::size_t n) const {
        std::string text;
        readFile(scratch + "/" + std::to_string(n) + ".d", text);
        const std::size_t colon = text.find(kDepTarget + ":");
        return colon == std::string::npos ? std::string()
                                          : text.substr(colon + kDepTarget.size() + 1);
    }

  private:
    inline static const std::string kDepTarget = "vorad-stringtable-output";

    std::vector<std::string> windresCommand(const std::string& script) const {
        std::vector<std::string> command{options.windres, "-J", "rc", "-O", "res"};
        const fs::path folder = fs::path(script).parent_path();
        command.push_back("-I" + (folder.empty() ? std::string(".") : folder.string()));
        for (const std::string& dir : options.includeDirectories) {
            command.push_back("-I" + dir);
        }
        command.push_back("-I" + options.windowsHeaders);
        for (const std::string& definition : options.definitions) {
            command.push_back("-D" + definition);
        }
        command.insert(command.end(), {"-DRC_INVOKED", "-D_WIN32"});
        for (const std::string& arg : options.preprocessorArgs) {
            command.push_back("--preprocessor-arg=" + arg);
        }
        command.insert(command.end(), {"-i", script});
        return command;
    }

    bool readStrings(const std::string& file, std::vector<StringResource>& strings) const {
        std::string bytes;
        if (!readFile(file, bytes)) {
            std::fprintf(stderr, "%s: cannot read %s\n", kProgram, file.c_str());
            return false;
        }
        ResourceStrings read =
            readResourceStrings(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        if (!read.error.empty()) {
            std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), read.error.c_str());
            return false;
        }
        strings = std::move(read.strings);
        return true;
    }

    const Options& options;
    std::string scratch;
};

std::string makeEscaped(const std::string& path) {
    std::string out;
    for (const char c : path) {
        if (c == ' ' || c == '#' || c == '\\') {
            out += '\\';
        } else if (c == '$') {
            out += '$';
        }
        out += c;
    }
    return out;
}

int run(const Options& options) {
    AnsiConverter converter(options.codePage);
    if (!converter.valid()) {
        std::fprintf(stderr, "%s: iconv knows no code page %u (tried CP%u and WINDOWS-%u)\n",
                     kProgram, options.codePage, options.codePage, options.codePage);
        return 1;
    }
    std::string scratch = options.output + ".scratch.XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr) {
        std::fprintf(stderr, "%s: cannot make a scratch folder beside %s: %s\n", kProgram,
                     options.output.c_str(), std::strerror(errno));
        return 1;
    }
    Compilation compilation(options, scratch);
    std::vector<CompiledScript> compiled(options.scripts.size());
    std::string dependencies;
    for (std::size_t n = 0; n < options.scripts.size(); ++n) {
        if (!compilation.compile(n, compiled[n])) {
            return 1;
        }
        dependencies += compilation.dependencies(n);
    }
    const StringTable table = buildStringTable(compiled, converter, options.codePage);
    for (const std::string& error : table.errors) {
        std::fprintf(stderr, "%s\n", error.c_str());
    }
    if (!table.errors.empty()) {
        return 1;
    }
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
    if (isMarkingPreprocessor(argc, argv)) {
        return runMarkingPreprocessor(argc, argv);
    }
    Options options;
    bool help = false;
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
