// SPDX-License-Identifier: MIT
/// @file
/// Host hooks: the services the library takes from its host (memory, the message
/// box, string tables, the clock), each replaceable by the application or a test.
/// The hooks have C linkage, so that a host written in C (or one that loads the
/// library with dlopen) finds them under their plain names.
#ifndef VORAD_KSPLATFORM_H
#define VORAD_KSPLATFORM_H

#include <cstddef>
#include <cstdint>
#include <ctime>

/// Marks the classes and functions that the shared library exports.
#define VORAD_API __attribute__((visibility("default")))

// The hooks have C linkage, so that a host written in C (or one that loads the
// library with dlopen) finds them under their plain names.
extern "C" {

/// Installs the allocator behind every block the library allocates: objects of its
/// classes, string data, list arrays, stream blocks. `allocate` returns null when it
/// cannot supply a block; the library then reports the failure through its own
/// results and never throws. Null arguments restore malloc/free. Blocks allocated
/// before a swap are released through the allocator installed at release time, so a
/// replacement must accept blocks that malloc returned (wrap malloc and free).
VORAD_API void ksSetAllocator(void* (*allocate)(std::size_t), void (*release)(void*));

/// Installs the message box: called with the text, the caption and the style bits.
/// Its answer has no effect. Null restores the default, which writes one line
/// "caption: text" to stderr.
VORAD_API void ksSetMessageHandler(void (*show)(const char* text, const char* caption,
                                                std::uint16_t style));

/// Installs the clock that KsTime::reset reads: it returns the current calendar time
/// in seconds since 1970-01-01 00:00:00 UTC. Null restores the C library's time().
/// May be swapped while other threads read the time.
VORAD_API void ksSetClock(std::time_t (*now)());

/// Installs the string loader behind KsNlsStr. `load` copies string `id` of the
/// string table of module `instance` into `buffer`: at most size - 1 characters and
/// a NUL; it returns the number of characters copied, 0 when there is no such
/// string. Null restores the default loader, which reads the tables registered with
/// ksRegisterStringTable and ksRegisterStringTableLanguage.
///
/// The default loader reads a string in the language of the process's locale: the
/// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty ("C" when none
/// is), mapped to a Windows language id (de_DE gives 0x0407, fr gives 0x000C, C and
/// POSIX give English (United States), 0x0409; an unknown locale gives the neutral
/// language). The locale is read once, at the first load through the default
/// loader, and holds for the rest of the process. When the string is not held in
/// that language, the loader takes, in this order: the same primary language with
/// the neutral, then the default sublanguage; the neutral language (0x0000, then
/// 0x0400); English (United States); the lowest language id that holds the string.
VORAD_API void ksSetStringLoader(std::int16_t (*load)(std::uint16_t instance, std::uint16_t id,
                                                      char* buffer, std::int16_t size));

/// Registers `text` as string `id` of the string table of module `instance`, in
/// the neutral language (0x0000), for the default loader. Registering an id again
/// replaces its text in that language; null text removes it. Returns 1, or 0 when
/// the table cannot store the text (the table is then as it was). Safe to call from
/// several threads.
VORAD_API std::int16_t ksRegisterStringTable(std::uint16_t instance, std::uint16_t id,
                                             const char* text);

/// Registers `text` as string `id` of the string table of module `instance` in the
/// Windows language id `language` (0x0407 for German (Germany), 0x0007 for neutral
/// German), for the default loader; the other languages of the id stay. An empty
/// text is a string too: it stops the loader's fallback to other languages.
/// Registering an id again in the same language replaces its text; null text
/// removes that language's text. Returns 1, or 0 when the table cannot store the
/// text (the table is then as it was). Safe to call from several threads. The
/// sources that vorad_add_string_tables and vorad-stringtable generate from
/// resource scripts call it before main.
VORAD_API std::int16_t ksRegisterStringTableLanguage(std::uint16_t instance, std::uint16_t id,
                                                     std::uint16_t language, const char* text);
}

#endif  // VORAD_KSPLATFORM_H
