// SPDX-License-Identifier: MIT
#include "table_builder.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

namespace vorad::stringtable {
namespace {

constexpr std::int32_t kHighestId = 65535;
constexpr char16_t kFirstWidenedUnit = 0xff80;
// Longer texts go into arrays of their own: ISO C++ promises string literals of
// 65536 characters only.
constexpr std::size_t kLongestLiteral = 4000;

using LanguageAndId = std::pair<std::uint16_t, std::int32_t>;

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string where(const SourceLocation& location, const std::string& script) {
    std::string text = location.file + ":" + std::to_string(location.line) + ": error: ";
    if (location.file.empty()) {
        text = script + ": error: ";
    }
    return text;
}

std::string inScript(const SourceLocation& location, const std::string& script) {
    return location.file == script || location.file.empty() ? "" : " (in " + script + ")";
}

// The strings of one script: where each definition stands, and its text.
class ScriptChecker {
  public:
    ScriptChecker(const CompiledScript& compiled, std::vector<std::string>& errors)
        : compiled(compiled), errors(errors) {}

    // Every (language, id) the script defines, with the location of its definition.
    std::map<LanguageAndId, SourceLocation> definitions() {
        std::map<LanguageAndId, SourceLocation> found;
        std::vector<bool> survived(compiled.literals.size(), false);
        for (const StringResource& s : compiled.markedStrings) {
            const std::vector<std::size_t> numbers = literalNumbers(s.text);
            if (numbers.empty() || numbers.front() >= survived.size()) {
                errors.push_back(compiled.script +
                                 ": error: the resource compiler's strings did not match the "
                                 "script's string literals");
                return {};
            }
            for (const std::size_t n : numbers) {
                if (n < survived.size()) {
                    survived[n] = true;
                }
            }
            found.emplace(LanguageAndId{s.language, s.id}, compiled.literals[numbers.front()]);
        }
        reportReplaced(survived);
        return found;
    }

  private:
    // A literal whose definition the compiler dropped was replaced by a later one
    // with the same id and language.
    void reportReplaced(const std::vector<bool>& survived) {
        std::set<std::pair<std::string, long>> reported;
        for (std::size_t n = 0; n < survived.size(); ++n) {
            const SourceLocation& location = compiled.literals[n];
            if (!survived[n] && reported.emplace(location.file, location.line).second) {
                errors.push_back(where(location, compiled.script) +
                                 "string id defined twice in one language: a later definition "
                                 "would replace this one" +
                                 inScript(location, compiled.script));
            }
        }
    }

    const CompiledScript& compiled;
    std::vector<std::string>& errors;
};

std::string unmappableMessage(char32_t c, unsigned codePage) {
    if (c == 0) {
        return "holds a NUL character (U+0000), where the library's strings end";
    }
    std::string text = "holds " + codePointName(c) + ", which code page " +
                       std::to_string(codePage) + " cannot hold";
    if (c >= kFirstWidenedUnit) {
        text +=
            " (windres widens each byte of non-ASCII text in L\"...\" strings; write the "
            "string without L, or save the script as UTF-8 with #pragma code_page(65001))";
    }
    return text;
}

}  // namespace

StringTable buildStringTable(const std::vector<CompiledScript>& scripts, AnsiConverter& converter,
                             unsigned codePage) {
    StringTable table;
    std::map<LanguageAndId, std::pair<SourceLocation, std::string>> defined;
    std::map<LanguageAndId, TableEntry> entries;
    for (const CompiledScript& compiled : scripts) {
        std::map<LanguageAndId, std::u16string> texts;
        for (const StringResource& s : compiled.strings) {
            texts[{s.language, s.id}] = repairWidenedBytes(s.text);
        }
        ScriptChecker checker(compiled, table.errors);
        for (const auto& [key, location] : checker.definitions()) {
            const auto [language, id] = key;
            const std::string at = where(location, compiled.script);
            const std::string scriptNote = inScript(location, compiled.script);
            if (id < 0 || id > kHighestId) {
                table.errors.push_back(at + "string id " + std::to_string(id) +
                                       " is outside 0..65535" + scriptNote);
                continue;
            }
            const auto earlier = defined.find(key);
            if (earlier != defined.end()) {
                const SourceLocation& first = earlier->second.first;
                table.errors.push_back(
                    at + "string id " + std::to_string(id) + " defined twice in language " +
                    hex4(language) + " (first at " + first.file + ":" + std::to_string(first.line) +
                    inScript(first, earlier->second.second) + ")" + scriptNote);
                continue;
            }
            defined.emplace(key, std::make_pair(location, compiled.script));
            const auto text = texts.find(key);
            const ConvertedText converted =
                converter.convert(text == texts.end() ? std::u16string() : text->second);
            if (!converted.ok) {
                table.errors.push_back(
                    at + "string " + std::to_string(id) + " (language " + hex4(language) + ") " +
                    unmappableMessage(converted.unmappable, codePage) + scriptNote);
                continue;
            }
            entries.emplace(std::make_pair(static_cast<std::uint16_t>(id), language),
                            TableEntry{static_cast<std::uint16_t>(id), language, converted.bytes});
        }
    }
    for (auto& [key, entry] : entries) {
        table.entries.push_back(std::move(entry));
    }
    return table;
}

namespace {

std::string cLiteral(const std::string& bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '?') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            out += octal;
        }
    }
    return out + "\"";
}

std::string cArray(const std::string& bytes) {
    std::string out = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += (i % 16 == 0 ? "\n    " : " ") +
               std::to_string(static_cast<int>(static_cast<signed char>(bytes[i]))) + ",";
    }
    return out + "\n    0}";
}

}  // namespace

std::string generateSource(const StringTable& table, const std::string& instance,
                           const std::vector<std::string>& scripts) {
    std::string names;
    for (std::string script : scripts) {
        // A line break in a name would end the comment.
        for (char& c : script) {
            c = c == '\n' || c == '\r' ? '?' : c;
        }
        names += "//   " + script + "\n";
    }
    std::string out = "// Generated by vorad-stringtable; do not edit. The string tables of\n" +
                      names +
                      "// registered for their module before main.\n"
                      "#include <vorad/ksobject.h>\n"
                      "#include <vorad/ksplatform.h>\n\n"
                      "#include <cstdint>\n#include <cstdio>\n\n"
                      "namespace {\n\n";
    std::string rows;
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const TableEntry& e = table.entries[i];
        std::string text = cLiteral(e.text);
        if (e.text.size() > kLongestLiteral) {
            const std::string name = "longText" + std::to_string(i);
            out += "const char " + name + "[] = " + cArray(e.text) + ";\n\n";
            text = name;
        }
        rows += "    {" + std::to_string(e.id) + ", " + hex4(e.language) + ", " + text + "},\n";
    }
    if (table.entries.empty()) {
        return out + "}  // namespace\n";
    }
    out +=
        "struct StringTableEntry {\n"
        "    std::uint16_t id;\n"
        "    std::uint16_t language;\n"
        "    const char* text;\n"
        "};\n\n"
        "const StringTableEntry strings[] = {\n" +
        rows +
        "};\n\n"
        "[[maybe_unused]] const bool registered = [] {\n"
        "    const std::uint16_t instance = static_cast<std::uint16_t>(" +
        instance +
        ");\n"
        "    bool all = true;\n"
        "    for (const StringTableEntry& s : strings) {\n"
        "        all = ksRegisterStringTableLanguage(instance, s.id, s.language, s.text) == 1 "
        "&& all;\n"
        "    }\n"
        "    if (!all) {\n"
        "        std::fputs(\"vorad-stringtable: out of memory registering the string "
        "tables\\n\", stderr);\n"
        "    }\n"
        "    return all;\n"
        "}();\n\n"
        "}  // namespace\n";
    return out;
}

}  // namespace vorad::stringtable
