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

// A one-page file at the end of a chain of directories so deep that its path, and so
// its line in /proc/self/maps, is longer than PATH_MAX + 256 bytes, mapped read-only
// low in the address space, so that its line comes before the library's. The chain is
// made and removed through directory descriptors: its whole path is too long for one
// system call.
class DeepMappedFile {
  public:
    DeepMappedFile() {
        root = testing::TempDir() + "vorad-maps-XXXXXX";
        if (mkdtemp(root.data()) == nullptr) {
            return;
        }
        directories.push_back(open(root.c_str(), O_DIRECTORY | O_CLOEXEC));
        while (directories.back() >= 0 && directories.size() <= kDepth) {
            const int parent = directories.back();
            directories.push_back(mkdirat(parent, component.c_str(), 0700) == 0
                                      ? openat(parent, component.c_str(), O_DIRECTORY | O_CLOEXEC)
                                      : -1);
        }
        if (directories.back() < 0) {
            return;
        }
        const int fd = openat(directories.back(), "page", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
            unlinkat(directories.back(), "page", 0);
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
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(mapping); }

  private:
    static constexpr std::size_t kDepth = 24;  // 24 components of 201 bytes: 4824
    static constexpr std::size_t kPage = 4096;
    static constexpr std::uintptr_t kLowAddress = std::uintptr_t{1} << 28;

    const std::string component = std::string(200, 'd');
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

TEST(MapsReaderTest, ALineLongerThanTheReadersBufferIsSkipped) {
    DeepMappedFile deep;
    if (!deep.mapped()) {
        GTEST_SKIP() << "cannot map a file low with a path that long here";
    }
    // The long line is there, before every line of the library.
    std::size_t longest = 0;
    for (const vorad::test::Mapping& mapping : vorad::test::processMappings()) {
        if (mapping.contains(deep.address())) {
            longest = mapping.path.size();
        }
    }
    ASSERT_GT(longest, std::size_t{PATH_MAX + 256});

    ObjectCallBack table;
    Target target;
    auto* procedure =
        reinterpret_cast<ObjectCallBack::Procedure>(reinterpret_cast<void (*)()>(bindsObjectFirst));
    ObjectCallBack::Procedure thunk = table.MakeProc(procedure, &target);
    ASSERT_NE(thunk, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(reinterpret_cast<void (*)()>(thunk))(5), 7005);
    // The code comes from the file that holds it, found past the long line.
    std::string codeFile;
    for (const vorad::test::Mapping& mapping : vorad::test::processMappings()) {
        if (mapping.contains(reinterpret_cast<std::uintptr_t>(thunk))) {
            codeFile = mapping.path;
        }
    }
    EXPECT_FALSE(codeFile.empty()) << "the code was not mapped from its file";
    table.FreeProc(thunk);
}

}  // namespace
