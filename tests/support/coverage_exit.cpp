// SPDX-License-Identifier: MIT
// Coverage build only: the test programs are linked with --wrap=_Exit and
// --wrap=_exit, so that a child process ending through them (a death test's child,
// a forked writer) first writes its coverage counters. exit() writes them by itself;
// these two end the process at once and would lose them.
extern "C" {

void __gcov_dump(void);
[[noreturn]] void __real__Exit(int status);
[[noreturn]] void __real__exit(int status);

[[noreturn]] void __wrap__Exit(int status) {
    __gcov_dump();
    __real__Exit(status);
}

[[noreturn]] void __wrap__exit(int status) {
    __gcov_dump();
    __real__exit(status);
}

}  // extern "C"
