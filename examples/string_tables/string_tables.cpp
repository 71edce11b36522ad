// SPDX-License-Identifier: MIT
// A sample port: its strings come from its own resource scripts (app.rc), compiled
// into the program by vorad_add_string_tables and read in the language of the
// locale (LANG, LC_MESSAGES, LC_ALL). The text is Windows-1252; bytes above 127
// are printed as \xNN.
#include <vorad/vorad.h>

#include <cstdio>

#include "resource.h"

namespace {

void print(const char* name, unsigned short id) {
    KsNlsStr text(id, KSGETCURRENTTASKINSTANCE());
    std::printf("%s: ", name);
    for (const char* c = text.str(); *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x80) {
            std::putchar(byte);
        } else {
            std::printf("\\x%02X", byte);
        }
    }
    std::printf(" (%d characters)\n", text.len());
}

}  // namespace

int main() {
    print("IDS_GREETING", IDS_GREETING);
    print("IDS_FAREWELL", IDS_FAREWELL);
    print("IDS_PRICE", IDS_PRICE);
    print("IDS_HELP", IDS_HELP);
    print("IDS_MISSING", IDS_MISSING);
    return 0;
}
