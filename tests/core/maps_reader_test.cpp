// SPDX-License-Identifier: MIT
// A table finds the file that holds its code in /proc/self/maps; a line there can be
// longer than any buffer (a mapped file with a very long path), and the reader must
// step over it and go on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "process_maps.h"
#include "vorad/vorad.h"

namespace {

// A one-page file named `nameLength` characters at the end of `depth` directories of
// 200-character names, mapped read-only low in the address space, so that its line in
// /proc/self/maps comes before the library's. The chain is made and removed through
// directory descriptors: a path longer than PATH_MAX is too long for one system call.
class DeepMappedFile {
  public:
    static constexpr std::size_t kComponent = 200;

    DeepMappedFile(std::size_t depth, std::size_t nameLength) : name(nameLength, 'f') {
        root = testing::TempDir() + "vorad-maps-XXXXXX";
        if (mkdtemp(root.data()) == nullptr) {
            return;
        }
        directories.push_back(open(root.c_str(), O_DIRECTORY | O_CLOEXEC));
        while (directories.back() >= 0 && directories.size() <= depth) {
            const int parent = directories.back();
            directories.push_back(mkdirat(parent, component.c_str(), 0700) == 0
                                      ? openat(parent, component.c_str(), O_DIRECTORY | O_CLOEXEC)
                                      : -1);
        }
        if (directories.back() < 0) {
            return;
        }
        const int fd = openat(directories.back(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            return;
        }
        if (ftruncate(fd, kPage) == 0) {
            void* place = reinterpret_cast<void*>(kLowAddress);
            void* got = mmap(place, kPage, PROT_READ, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
            mapping = got == place ? got : nullptr;
        }
        close(fd);
    }

    ~DeepMappedFile() {
        if (mapping != nullptr) {
            munmap(mapping, kPage);
        }
        if (!directories.empty() && directories.back() >= 0) {
            unlinkat(directories.back(), name.c_str(), 0);
        }
        // Innermost first: each directory is removed through its parent's descriptor.
        for (std::size_t i = directories.size(); i-- > 0;) {
            if (directories[i] >= 0) {
                close(directories[i]);
                if (i > 0 && directories[i - 1] >= 0) {
                    unlinkat(directories[i - 1], component.c_str(), AT_REMOVEDIR);
                }
            }
        }
        rmdir(root.c_str());
    }

    DeepMappedFile(const DeepMappedFile&) = delete;
    DeepMappedFile& operator=(const DeepMappedFile&) = delete;

    bool mapped() const { return mapping != nullptr; }
    std::size_t rootLength() const { return root.size(); }
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(mapping); }

  private:
    static constexpr std::size_t kPage = 4096;
    static constexpr std::uintptr_t kLowAddress = std::uintptr_t{1} << 28;

    const std::string component = std::string(kComponent, 'd');
    const std::string name;
    std::string root;
    std::vector<int> directories;
    void* mapping = nullptr;
};

struct Target : KsObject {
    int id = 7;
};

int bindsObjectFirst(KsObject* object, int value) {
    return static_cast<Target*>(object)->id * 1000 + value;
}

// Makes a table, calls its first thunk and gives the path of the file its code was
// mapped from (empty when the code lies in anonymous memory).
std::string codeFileOfAFreshTable(int& result) {
    ObjectCallBack table;
    Target target;
    auto* procedure =
        reinterpret_cast<ObjectCallBack::Procedure>(reinterpret_cast<void (*)()>(bindsObjectFirst));
    ObjectCallBack::Procedure thunk = table.MakeProc(procedure, &target);
    if (thunk == nullptr) {
        result = 0;
        return "";
    }
    result = reinterpret_cast<int (*)(int)>(reinterpret_cast<void (*)()>(thunk))(5);
    std::string codeFile;
    for (const vorad::test::Mapping& mapping : vorad::test::processMappings()) {
        if (mapping.contains(reinterpret_cast<std::uintptr_t>(thunk))) {
            codeFile = mapping.path;
        }
    }
    table.FreeProc(thunk);
    return codeFile;
}

std::size_t lineLengthAt(std::uintptr_t address) {
    for (const vorad::test::Mapping& mapping : vorad::test::processMappings()) {
        if (mapping.contains(address)) {
            return mapping.path.size();
        }
    }
    return 0;
}

TEST(MapsReaderTest, ALineLongerThanTheReadersBufferIsSkipped) {
    DeepMappedFile deep(24, 4);  // 24 directories of 201 bytes: a path over 4824 bytes
    if (!deep.mapped()) {
        GTEST_SKIP() << "cannot map a file low with a path that long here";
    }
    ASSERT_GT(lineLengthAt(deep.address()), std::size_t{PATH_MAX + 256});
    int result = 0;
    EXPECT_FALSE(codeFileOfAFreshTable(result).empty()) << "the code was not mapped from its file";
    EXPECT_EQ(result, 7005);
}

// Lines before the library's of every length up to the reader's buffer: somewhere the
// library's line is split between two reads, and the reader still finds it whole.
TEST(MapsReaderTest, TheLibrarysLineIsFoundWhereverAReadSplitsIt) {
    // Each step makes the padding's path, and so its line, 37 bytes longer (37 is
    // prime to the buffer's size, so the split falls everywhere in the line).
    constexpr std::size_t kStep = 37;
    for (std::size_t extra = 1; extra < PATH_MAX + 256; extra += kStep) {
        DeepMappedFile padding(extra / (DeepMappedFile::kComponent + 1),
                               extra % (DeepMappedFile::kComponent + 1) + 1);
        if (!padding.mapped()) {
            GTEST_SKIP() << "cannot map a file low here";
        }
        SCOPED_TRACE(lineLengthAt(padding.address()));
        int result = 0;
        ASSERT_FALSE(codeFileOfAFreshTable(result).empty())
            << "the code was not mapped from its file";
        ASSERT_EQ(result, 7005);
    }
}

}  // namespace
