// SPDX-License-Identifier: MIT
#include "vorad/ksstream.h"

// Reads or writes a binary file through a C FILE handle that the object owns and closes on
// destruction. The mode set before open() picks the fopen mode and later decides whether read() or
// write() may move data; the other returns 0. Closing clears the mode, so reopening needs
// setMode() first.
KsIOSFile::KsIOSFile(const char* name, std::uint16_t initialMode)
    : isOpen(0), handle(nullptr), fileName(nullptr) {
    init();
    setMode(initialMode);
    fileName = name;
}

KsIOSFile::~KsIOSFile() {
    if (isOpen != 0 && handle != nullptr) {
        std::fclose(handle);
    }
}

void KsIOSFile::init() {
    // A handle dropped here could never be closed: close it, as the destructor does.
    if (isOpen != 0 && handle != nullptr) {
        std::fclose(handle);
    }
    handle = nullptr;
    isOpen = 0;
    setMode(modeNone);
}

std::int16_t KsIOSFile::open() {
    // An open file stays as it is, even if the mode has changed since.
    if (isOpen != 0) {
        return 1;
    }
    const char* how = nullptr;
    if (mode == modeRead) {
        how = "rb";
    } else if (mode == modeWrite) {
        // Creates the file or empties an existing one; read() still refuses in this mode.
        how = "w+b";
    } else {
        return 0;
    }
    handle = std::fopen(fileName.str(), how);
    if (handle != nullptr) {
        isOpen = 1;
    }
    return isOpen;
}

int KsIOSFile::close() {
    // 1 means no file was open; a close that succeeds gives fclose's 0, a failed one EOF.
    int result = 1;
    if (isOpen != 0 && handle != nullptr) {
        bool writeFailed = false;
        if (mode == modeWrite) {
            flush();
            // A failed flush leaves nothing for fclose to report: the C library
            // drops the bytes and only the error flag remembers.
            writeFailed = std::ferror(handle) != 0;
        }
        result = std::fclose(handle);
        if (writeFailed) {
            result = EOF;
        }
        handle = nullptr;
    }
    isOpen = 0;
    setMode(modeNone);
    return result;
}

void KsIOSFile::flush() {
    if (isOpen != 0 && handle != nullptr) {
        std::fflush(handle);
    }
}

void KsIOSFile::getFileName(KsString& name) {
    name = fileName.str();
}

std::uint16_t KsIOSFile::read(char* buffer, std::uint16_t size, std::uint16_t count) {
    if (isOpen == 0 || mode != modeRead || handle == nullptr || buffer == nullptr) {
        return 0;
    }
    // Counts whole elements, not bytes: 10 bytes left with size 4 and count 3 give 2.
    return static_cast<std::uint16_t>(std::fread(buffer, size, count, handle));
}

std::uint16_t KsIOSFile::write(const char* buffer, std::uint16_t size, std::uint16_t count) {
    if (isOpen == 0 || mode != modeWrite || handle == nullptr || buffer == nullptr) {
        return 0;
    }
    return static_cast<std::uint16_t>(std::fwrite(buffer, size, count, handle));
}
