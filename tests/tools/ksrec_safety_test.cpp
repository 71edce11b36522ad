// SPDX-License-Identifier: MIT
// ksrec under hostile conditions: closed standard descriptors, access lists and
// extended attributes, ignored and fatal signals, full devices; and its command
// line as getopt_long parses it, several FILEs and quoted names.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "ksrec_fixture.h"
#include "seccomp_refuse.h"

namespace vorad::test {
namespace {

// What FILE holds before a run: 115 bytes once framed (6 + 3 and 6 + 100). It shares no tag and no
// data with kNew, so one comparison of the bytes tells a kept file from a replaced one.
const std::vector<Record> kOld = {{1, "old"}, {2, patternBytes(100, 2)}};
// Packs to exactly kNew, one record given as quoted text and one in hex (61 62 63 is abc). The two
// constants have to change together.
const std::string kInput = "7 \"new\"\n8 616263\n";
const std::vector<Record> kNew = {{7, "new"}, {8, "abc"}};

// Many records of text input, more than the writer buffers, so that some reach
// the replacement before the input ends.
std::string manyRecords(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) {
        // One line becomes one record of tag 1 with 10000 data bytes. A count of 0 gives an empty
        // string, for which Child::write() sends nothing.
        lines += "1 \"" + std::string(10000, 'r') + "\"\n";
    }
    return lines;
}

// A ksrec process under the test's control: its standard input is a pipe the
// test writes, its output and errors go to files in the test's folder.
class Child {
  public:
    // The defaults change nothing. start() applies these in the forked child, except `ignored`,
    // which the constructor applies ahead of the fork. `refusal` is a plain pointer, so the object
    // behind it has to live until the Child has been constructed.
    struct Setup {
        std::vector<int> closed;                     // descriptors closed before exec
        std::vector<int> ignored;                    // signals ignored before exec
        rlim_t fileSizeLimit = 0;                    // RLIMIT_FSIZE, 0 for none
        std::string tmpfsOver;                       // a folder to mount a small tmpfs over
        const SystemCallRefusal* refusal = nullptr;  // put in force just before exec
    };

    // Returns with the child already running and its input open, so that a test can write, signal
    // and wait in the order it needs. Both paths are set before the fork because the child opens
    // the files by them and err() and out() read them in the parent.
    Child(const std::vector<std::string>& args, const std::string& folder, const Setup& setup)
        : outPath(folder + "/child.out"), errPath(folder + "/child.err") {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        // Ignored from before the fork, so that no signal can come first.
        std::vector<std::pair<int, void (*)(int)>> previous;
        // The previous handlers are kept so that the parent can have them back after the fork. An
        // ignored signal stays ignored through fork and exec, whereas a caught one would fall back
        // to its default at exec.
        for (int number : setup.ignored) {
            previous.emplace_back(number, std::signal(number, SIG_IGN));
        }
        pid = fork();
        // start() does not return, so what follows runs in the parent alone.
        if (pid == 0) {
            start(args, setup, ends);
        }
        for (const auto& [number, handler] : previous) {
            std::signal(number, handler);
        }
        // With the read end still open here, writes after the child's death would fill the pipe
        // and block instead of failing with EPIPE.
        close(ends[0]);
        input = ends[1];
    }
    ~Child() {
        if (input >= 0) {
            close(input);
        }
        // The pid is checked because kill(-1, ...) would signal every process within the user's
        // reach if the fork had failed, and `waited` because a reaped number may already belong to
        // another process. A test that returns early on a failed assertion gets here with the
        // child still running.
        if (pid > 0 && !waited) {
            kill(pid, SIGKILL);
            wait();
        }
        // Both files go with the object, so a test has to call err() and list the folder while its
        // Child is alive.
        unlink(outPath.c_str());
        unlink(errPath.c_str());
    }

    // Writes `bytes` to the child's standard input; false once it has gone.
    bool write(const std::string& bytes) {
        // Once the child has exited the pipe has no reader, and SIGPIPE would kill the test
        // process. While it is ignored, the same event is a failed ::write().
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        std::size_t at = 0;
        while (at < bytes.size()) {
            // The call blocks while the pipe is full, so large input goes out at the pace the
            // child reads it, and `at` carries on after a partial write. The `::` is needed
            // because the member function hides the system call.
            const ssize_t put = ::write(input, bytes.data() + at, bytes.size() - at);
            if (put <= 0) {
                break;
            }
            at += static_cast<std::size_t>(put);
        }
        std::signal(SIGPIPE, previous);
        return at == bytes.size();
    }
    // The child now reads end of file, which lets pack finish and replace FILE. The -1 keeps the
    // destructor from closing the number a second time, when it might belong to another file.
    void endInput() {
        close(input);
        input = -1;
    }
    // To be called before wait(): once the child is reaped, its number may be given to another
    // process.
    void signal(int number) { kill(pid, number); }
    // Waits for the child; its wait status.
    int wait() {
        // Blocks until the child ends, so call endInput() first unless a signal or a limit is to
        // end it. The result is the raw status: exitStatus() decodes a normal exit, WIFSIGNALED
        // and WTERMSIG a death by signal. Call it once per child.
        int status = 0;
        waitpid(pid, &status, 0);
        waited = true;
        return status;
    }
    std::string err() const { return readFile(errPath); }
    std::string out() const { return readFile(outPath); }

  private:
    // Runs in the forked child and ends in exec or _exit(). The order matters: the output files
    // are opened while folder and limits are still the test's own, then come limit and mount, then
    // the closed descriptors, and last the system call refusal, so that it meets ksrec and not
    // this set-up. The statuses 98, 99 and 127 tell the test which step failed.
    [[noreturn]] void start(const std::vector<std::string>& args, const Setup& setup,
                            const int ends[2]) {
        // Relies on descriptors 0 to 2 being open in the test process. The pipe and the files then
        // get higher numbers, and closing those leaves the copies in place.
        dup2(ends[0], 0);
        close(ends[0]);
        // Otherwise ksrec would hold a write end of its own input and wait for an end of file that
        // endInput() could not bring.
        close(ends[1]);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
        if (setup.fileSizeLimit != 0) {
            // Soft and hard limit alike, and kept through exec. A write past the limit raises
            // SIGXFSZ.
            const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The new mount namespace comes first, then the whole tree is made private, so that the
        // tmpfs does not spread back to the test's own namespace. The steps need privileges that
        // the test may lack, and || stops at the first that fails.
        if (!setup.tmpfsOver.empty() &&
            (unshare(CLONE_NEWNS) != 0 ||
             mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             mount("tmpfs", setup.tmpfsOver.c_str(), "tmpfs", 0, "size=64k") != 0)) {
            _exit(99);  // the test skips
        }
        // Closed after the redirections, because open() hands out the lowest free number: a
        // descriptor closed earlier would be taken again by child.out or child.err.
        for (int fd : setup.closed) {
            close(fd);
        }
        if (setup.refusal != nullptr && !setup.refusal->install()) {
            _exit(98);  // the test skips
        }
        std::vector<char*> argv;
        std::vector<std::string> words = ksrecCommand(args);
        // The pointers lead into `words`, which must not change between here and execv().
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when exec fails. _exit() skips the exit handlers and the buffered output
        // that the fork copied from the test process.
        _exit(127);
    }

    std::string outPath, errPath;
    pid_t pid = -1;
    int input = -1;
    bool waited = false;
};

// Gives -1 for a child killed by a signal, which equals no status that a test expects.
int exitStatus(int wait) {
    return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
}

// --- standard descriptors ---

struct ClosedCase {
    const char* name;
    int fd;                         // closed at start
    std::vector<std::string> args;  // "FILE" stands for the packed file, "IN" for an input
    int status;
    std::string err;  // when fd 2 is open
    bool packed;      // FILE then holds kNew
};

// googletest finds this overload through the type's namespace and shows the name in its messages,
// in place of the raw bytes of the struct.
void PrintTo(const ClosedCase& c, std::ostream* os) {
    *os << c.name;
}

const ClosedCase kClosedCases[] = {
    {"InputForPack", 0, {"pack", "FILE"}, 2, "ksrec: standard input: Bad file descriptor\n", false},
    {"InputForPackJson",
     0,
     {"pack", "--json", "FILE"},
     2,
     "ksrec: standard input: Bad file descriptor\n",
     false},
    {"InputNotNeeded", 0, {"pack", "-i", "IN", "FILE"}, 0, "", true},
    {"OutputForPackDash",
     1,
     {"pack", "-i", "IN", "-"},
     2,
     "ksrec: standard output: Bad file descriptor\n",
     false},
    {"OutputNotNeeded", 1, {"pack", "-i", "IN", "FILE"}, 0, "", true},
    {"OutputForDump",
     1,
     {"dump", "FILE"},
     2,
     "ksrec: standard output: Bad file descriptor\n",
     false},
    {"OutputForVersion",
     1,
     {"--version"},
     2,
     "ksrec: standard output: Bad file descriptor\n",
     false},
    // A message must not land in the replacement, which would then be kept.
    {"ErrorsWithBadInput", 2, {"pack", "-i", "IN", "FILE"}, 2, "", false},
};

class KsrecClosedTest : public KsrecTest, public testing::WithParamInterface<ClosedCase> {};

// open() returns the lowest free number, so with descriptor 1 closed the first file ksrec opens
// could become its standard output. Commands that need descriptor 0 or 1 have to fail with status
// 2, and those that do not need it have to work as usual.
TEST_P(KsrecClosedTest, AClosedStandardDescriptorIsNeverTakenForAFile) {
    const ClosedCase& c = GetParam();
    const std::string file = fixture("kept.rec", frame(kOld));
    // With descriptor 2 closed the input gets a bad second line, so that ksrec has something to
    // report and nowhere to report it.
    const bool badInput = c.fd == 2;
    const std::string in = fixture("in.txt", badInput ? "1 61\n2 zz\n" : kInput);
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
        arg = arg == "FILE" ? file : arg == "IN" ? in : arg;
    }
    Child::Setup setup;
    setup.closed = {c.fd};
    Child child(args, folder.path(""), setup);
    // The result is left unread: with descriptor 0 closed, or the input taken from IN, ksrec may
    // be gone before these bytes are written.
    child.write(kInput);
    child.endInput();
    EXPECT_EQ(exitStatus(child.wait()), c.status);
    if (c.fd != 2) {
        EXPECT_EQ(child.err(), c.err);
    }
    EXPECT_TRUE(sameBytes(readFile(file), frame(c.packed ? kNew : kOld)));
    // start() creates both output files before it closes any descriptor, so they are listed in
    // every case. One more name would be a temporary file left behind.
    EXPECT_EQ(folderEntries(),
              (std::vector<std::string>{"child.err", "child.out", "in.txt", "kept.rec"}));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, KsrecClosedTest, testing::ValuesIn(kClosedCases), caseName);

// --- access lists and extended attributes ---

std::string attribute(const std::string& path, const char* name) {
    // A value longer than 256 bytes makes getxattr() fail with ERANGE and so reads like a missing
    // attribute. The values set in these tests are far shorter: 4 bytes for the note, 44 for the
    // access list.
    std::string value(256, '\0');
    const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    return size < 0 ? "(none)" : value;
}

// Adding daemon:rw to a 0640 file raises the mask to rw-, and stat then shows 0660. A replacement
// that got this mode without the list would let the whole owning group write.
TEST_F(KsrecTest, PackKeepsTheAccessListAndExtendedAttributesWithoutWideningTheMode) {
    if (access("/usr/bin/setfacl", X_OK) != 0 || access("/usr/bin/getfacl", X_OK) != 0) {
        GTEST_SKIP() << "setfacl is not installed (Debian package acl)";
    }
    const std::string file = fixture("acl.rec", frame(kOld));
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    const Outcome set = run({"/usr/bin/setfacl", "-m", "u:daemon:rw", file});
    if (set.status != 0) {
        GTEST_SKIP() << "the file system takes no access lists: " << set.err;
    }
    ASSERT_EQ(setxattr(file.c_str(), "user.note", "kept", 4, 0), 0);
    // -c leaves out the header with the file's name and owner, so the two outputs can be compared
    // whole. The searches that follow make sure that the set-up produced the situation under test.
    const Outcome before = run({"/usr/bin/getfacl", "-c", file});
    const mode_t modeBefore = statOf(file).st_mode & 07777;
    ASSERT_NE(before.out.find("user:daemon:rw-"), std::string::npos) << before.out;
    ASSERT_NE(before.out.find("group::r--"), std::string::npos) << before.out;

    expectOutcome(ksrec({"pack", file}, kInput), 0, "", "");
    EXPECT_TRUE(sameBytes(readFile(file), frame(kNew)));
    EXPECT_EQ(run({"/usr/bin/getfacl", "-c", file}).out, before.out);
    // The group bits are the access list's mask: rw- here, while the owning
    // group itself may still only read.
    EXPECT_EQ(statOf(file).st_mode & 07777, modeBefore);
    EXPECT_EQ(attribute(file, "user.note"), "kept");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"acl.rec"});

    // Access as the users themselves: daemon may write, a member of the owning
    // group who is nobody else may not.
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "checking access as other users needs root and setpriv";
    }
    // Other users have to pass through this folder to reach the file.
    ASSERT_EQ(chmod(folder.path("").c_str(), 0755), 0);
    // Runs `test -w` as the given user and group. --clear-groups drops root's supplementary
    // groups, which might grant access of their own.
    const auto mayWrite = [this, &file](const std::string& uid, const std::string& gid) {
        return shell("/usr/bin/setpriv --reuid=" + uid + " --regid=" + gid +
                     " --clear-groups /usr/bin/test -w '" + file + "'")
                   .status == 0;
    };
    // daemon comes with a foreign group, so its right stems from its own entry in the list. nobody
    // comes with the file's group, which the list holds to r-- although the mask is rw-.
    EXPECT_TRUE(mayWrite("daemon", "nogroup"));
    EXPECT_FALSE(mayWrite("nobody", std::to_string(statOf(file).st_gid)));
}

TEST_F(KsrecTest, PackOfAFileWithoutAnAccessListGivesItNone) {
    const std::string file = fixture("plain.rec", frame(kOld));
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    expectOutcome(ksrec({"pack", file}, kInput), 0, "", "");
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), "(none)");
    EXPECT_EQ(statOf(file).st_mode & 07777, mode_t{0604});
}

// The names and values of the extended attributes of `path`.
std::vector<std::pair<std::string, std::string>> attributes(const std::string& path) {
    std::string names(4096, '\0');
    const ssize_t size = listxattr(path.c_str(), names.data(), names.size());
    names.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    std::vector<std::pair<std::string, std::string>> all;
    // For "user.a\0user.b\0" `at` goes 0, 7, 14, and 14 is the size, which ends the loop. c_str()
    // + at reads one name up to its NUL.
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        all.emplace_back(name, attribute(path, name.c_str()));
    }
    // The kernel promises no order, and callers compare two lists with ==.
    std::sort(all.begin(), all.end());
    return all;
}

// An access list as the kernel takes it in system.posix_acl_access: a version, then
// entries of tag, permissions and id, little-endian. The owner may read and write,
// user 65534, the owning group and the mask may read, others nothing.
std::string accessListValue() {
    // Lowest byte first: le(0x0102, 2) gives 02 01.
    const auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return out;
    };
    const auto entry = [&le](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        return le(tag, 2) + le(permissions, 2) + le(id, 4);
    };
    // The id of an entry that names no particular user or group.
    constexpr std::uint32_t kUndefinedId = 0xFFFFFFFF;
    // Comes to 4 + 5 * 8 = 44 bytes, with the entries in the order of tags that the kernel insists
    // on. Owner 6, mask 4 and others 0 agree with mode 0640, which the test gives the file, so
    // setting the list leaves the mode alone.
    return le(2, 4) + entry(0x01, 6, kUndefinedId) + entry(0x02, 4, 65534) +
           entry(0x04, 4, kUndefinedId) + entry(0x10, 4, kUndefinedId) +
           entry(0x20, 0, kUndefinedId);
}

struct AttributeRefusalCase {
    const char* name;
    const char* attribute;  // the one attribute the file carries
    std::string value;
    int error;  // how the kernel refuses to set it on the new file
};

void PrintTo(const AttributeRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class KsrecAttributeRefusalTest : public KsrecTest,
                                  public testing::WithParamInterface<AttributeRefusalCase> {};

TEST_P(KsrecAttributeRefusalTest, PackRefusesAndLeavesTheFileAsItIs) {
    const AttributeRefusalCase& c = GetParam();
    const std::string file = fixture("kept.rec", frame(kOld));
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    if (setxattr(file.c_str(), c.attribute, c.value.data(), c.value.size(), 0) != 0) {
        GTEST_SKIP() << "the test folder's file system does not take " << c.attribute << ": "
                     << std::strerror(errno);
    }
    // Read back before the run, so that a value the file system stored in another form shows here
    // and is not blamed on ksrec.
    ASSERT_EQ(attribute(file, c.attribute), c.value);
    const auto attributesBefore = attributes(file);
    const struct stat before = statOf(file);

    // Whichever call the tool uses to set an attribute is refused.
    const SystemCallRefusal refusal({__NR_fsetxattr, __NR_setxattr, __NR_lsetxattr}, c.error);
    Child::Setup setup;
    setup.refusal = &refusal;
    Child child({"pack", file}, folder.path(""), setup);
    child.write(kInput);
    child.endInput();
    const int status = exitStatus(child.wait());
    if (status == 98) {
        GTEST_SKIP() << "no seccomp filter can be installed here"
                     << (underEmulator() ? " (the emulator refuses one)" : "");
    }
    EXPECT_EQ(status, 2);
    // strerror() of the same number spares the test a fixed wording, which belongs to the C
    // library.
    EXPECT_EQ(child.err(), "ksrec: " + file + ": cannot copy its extended attribute " +
                               c.attribute + " (" + std::strerror(c.error) +
                               "), which the new file would lack; left as it is\n");
    EXPECT_TRUE(sameBytes(readFile(file), frame(kOld)));
    const struct stat after = statOf(file);
    // Equal inode and device mean that the old file itself is still under this name, not a copy
    // with the same bytes.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(attributes(file), attributesBefore);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"child.err", "child.out", "kept.rec"}));
}

// ENOTSUP is also what a file system without access lists answers, so the second case shows that
// ksrec does not take that as leave to drop the list.
INSTANTIATE_TEST_SUITE_P(
    Attributes, KsrecAttributeRefusalTest,
    testing::Values(AttributeRefusalCase{"UserAttribute", "user.note", "kept", EPERM},
                    AttributeRefusalCase{"AccessList", "system.posix_acl_access", accessListValue(),
                                         ENOTSUP}),
    caseName);

// --- signals ---

TEST_F(KsrecTest, PackUnderIgnoredHangupAndInterruptCarriesOn) {
    const std::string file = fixture("kept.rec", frame(kOld));
    Child::Setup setup;
    // nohup starts a program with SIGHUP ignored in the same way. A tool that installed its own
    // handler without looking at the inherited setting would die of the signals below.
    setup.ignored = {SIGHUP, SIGINT};
    Child child({"pack", file}, folder.path(""), setup);
    child.write("7 \"new\"\n");
    child.signal(SIGHUP);
    child.signal(SIGINT);
    child.write("8 616263\n");
    child.endInput();
    const int status = child.wait();
    EXPECT_EQ(exitStatus(status), 0);
    EXPECT_TRUE(sameBytes(readFile(file), frame(kNew)));
}

struct SignalCase {
    const char* name;
    int signal;
    int recordsFirst;  // records of 10000 bytes written before the signal
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class KsrecSignalTest : public KsrecTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(KsrecSignalTest, ASignalLeavesNoTemporaryFileAndTheOriginalIntact) {
    const SignalCase& c = GetParam();
    const std::string file = fixture("kept.rec", frame(kOld));
    // The input is not ended in this test. ksrec therefore cannot reach the end and rename, and
    // the signal finds it at work however fast it runs.
    Child child({"pack", file}, folder.path(""), Child::Setup());
    child.write(manyRecords(c.recordsFirst));
    // The replacement exists once ksrec has read its input this far; a record
    // more and a moment let it get there.
    child.write(manyRecords(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    child.signal(c.signal);
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status));
    // The status has to show death by the signal itself. A tool that cleaned up and then called
    // exit() would hide the cause from whoever started it.
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, c.signal);
    EXPECT_TRUE(sameBytes(readFile(file), frame(kOld)));
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"child.err", "child.out", "kept.rec"}));
}

// SIGKILL cannot be caught, so no handler can delete anything in those two cases. They hold only
// if the unfinished replacement has no name in the folder.
INSTANTIATE_TEST_SUITE_P(Signals, KsrecSignalTest,
                         testing::Values(SignalCase{"TermAtTheStart", SIGTERM, 0},
                                         SignalCase{"TermAfterRecords", SIGTERM, 5},
                                         SignalCase{"QuitAtTheStart", SIGQUIT, 0},
                                         SignalCase{"QuitAfterRecords", SIGQUIT, 5},
                                         SignalCase{"Usr1AfterRecords", SIGUSR1, 5},
                                         SignalCase{"AlarmAfterRecords", SIGALRM, 3},
                                         SignalCase{"KillAtTheStart", SIGKILL, 0},
                                         SignalCase{"KillAfterRecords", SIGKILL, 5}),
                         caseName);

TEST_F(KsrecTest, PackOverTheFileSizeLimitDiesOfSigxfszLeavingNoFile) {
    const std::string file = fixture("kept.rec", frame(kOld));
    Child::Setup setup;
    // Five records make 5 * 10006 = 50030 bytes, well over this limit.
    setup.fileSizeLimit = 16384;
    Child child({"pack", file}, folder.path(""), setup);
    child.write(manyRecords(5));
    child.endInput();
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_TRUE(sameBytes(readFile(file), frame(kOld)));
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"child.err", "child.out", "kept.rec"}));
}

// --- output errors ---

TEST_F(KsrecTest, AFullDeviceIsReportedOnceWithItsReason) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    const std::string file = fixture("big.rec", frame({{1, patternBytes(16000, 1)}}));
    fixture("in.txt", kInput);
    const std::string command = ksrecInShell() + " ";
    // /dev/full refuses writes with ENOSPC. Two commands have a 16000-byte record to put out,
    // while pack has 18 bytes, few enough that the error may not show before the last flush.
    // Standard error is compared whole, so a message printed twice would fail.
    for (const std::string& args : {"cat '" + file + "'", "dump --json '" + file + "'",
                                    std::string("pack - < '") + folder.path("in.txt") + "'"}) {
        SCOPED_TRACE(args);
        expectOutcome(shell(command + args + " > /dev/full"), 2, "",
                      "ksrec: standard output: No space left on device\n");
    }
}

TEST_F(KsrecTest, PackOntoAFullFileSystemSaysSoAndLeavesNoFile) {
    std::filesystem::create_directory(folder.path("small"));
    const std::string file = folder.path("small/new.rec");
    Child::Setup setup;
    setup.tmpfsOver = folder.path("small");
    Child child({"pack", file}, folder.path(""), setup);
    // 10 * 10006 = 100060 bytes do not fit into a tmpfs of 65536, so the writing fails part way.
    child.write(manyRecords(10));
    child.endInput();
    const int status = exitStatus(child.wait());
    if (status == 99) {
        GTEST_SKIP() << "no mount namespace for a small tmpfs here";
    }
    EXPECT_EQ(status, 2);
    EXPECT_EQ(child.err(), "ksrec: " + file + ": cannot write: No space left on device\n");
    EXPECT_EQ(folderEntries("small"), std::vector<std::string>{}) << "the tmpfs was private";
}

TEST_F(KsrecTest, WithSigpipeIgnoredDumpStopsReadingWhenItsOutputIsGone) {
    // ksrec reads a pipe that never ends until ksrec has gone, and writes to a
    // pipe whose reader closes at once.
    const std::string command = std::string("trap '' PIPE; (while :; do cat '") +
                                fixture("big.rec", frame({{1, patternBytes(16000, 1)}})) +
                                "' 2>/dev/null || exit 0; done) | " + ksrecInShell() +
                                " dump --json - | head -c 1; echo \" ${PIPESTATUS[*]}\"";
    // bash is needed for PIPESTATUS. ksrec inherits the ignored SIGPIPE, so its write fails with
    // EPIPE. If it went on reading after that, the endless input would keep this call from
    // returning.
    const Outcome outcome = run({"/bin/bash", "-c", command});
    EXPECT_EQ(outcome.status, 0);
    // head passes on the first byte of the JSON; then come the statuses of the three stages: the
    // loop 0, ksrec 2, head 0.
    EXPECT_EQ(outcome.out, "{ 0 2 0\n");
    EXPECT_EQ(outcome.err, "ksrec: standard output: Broken pipe\n");
}

// --- several FILEs and quoted names ---

TEST_F(KsrecTest, SeveralFilesAreReadInTurnWithTheWorstStatus) {
    const std::string a = fixture("a.rec", frame({{1, "a"}}));
    // Framed it has 8 bytes; 7 leave the header and one of the two data bytes.
    const std::string cut = fixture("cut.rec", frame({{2, "bc"}}).substr(0, 7));
    const std::string missing = folder.path("missing.rec");
    expectOutcome(ksrec({"check", a, cut}), 1,
                  a + ": whole: 1 record, 1 data byte, 7 bytes with headers\n" + cut +
                      ": cut short: record 0 at offset 0 ends inside its data: 2 bytes expected, "
                      "1 present\n",
                  "");
    // A missing file does not keep the next one from being read, and the highest status wins: 0, 2
    // and 0 give 2.
    expectOutcome(ksrec({"cat", a, missing, a}), 2, "aa",
                  "ksrec: " + missing + ": No such file or directory\n");
    // Naming the same file twice shows that no counts carry over from one table to the next.
    expectOutcome(ksrec({"stats", a, a}), 0,
                  "==> " + a +
                      " <==\n  tag     hex     records    data bytes\n"
                      "    1  0x0001           1             1\n"
                      "total                   1             1\n\n==> " +
                      a +
                      " <==\n  tag     hex     records    data bytes\n"
                      "    1  0x0001           1             1\n"
                      "total                   1             1\n",
                  "");
    const Outcome dumped = ksrec({"dump", a, "-"}, frame({{3, "x"}}));
    EXPECT_EQ(dumped.status, 0);
    EXPECT_EQ(dumped.out.rfind("==> " + a + " <==\n  index", 0), 0u) << dumped.out;
    EXPECT_NE(dumped.out.find("\n\n==> standard input <==\n  index"), std::string::npos);
    // JSON output has no headings, which would break it for a parser. Index and offset start again
    // at 0 for the second file.
    expectOutcome(ksrec({"dump", "-j", a, a}), 0,
                  "{\"index\":0,\"offset\":0,\"tag\":1,\"length\":1,\"data\":\"61\"}\n"
                  "{\"index\":0,\"offset\":0,\"tag\":1,\"length\":1,\"data\":\"61\"}\n",
                  "");
}

TEST_F(KsrecTest, NamesThatDoNotPrintAreQuoted) {
    const std::string odd = fixture("a\nb.rec", frame({{1, "a"}}));
    const std::string dir = folder.path("");
    expectOutcome(ksrec({"check", odd}), 0,
                  "$'" + dir + "a\\nb.rec': whole: 1 record, 1 data byte, 7 bytes with headers\n",
                  "");
    expectOutcome(ksrec({"check", dir + "x\x1b[2J"}), 2, "",
                  "ksrec: $'" + dir + "x\\033[2J': No such file or directory\n");
    // The bytes c3 a9 are one printable character in UTF-8, so this name stays as it is, without
    // quotes.
    expectOutcome(ksrec({"check", dir + "caf\xc3\xa9"}), 2, "",
                  "ksrec: " + dir + "caf\xc3\xa9: No such file or directory\n");
}

// --- the command line ---

TEST_F(KsrecTest, OptionsBundleAbbreviateAndHaveShortForms) {
    const std::string file = fixture("t.rec", frame({{5, "abc"}, {6, "de"}, {5, ""}}));
    // The long spelling gives the text that the others are compared with: records 0 and 2, the
    // ones with tag 5.
    const std::string json = ksrec({"dump", "--json", "--tag", "5", file}).out;
    ASSERT_FALSE(json.empty());
    for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", "-jt", "5", file},
                                                 {"dump", "-jt5", file},
                                                 {"dump", "-j", "-t", "5", file},
                                                 {"dump", "--js", "--ta=5", file},
                                                 {"dump", file, "--tag", "0x5", "--json"}}) {
        SCOPED_TRACE(args[1]);
        expectOutcome(ksrec(args), 0, json, "");
    }
    expectOutcome(ksrec({"cat", "-n", "1", file}), 0, "de", "");
    // Index and tag add up: record 1 is taken by its index, records 0 and 2 by their tag, and they
    // come out in file order.
    expectOutcome(ksrec({"cat", "--ind=1", "-t", "5", file}), 0, "abcde", "");
    const std::string packed = folder.path("p.rec");
    expectOutcome(ksrec({"pack", "-ji", "-", packed}, json), 0, "", "");
    // The second object still carries index 2 and offset 17 from the first file, yet its record
    // has to land right behind the first one, at offset 9.
    EXPECT_TRUE(sameBytes(readFile(packed), frame({{5, "abc"}, {5, ""}})));
    expectOutcome(ksrec({"pack", "--inp", file + ".none", packed}), 2, "",
                  "ksrec: " + file + ".none: No such file or directory\n");
}

TEST_F(KsrecTest, HelpAndVersionWorkAfterACommandToo) {
    const std::string version = std::string("ksrec ") + KSREC_VERSION + "\n";
    const std::string help = ksrec({"--help"}).out;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", "--version"},
                                                 {"cat", "-V"},
                                                 {"help", "--version"},
                                                 {"pack", "-i", "x", "--vers"}}) {
        SCOPED_TRACE(args.front());
        expectOutcome(ksrec(args), 0, version, "");
    }
    // The first option in the bundle decides.
    expectOutcome(ksrec({"-hV"}), 0, help, "");
    expectOutcome(ksrec({"help", "--help"}), 0, help, "");
    expectOutcome(ksrec({"check", "-h", "no-such-file"}), 0, ksrec({"help", "check"}).out, "");
}

TEST_F(KsrecTest, DoubleDashEndsTheOptionsAndUsageErrorsComeInGetoptsWords) {
    fixture("-j", frame({{1, "a"}}));
    const std::filesystem::path previous = std::filesystem::current_path();
    // A path with the folder in front would not start with a dash, so ksrec has to run inside the
    // folder. The working directory belongs to the whole test process and is put back before the
    // first check.
    std::filesystem::current_path(folder.path(""));
    const Outcome outcome = ksrec({"cat", "--", "-j"});
    std::filesystem::current_path(previous);
    expectOutcome(outcome, 0, "a", "");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"check", "--x", "f"}, "ksrec: unrecognized option '--x'\nTry 'ksrec check --help'.\n"},
        {{"dump", "-q", "f"}, "ksrec: invalid option -- 'q'\nTry 'ksrec dump --help'.\n"},
        {{"cat", "-t"}, "ksrec: option requires an argument -- 't'\nTry 'ksrec cat --help'.\n"},
        {{"dump", "--json=1", "f"},
         "ksrec: option '--json' doesn't allow an argument\nTry 'ksrec dump --help'.\n"},
        {{"-x"}, "ksrec: invalid option -- 'x'\nTry 'ksrec --help'.\n"},
    };
    for (const auto& [args, err] : cases) {
        SCOPED_TRACE(err);
        expectOutcome(ksrec(args), 2, "", err);
    }
}

// --- JSON ---

TEST_F(KsrecTest, JqPrettyOutputPacksBackToTheSameBytes) {
    if (access("/usr/bin/jq", X_OK) != 0) {
        GTEST_SKIP() << "jq is not installed (Debian package jq)";
    }
    std::vector<Record> records = {{0, ""}, {65535, patternBytes(16377, 3)}};
    std::string everyByte;
    // An int counter, because an unsigned char would wrap from 255 to 0 and the loop would not
    // end.
    for (int byte = 0; byte < 256; ++byte) {
        everyByte.push_back(static_cast<char>(byte));
    }
    records.push_back({9, everyByte});
    for (unsigned length : {16371u, 16372u, 16373u, 16377u}) {
        records.push_back({static_cast<std::uint16_t>(length), patternBytes(length, length)});
    }
    const std::string original = frame(records);
    const std::string file = fixture("all.rec", original);
    const std::string copy = folder.path("copy.rec");
    const std::string ksrecPath = ksrecInShell();
    // jq spreads each object over several lines, so pack must not depend on the one-line form that
    // dump writes. The status the shell returns is that of the last command, pack.
    expectOutcome(shell(ksrecPath + " dump --json '" + file + "' | /usr/bin/jq . | " + ksrecPath +
                        " pack --json '" + copy + "'"),
                  0, "", "");
    EXPECT_TRUE(sameBytes(readFile(copy), original));
}

TEST_F(KsrecTest, TheReservedWordGoesThroughJsonAndCheckWarnsAboutIt) {
    // Records 1 and 2 have reserved words 0x0102 and 0xffff.
    std::string bytes = frame({{1, "a"}, {2, "bc"}, {3, ""}});
    // Record 1 starts at offset 7 (6 + 1) and record 2 at 15 (7 + 6 + 2). The reserved word is the
    // last two header bytes, low byte first, so 02 01 is 0x0102, the 258 in the JSON below.
    bytes[7 + 4] = '\x02';
    bytes[7 + 5] = '\x01';
    bytes[15 + 4] = '\xff';
    bytes[15 + 5] = '\xff';
    const std::string file = fixture("reserved.rec", bytes);
    const Outcome dumped = ksrec({"dump", "--json", file});
    expectOutcome(dumped, 0,
                  "{\"index\":0,\"offset\":0,\"tag\":1,\"length\":1,\"data\":\"61\"}\n"
                  "{\"index\":1,\"offset\":7,\"tag\":2,\"length\":2,\"reserved\":258,\"data\":"
                  "\"6263\"}\n"
                  "{\"index\":2,\"offset\":15,\"tag\":3,\"length\":0,\"reserved\":65535,\"data\":"
                  "\"\"}\n",
                  "");
    const std::string copy = folder.path("copy.rec");
    expectOutcome(ksrec({"pack", "--json", copy}, dumped.out), 0, "", "");
    EXPECT_TRUE(sameBytes(readFile(copy), bytes));
    // A warning leaves the status at 0 and the verdict on standard output unchanged.
    expectOutcome(ksrec({"check", file}), 0,
                  file + ": whole: 3 records, 3 data bytes, 21 bytes with headers\n",
                  "ksrec: " + file +
                      ": warning: 2 records have a reserved word that is not 0, the first record "
                      "1 at offset 7 (0x0102)\n");
    expectOutcome(ksrec({"pack", "--json", copy}, "{\"tag\":1,\"reserved\":65536,\"data\":\"\"}"),
                  2, "",
                  "ksrec: standard input:1: reserved 65536 is not an integer from 0 to 65535\n");
}

}  // namespace
}  // namespace vorad::test
