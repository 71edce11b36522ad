// SPDX-License-Identifier: MIT
// Where a callback table gets its executable code, in fresh processes whose file, map
// or policy is not the usual one: the file that holds the code (the shared library,
// or the program in a static link) replaced, deleted, hidden or never a file, /proc
// missing, memfds refused, memory-deny-write-execute in force. Each case starts
// thunk_code_probe in a forked child that sets up its conditions first; the probe
// checks a fresh table, KsSortedList::sort and the kind of mapping that holds the code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "emulator.h"
#include "mdwe.h"
#include "seccomp_refuse.h"

namespace {

namespace fs = std::filesystem;

// The file whose text holds the thunk code: the shared library, or in a static link
// the probe program itself.
#if defined(VORAD_LIBRARY_FILE)
constexpr bool kSharedLink = true;
const char* const kCodeFile = VORAD_LIBRARY_FILE;
#else
constexpr bool kSharedLink = false;
const char* const kCodeFile = VORAD_THUNK_CODE_PROBE;
#endif

// How the forked child reports that it could not set up its conditions.
enum SetupFailure {
    kNamespacesRefused = 90,
    kChildThreaded,
    kMountRefused,
    kSeccompRefused,
    kMdweRefused,
    kSetupFailed,
};

// Descriptors the child keeps across exec for the probe: the program, and the library
// that is preloaded through /proc/self/fd.
constexpr int kProgramFd = 100;
constexpr int kLibraryFd = 101;

// What lies at the code file's path while the probe runs, in a private mount namespace.
enum class Hiding { None, Fifo, ShortFile };

struct ProbeCase {
    const char* name;
    bool mdwe;
    Hiding hiding;
    bool noProc;         // an empty tmpfs over /proc, in a private mount namespace
    bool refuseMemfd;    // memfd_create refused, as by a sandbox
    bool fromMemfd;      // the probe (and the shared library) run from memfd copies
    const char* change;  // "--rename" or "--delete" a scratch copy of the code file
    const char* code;    // the mapping the thunk code must be in; null: not checked
    bool disabled;       // the table must hand out no thunk
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

// The probe's conditions, made ready before fork so that the child only makes system
// calls.
struct Launch {
    std::string program;   // the probe to run
    std::string library;   // shared link: the library to preload
    std::string hideWith;  // the FIFO or short file to bind-mount over kCodeFile
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};

bool copyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    return !error;
}

// Copies `path` into a fresh memfd at descriptor `at`; false on failure.
bool memfdCopyAt(const char* path, int at) {
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    const int out = ::memfd_create("probe", 0);
    bool copied = in >= 0 && out >= 0;
    char buffer[1 << 16];
    while (copied) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        copied = ::write(out, buffer, static_cast<std::size_t>(got)) == got;
    }
    if (in >= 0) {
        ::close(in);
    }
    copied = copied && ::dup2(out, at) == at;
    if (out >= 0 && out != at) {
        ::close(out);
    }
    return copied;
}

// Makes memfd_create fail with ENOSYS for the process that installs it and what it runs.
const vorad::test::SystemCallRefusal kMemfdRefusal({__NR_memfd_create}, ENOSYS);

// The forked child: sets up the case's conditions, then runs the probe. Never returns.
[[noreturn]] void runProbe(const ProbeCase& c, Launch& launch) {
    const bool privateMounts = c.hiding != Hiding::None || c.noProc;
    if (privateMounts) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            std::_Exit(errno == EINVAL ? kChildThreaded : kNamespacesRefused);
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            std::_Exit(kMountRefused);
        }
    }
    // The code file is opened before it is hidden; the probe is then loaded from that
    // descriptor, while the path shows something else.
    const bool programByFd = c.fromMemfd || (!kSharedLink && c.hiding != Hiding::None);
    const bool libraryByFd = kSharedLink && (c.fromMemfd || c.hiding != Hiding::None);
    const auto openAt = [](const std::string& path, int at) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        return fd >= 0 && ::dup2(fd, at) == at && ::close(fd) == 0;
    };
    if (c.fromMemfd) {
        if (!memfdCopyAt(launch.program.c_str(), kProgramFd) ||
            (libraryByFd && !memfdCopyAt(launch.library.c_str(), kLibraryFd))) {
            std::_Exit(kSetupFailed);
        }
    } else if ((programByFd && !openAt(launch.program, kProgramFd)) ||
               (libraryByFd && !openAt(launch.library, kLibraryFd))) {
        std::_Exit(kSetupFailed);
    }
    if (c.hiding != Hiding::None &&
        ::mount(launch.hideWith.c_str(), kCodeFile, nullptr, MS_BIND, nullptr) != 0) {
        std::_Exit(kMountRefused);
    }
    if (c.noProc && ::mount("none", "/proc", "tmpfs", 0, "size=16k") != 0) {
        std::_Exit(kMountRefused);
    }
    if (c.refuseMemfd && !kMemfdRefusal.install()) {
        std::_Exit(kSeccompRefused);
    }
    if (c.mdwe && ::prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0L, 0L, 0L) != 0) {
        std::_Exit(kMdweRefused);
    }
    // A probe that blocks (on a FIFO, say) is ended rather than left hanging.
    ::alarm(20);
    std::vector<char*> argv;
    for (std::string& word : launch.arguments) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : launch.environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    if (programByFd) {
        ::fexecve(kProgramFd, argv.data(), envp.data());
    } else {
        ::execve(launch.program.c_str(), argv.data(), envp.data());
    }
    std::_Exit(kSetupFailed);
}

class CallbackTableMappingTest : public testing::TestWithParam<ProbeCase> {
  protected:
    void SetUp() override {
        if (vorad::test::underEmulator()) {
            GTEST_SKIP() << "the probe would run under the emulator, which namespaces, "
                            "memfd programs and the policy do not reach as they do a "
                            "native program";
        }
        std::string reason;
        if (GetParam().mdwe && !vorad::test::mdweAvailable(reason)) {
            GTEST_SKIP() << reason;
        }
        std::string pattern = (fs::path(testing::TempDir()) / "vorad-mapping-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
        scratch = pattern;
    }

    void TearDown() override {
        if (!scratch.empty()) {
            std::error_code ignored;
            fs::remove_all(scratch, ignored);
        }
    }

    // Prepares the launch of the probe for `c`: scratch copies, the hiding file, the
    // arguments and the environment.
    Launch prepare(const ProbeCase& c) {
        Launch launch;
        launch.program = VORAD_THUNK_CODE_PROBE;
        launch.library = kSharedLink ? kCodeFile : "";
        launch.arguments.push_back("thunk_code_probe");
        if (c.change != nullptr && std::strcmp(c.change, "--reuse-descriptors") == 0) {
            launch.arguments.push_back(c.change);
            launch.arguments.push_back(shortFile());
        } else if (c.change != nullptr) {
            // The probe changes a copy of the code file in the scratch folder.
            const std::string copy = (fs::path(scratch) / fs::path(kCodeFile).filename()).string();
            EXPECT_TRUE(copyFile(kCodeFile, copy)) << copy;
            (kSharedLink ? launch.library : launch.program) = copy;
            launch.arguments.push_back(c.change);
            launch.arguments.push_back(copy);
        }
        if (c.hiding == Hiding::Fifo) {
            launch.hideWith = (fs::path(scratch) / "fifo").string();
            EXPECT_EQ(::mkfifo(launch.hideWith.c_str(), 0600), 0) << std::strerror(errno);
        } else if (c.hiding == Hiding::ShortFile) {
            launch.hideWith = shortFile();
        }
        if (c.code != nullptr) {
            launch.arguments.push_back("--code");
            launch.arguments.push_back(c.code);
        }
        if (c.disabled) {
            launch.arguments.push_back("--disabled");
        }
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0) {
                launch.environment.push_back(*entry);
            }
        }
        if (kSharedLink) {
            const bool byFd = c.fromMemfd || c.hiding != Hiding::None;
            launch.environment.push_back(
                "LD_PRELOAD=" +
                (byFd ? "/proc/self/fd/" + std::to_string(kLibraryFd) : launch.library));
        }
        return launch;
    }

    // A file in the scratch folder, much shorter than the code file.
    std::string shortFile() {
        const std::string path = (fs::path(scratch) / "short").string();
        std::FILE* file = std::fopen(path.c_str(), "w");
        EXPECT_NE(file, nullptr) << path;
        if (file != nullptr) {
            std::fputs("a different, shorter file\n", file);
            std::fclose(file);
        }
        return path;
    }

    std::string scratch;
};

TEST_P(CallbackTableMappingTest, ThunksWorkAndSortSorts) {
    const ProbeCase& c = GetParam();
    Launch launch = prepare(c);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        runProbe(c, launch);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case kNamespacesRefused:
                GTEST_SKIP() << "this kernel refuses an unprivileged user and mount namespace";
            case kChildThreaded:
                GTEST_SKIP() << "the forked child runs a second thread (ThreadSanitizer starts "
                                "one), so it cannot enter a new user namespace";
            case kMountRefused:
                GTEST_SKIP() << "mounting in a private user and mount namespace is refused here";
            case kSeccompRefused:
                GTEST_SKIP() << "this kernel refuses a seccomp filter";
            case kMdweRefused:
                GTEST_SKIP() << "this kernel refuses PR_SET_MDWE";
            case kSetupFailed:
                FAIL() << "the child could not start the probe";
            default:
                EXPECT_EQ(WEXITSTATUS(status), 0) << "the probe reported a failure (above)";
        }
    } else {
        ADD_FAILURE() << "the probe was killed by signal " << WTERMSIG(status) << " ("
                      << strsignal(WTERMSIG(status)) << ")";
    }
}

// clang-format off
const ProbeCase kCases[] = {
    // name                         mdwe   hiding             noProc refuse memfd  change                 code         disabled
    {"FifoAtTheFilesPath",         false, Hiding::Fifo,      false, false, false, nullptr,               "memfd",     false},
    {"ShorterFileAtTheFilesPath",  false, Hiding::ShortFile, false, false, false, nullptr,               "memfd",     false},
    {"ReplacedByRenameUnderMdwe",  true,  Hiding::None,      false, false, false, "--rename",            "file",      false},
    {"DeletedUnderMdwe",           true,  Hiding::None,      false, false, false, "--delete",            "file",      false},
    {"StartedFromAMemfdUnderMdwe", true,  Hiding::None,      false, false, true,  nullptr,               "memfd",     false},
    {"NoProcUnderMdwe",            true,  Hiding::None,      true,  false, false, nullptr,               nullptr,     false},
    {"DescriptorsReused",          false, Hiding::None,      false, false, false, "--reuse-descriptors", nullptr,     false},
    {"NoFileNoMemfd",              false, Hiding::ShortFile, false, true,  false, nullptr,               "anonymous", false},
    {"NoFileNoMemfdUnderMdwe",     true,  Hiding::ShortFile, false, true,  false, nullptr,               nullptr,     true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, CallbackTableMappingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProbeCase>& info) {
                             return std::string(info.param.name);
                         });

// The code file is opened while the library loads, before main could fill a closed
// standard descriptor. A program started with 0, 1 and 2 closed must find them still
// closed: kept there, the code file would be read as its input or written as output.
TEST(CodeSourceDescriptorTest, StartingWithStandardDescriptorsClosedLeavesThemClosed) {
    if (vorad::test::underEmulator()) {
        GTEST_SKIP() << "the probe would run under the emulator, whose own descriptors "
                        "are not the program's";
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        ::execl(VORAD_THUNK_CODE_PROBE, "thunk_code_probe", "--standard-closed",
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 3) << "a standard descriptor was taken";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the probe's table or sort failed";
}

}  // namespace
