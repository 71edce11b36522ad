// SPDX-License-Identifier: MIT
// Compiles resource scripts with windres, twice each: as written, and with the
// literals of their STRINGTABLEs marked, with this program itself standing in for
// the preprocessor (runMarkingPreprocessor) so that windres sees the same input.
#ifndef VORAD_TOOLS_STRINGTABLE_SCRIPT_COMPILER_H
#define VORAD_TOOLS_STRINGTABLE_SCRIPT_COMPILER_H

#include <cstddef>
#include <string>
#include <vector>

#include "table_builder.h"

namespace vorad::stringtable {

// How windres and the preprocessor are run.
struct CompilerSettings {
    std::string windres = "x86_64-w64-mingw32-windres";
    std::string preprocessor = "cpp";
    std::vector<std::string> preprocessorArgs;
    std::string windowsHeaders = "/usr/share/mingw-w64/include";
    std::vector<std::string> includeDirectories;
    std::vector<std::string> definitions;
};

// Compiles scripts in a scratch folder of its own, removed with it.
class ScriptCompiler {
  public:
    // `scratch` is an existing, empty folder.
    ScriptCompiler(const CompilerSettings& settings, std::string scratch);
    ~ScriptCompiler();
    ScriptCompiler(const ScriptCompiler&) = delete;
    ScriptCompiler& operator=(const ScriptCompiler&) = delete;

    // Compiles `script` as the scratch folder's n-th; false, after windres's or
    // its own message, when that fails.
    bool compile(std::size_t n, const std::string& script, CompiledScript& compiled);
    // The prerequisites the preprocessor found for the n-th script, in make's syntax.
    std::string dependencies(std::size_t n) const;

  private:
    std::vector<std::string> windresCommand(const std::string& script) const;

    const CompilerSettings& settings;
    std::string scratch;
};

// True when windres runs this program as the marking pass's preprocessor.
bool isMarkingPreprocessor(int argc, char** argv);

// The marking pass's preprocessor: runs the real one with the arguments windres
// gives, marks the STRINGTABLE literals of its output, writes their locations to
// the file named by its own option and the marked text to stdout. Returns the exit
// status.
int runMarkingPreprocessor(int argc, char** argv);

}  // namespace vorad::stringtable

#endif  // VORAD_TOOLS_STRINGTABLE_SCRIPT_COMPILER_H
