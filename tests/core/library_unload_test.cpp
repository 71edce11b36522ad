// SPDX-License-Identifier: MIT
// Loads and unloads the shared library at run time. This program does not link the
// library, so the library's load and unload happen inside the test.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "deep_mapped_file.h"
#include "process_maps.h"

namespace {

using vorad::test::Mapping;

// The library's thunk block: its code is the process's one mapping of thunk code, and
// its data pages follow at once.
struct ThunkBlock {
    std::uintptr_t codeStart = 0;
    std::uintptr_t dataStart = 0;
};

bool libraryMapped() {
    for (const Mapping& mapping : vorad::test::processMappings()) {
        if (mapping.path.find("libvorad") != std::string::npos) {
            return true;
        }
    }
    return false;
}

class LibraryUnloadTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(vorad::test::thunkCodeMappings().empty());
        ASSERT_FALSE(libraryMapped());
        library = dlopen(VORAD_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto code = vorad::test::thunkCodeMappings();
        ASSERT_EQ(code.size(), 1u) << "the global table's code pages";
        block.codeStart = code[0].start;
        block.dataStart = code[0].end;
    }

    // Nothing is mapped any more where the thunk block was, and the library is gone.
    void expectNoThunkBlock() {
        EXPECT_TRUE(vorad::test::thunkCodeMappings().empty());
        for (const Mapping& mapping : vorad::test::processMappings()) {
            EXPECT_FALSE(mapping.overlaps(block.codeStart, block.dataStart + 1))
                << std::hex << mapping.start << "-" << mapping.end << " " << mapping.path;
        }
        EXPECT_FALSE(libraryMapped());
    }

    void* library = nullptr;
    ThunkBlock block;
};

TEST_F(LibraryUnloadTest, UnloadingUnmapsTheGlobalCallbackTable) {
    ASSERT_EQ(dlclose(library), 0) << dlerror();
    expectNoThunkBlock();
}

TEST_F(LibraryUnloadTest, WepThenUnloadDestroysTheTableOnce) {
    using Wep = std::int16_t (*)(std::int16_t);
    auto wep = reinterpret_cast<Wep>(dlsym(library, "WEP"));
    ASSERT_NE(wep, nullptr) << dlerror();
    EXPECT_EQ(wep(1), 1);
    EXPECT_TRUE(vorad::test::thunkCodeMappings().empty());
    ASSERT_EQ(dlclose(library), 0) << dlerror();
    expectNoThunkBlock();
}

// The library finds the file that holds its thunk code in /proc/self/maps when it
// loads. A line there can be longer than the reader's buffer (a mapped file with a
// very long path), and a read can split the library's own line anywhere: the reader
// must step over the one and join the other, and the table's code then comes from
// the library's file. Each case maps its file first, then loads the library.
bool loadsWithCodeFromItsFile() {
    void* library = dlopen(VORAD_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        ADD_FAILURE() << dlerror();
        return false;
    }
    const std::vector<Mapping> code = vorad::test::thunkCodeMappings();
    const bool fromFile = code.size() == 1 && code[0].path.find("libvorad") != std::string::npos;
    EXPECT_EQ(dlclose(library), 0) << dlerror();
    return fromFile;
}

std::size_t lineLengthAt(std::uintptr_t address) {
    for (const Mapping& mapping : vorad::test::processMappings()) {
        if (mapping.contains(address)) {
            return mapping.path.size();
        }
    }
    return 0;
}

TEST(MapsReaderTest, ALineLongerThanTheReadersBufferIsSkipped) {
    vorad::test::DeepMappedFile deep(24, 4);  // 24 directories of 201 bytes: over 4824
    if (!deep.mapped()) {
        GTEST_SKIP() << "cannot map a file low with a path that long here";
    }
    ASSERT_GT(lineLengthAt(deep.address()), std::size_t{PATH_MAX + 256});
    EXPECT_TRUE(loadsWithCodeFromItsFile());
}

// Loads the library behind padding lines of every length mapped at `place`. Each step
// makes the padding's path, and so its line, 37 bytes longer (37 is prime to the
// buffer's size, so the split falls everywhere in the line).
void expectTheLibrarysLineFoundWhereverAReadSplitsIt(std::uintptr_t place) {
    constexpr std::size_t kStep = 37;
    constexpr std::size_t kComponent = vorad::test::DeepMappedFile::kComponent;
    for (std::size_t extra = 1; extra < PATH_MAX + 256; extra += kStep) {
        vorad::test::DeepMappedFile padding(
            std::vector<std::string>(extra / (kComponent + 1), std::string(kComponent, 'd')),
            std::string(extra % (kComponent + 1) + 1, 'f'), place);
        if (!padding.mapped()) {
            GTEST_SKIP() << "cannot map a file low here";
        }
        SCOPED_TRACE(lineLengthAt(padding.address()));
        ASSERT_TRUE(loadsWithCodeFromItsFile());
    }
}

TEST(MapsReaderTest, TheLibrarysLineIsFoundWhereverAReadSplitsIt) {
    expectTheLibrarysLineFoundWhereverAReadSplitsIt(vorad::test::DeepMappedFile::kLowAddress);
}

// A line longer than the reader's buffer goes whole, also when its remainder after
// the first buffer's worth reads like a map line: here a directory name of spaces and
// a range over all memory, standing at the point where the buffer ends.
TEST(MapsReaderTest, TheRestOfASkippedLineIsNotReadAsALine) {
    constexpr std::size_t kBuffer = PATH_MAX + 256;
    constexpr std::size_t kLinePrefix = 73;  // the fields before the path, padded
    constexpr std::size_t kSpaces = 220;
    const std::size_t root = testing::TempDir().size() + std::string("vorad-maps-XXXXXX").size();
    constexpr std::size_t kComponent = vorad::test::DeepMappedFile::kComponent;
    // As many full directories as leave the spaces' start just before the buffer's end.
    const std::size_t depth = (kBuffer - 10 - kLinePrefix - root - 1) / (kComponent + 1);
    std::vector<std::string> chain(depth, std::string(kComponent, 'd'));
    chain.push_back(std::string(kSpaces, ' ') + "0-ffffffffffffffff r 0 0:0 1 ");
    vorad::test::DeepMappedFile deep(chain, "vorad-no-such-library");
    if (!deep.mapped()) {
        GTEST_SKIP() << "cannot map a file low with a path that long here";
    }
    ASSERT_GT(lineLengthAt(deep.address()) + kLinePrefix, kBuffer);
    EXPECT_TRUE(loadsWithCodeFromItsFile());
}

// A read can also split a line after a skipped one, once the kernel has grown its own
// buffer for that line and fills each read to the byte: the reader keeps the part it
// has and joins it to the next read.
TEST(MapsReaderTest, TheLibrarysLineIsFoundWhereverAReadSplitsItAfterASkippedLine) {
    vorad::test::DeepMappedFile deep(24, 4);
    if (!deep.mapped()) {
        GTEST_SKIP() << "cannot map a file low with a path that long here";
    }
    // The padding's lines come after the long one.
    expectTheLibrarysLineFoundWhereverAReadSplitsIt(vorad::test::DeepMappedFile::kLowAddress +
                                                    (1u << 20));
}

// A copy of the library at the end of `deep`'s chain of directories, removed again on
// destruction.
class DeepLibraryCopy {
  public:
    explicit DeepLibraryCopy(const vorad::test::DeepMappedFile& deep) : folder(deep.directory()) {
        std::ifstream in(VORAD_LIBRARY_PATH, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const int fd = openat(folder, kName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
        if (fd < 0) {
            return;
        }
        written = !bytes.empty() &&
                  write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        close(fd);
    }
    ~DeepLibraryCopy() { unlinkat(folder, kName, 0); }
    DeepLibraryCopy(const DeepLibraryCopy&) = delete;
    DeepLibraryCopy& operator=(const DeepLibraryCopy&) = delete;

    bool made() const { return written; }

    // Loads the copy by a path relative to its folder: its full path is longer than
    // one system call takes.
    void* load() const {
        const int cwd = open(".", O_DIRECTORY | O_CLOEXEC);
        void* library = nullptr;
        if (cwd >= 0 && fchdir(folder) == 0) {
            library = dlopen((std::string("./") + kName).c_str(), RTLD_NOW | RTLD_LOCAL);
            EXPECT_EQ(fchdir(cwd), 0);
        }
        if (cwd >= 0) {
            close(cwd);
        }
        return library;
    }

  private:
    static constexpr const char* kName = "libvorad-copy.so";
    int folder;
    bool written = false;
};

// When the library's own line is too long for the reader, the map names no file for
// its code: the reader reaches the map's end, and the table maps a copy of the code.
TEST(MapsReaderTest, ALibraryWhoseOwnLineIsTooLongLoadsWithItsCodeCopied) {
    vorad::test::DeepMappedFile deep(24, 4);
    if (!deep.mapped()) {
        GTEST_SKIP() << "cannot make a path that long here";
    }
    const DeepLibraryCopy copy(deep);
    ASSERT_TRUE(copy.made());
    void* library = copy.load();
    ASSERT_NE(library, nullptr) << dlerror();
    std::size_t copies = 0;
    for (const Mapping& mapping : vorad::test::processMappings()) {
        copies +=
            mapping.executable && mapping.path.find("memfd:vorad-thunks") != std::string::npos;
    }
    EXPECT_EQ(copies, 1u) << "the table's code, copied into a sealed memory file";
    EXPECT_EQ(dlclose(library), 0) << dlerror();
}

}  // namespace
