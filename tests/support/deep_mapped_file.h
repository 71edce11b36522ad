// SPDX-License-Identifier: MIT
// A mapped file whose line in /proc/self/maps is as long as a test wants: a one-page
// file at the end of a chain of directories. Header-only and free of the library.
#ifndef VORAD_TESTS_SUPPORT_DEEP_MAPPED_FILE_H
#define VORAD_TESTS_SUPPORT_DEEP_MAPPED_FILE_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorad::test {

// A one-page file named `nameLength` characters at the end of `depth` directories of
// 200-character names, mapped read-only low in the address space, so that its line in
// /proc/self/maps comes before the library's. The chain is made and removed through
// directory descriptors: a path longer than PATH_MAX is too long for one system call.
class DeepMappedFile {
  public:
    static constexpr std::size_t kComponent = 200;
    static constexpr std::uintptr_t kLowAddress = std::uintptr_t{1} << 28;

    DeepMappedFile(std::size_t depth, std::size_t nameLength)
        : DeepMappedFile(std::vector<std::string>(depth, std::string(kComponent, 'd')),
                         std::string(nameLength, 'f')) {}

    // The file `name` at the end of the given chain of directory names, mapped at
    // `place` (a low, free address).
    DeepMappedFile(std::vector<std::string> chain, std::string fileName,
                   std::uintptr_t place = kLowAddress)
        : components(std::move(chain)), name(std::move(fileName)) {
        root = testing::TempDir() + "vorad-maps-XXXXXX";
        if (mkdtemp(root.data()) == nullptr) {
            return;
        }
        directories.push_back(open(root.c_str(), O_DIRECTORY | O_CLOEXEC));
        while (directories.back() >= 0 && directories.size() <= components.size()) {
            const int parent = directories.back();
            const char* component = components[directories.size() - 1].c_str();
            directories.push_back(mkdirat(parent, component, 0700) == 0
                                      ? openat(parent, component, O_DIRECTORY | O_CLOEXEC)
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
            void* wanted = reinterpret_cast<void*>(place);
            void* got = mmap(wanted, kPage, PROT_READ, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
            mapping = got == wanted ? got : nullptr;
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
                    unlinkat(directories[i - 1], components[i - 1].c_str(), AT_REMOVEDIR);
                }
            }
        }
        rmdir(root.c_str());
    }

    DeepMappedFile(const DeepMappedFile&) = delete;
    DeepMappedFile& operator=(const DeepMappedFile&) = delete;

    bool mapped() const { return mapping != nullptr; }
    // The innermost directory, open; a test may put files of its own there and must
    // remove them before this object goes.
    int directory() const { return directories.back(); }
    std::size_t rootLength() const { return root.size(); }
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(mapping); }

  private:
    static constexpr std::size_t kPage = 4096;

    const std::vector<std::string> components;
    const std::string name;
    std::string root;
    std::vector<int> directories;
    void* mapping = nullptr;
};

}  // namespace vorad::test

#endif  // VORAD_TESTS_SUPPORT_DEEP_MAPPED_FILE_H
