// SPDX-License-Identifier: MIT
#include "script_compiler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>

#include "file_io.h"
#include "literal_marker.h"
#include "process.h"
#include "res_reader.h"

namespace fs = std::filesystem;

namespace vorad::stringtable {
namespace {

// Runs windres twice over a script and gathers both results for the table builder: the strings as
// written, and strings whose marks tell which literal each came from. In the second pass windres
// starts this executable again as its preprocessor, and that process hands the literals' locations
// back through a file in the scratch folder. The two processes must agree on the option prefixes
// below and on the layout of that file. compile has to run for a script before dependencies can
// read what its first pass left.
constexpr const char* kProgram = "vorad-stringtable";
constexpr const char* kMarkingMode = "--marking-preprocessor=";
constexpr const char* kMarkingCpp = "--cpp=";
// The target the preprocessor's dependency rules are written for.
const std::string kDepTarget = "vorad-stringtable-output";

// A line "12", tab, "app.rc" gives {"app.rc", 12}; splitting at the first tab keeps later tabs in
// the file name. The order of the lines must be kept, since the table builder uses a literal's
// number as its index in this list.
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

// Prints its own message on failure and leaves `strings` as it was.
bool readStrings(const std::string& file, std::vector<StringResource>& strings) {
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

}  // namespace

// Only a reference to `settings` is kept, so the caller's object must outlive this one.
ScriptCompiler::ScriptCompiler(const CompilerSettings& settings, std::string scratch)
    : settings(settings), scratch(std::move(scratch)) {}

ScriptCompiler::~ScriptCompiler() {
    std::error_code ignored;
    // With an error code, a folder that cannot be removed does not throw out of the destructor.
    fs::remove_all(scratch, ignored);
}

// The number names the script's scratch files, so using it again overwrites the earlier script's
// results.
bool ScriptCompiler::compile(std::size_t n, const std::string& script, CompiledScript& compiled) {
    const std::string base = scratch + "/" + std::to_string(n);
    std::vector<std::string> pass = windresCommand(script);
    // -MD has the preprocessor write its dependency rule alongside its normal output, and the
    // fixed -MT target gives dependencies() a known text to search for.
    pass.insert(pass.end(), {"--preprocessor=" + settings.preprocessor, "--preprocessor-arg=-MD",
                             "--preprocessor-arg=-MF", "--preprocessor-arg=" + base + ".d",
                             "--preprocessor-arg=-MT", "--preprocessor-arg=" + kDepTarget, "-o",
                             base + ".res"});
    if (!runProgram(pass)) {
        std::fprintf(stderr, "%s: %s: the resource compiler failed\n", kProgram, script.c_str());
        return false;
    }
    // Both passes start from the same options; different folders or definitions could give marks
    // that do not fit the strings of the first pass.
    std::vector<std::string> marking = windresCommand(script);
    marking.insert(marking.end(),
                   {"--preprocessor=" + ownExecutable(),
                    "--preprocessor-arg=" + std::string(kMarkingMode) + base + ".loc",
                    "--preprocessor-arg=" + std::string(kMarkingCpp) + settings.preprocessor, "-o",
                    base + ".marked.res"});
    // The first pass has already let windres print its messages for this script, so this pass's go
    // to a log that is shown only on failure.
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

std::string ScriptCompiler::dependencies(std::size_t n) const {
    std::string text;
    readFile(scratch + "/" + std::to_string(n) + ".d", text);
    // From "vorad-stringtable-output: app.rc a.h" this returns " app.rc a.h", with any line
    // continuations left in.
    const std::size_t colon = text.find(kDepTarget + ":");
    return colon == std::string::npos ? std::string() : text.substr(colon + kDepTarget.size() + 1);
}

std::vector<std::string> ScriptCompiler::windresCommand(const std::string& script) const {
    std::vector<std::string> command{settings.windres, "-J", "rc", "-O", "res"};
    const fs::path folder = fs::path(script).parent_path();
    // "res/app.rc" gives -Ires, while a bare "app.rc" has no parent folder and gives -I. instead
    // of an empty option.
    command.push_back("-I" + (folder.empty() ? std::string(".") : folder.string()));
    for (const std::string& dir : settings.includeDirectories) {
        command.push_back("-I" + dir);
    }
    // Folders are searched in the order given, so the script's own and the configured ones come
    // before the Windows headers.
    command.push_back("-I" + settings.windowsHeaders);
    for (const std::string& definition : settings.definitions) {
        command.push_back("-D" + definition);
    }
    command.insert(command.end(), {"-DRC_INVOKED", "-D_WIN32"});
    for (const std::string& arg : settings.preprocessorArgs) {
        command.push_back("--preprocessor-arg=" + arg);
    }
    command.insert(command.end(), {"-i", script});
    return command;
}

int runMarkingPreprocessor(int argc, char** argv) {
    std::string locations;
    // The first place is held for the real preprocessor, which --cpp= fills in wherever it stands
    // among the arguments.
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
    // The real preprocessor writes to a file because this process's stdout must carry only the
    // marked text.
    command.insert(command.end(), {"-o", preprocessed});
    std::string text;
    if (!runProgram(command) || !readFile(preprocessed, text)) {
        return 1;
    }
    const MarkedScript marked = markStringTableLiterals(text);
    std::string list;
    for (const SourceLocation& literal : marked.literals) {
        // This is the layout readLocations parses, one literal a line in the order of their
        // numbers.
        list += std::to_string(literal.line) + '\t' + literal.file + '\n';
    }
    std::ofstream(locations, std::ios::binary) << list;
    std::cout << marked.text;
    // Flushing here turns a failed write to windres into a failing exit status.
    return std::cout.flush() ? 0 : 1;
}

bool isMarkingPreprocessor(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kMarkingMode, std::strlen(kMarkingMode)) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace vorad::stringtable
