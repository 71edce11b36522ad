// SPDX-License-Identifier: MIT
// Loads and unloads the shared library at run time. This program does not link the
// library, so the library's load and unload happen inside the test.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

}  // namespace
