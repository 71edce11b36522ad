// SPDX-License-Identifier: MIT
/// @file
/// The root class of the library, the object callback table, task objects, the task
/// instance and the library frame's exit procedure.
#ifndef VORAD_KSOBJECT_H
#define VORAD_KSOBJECT_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "vorad/ksplatform.h"

/// Root of every class of the library. It has no data. Its allocation functions
/// are non-throwing: a new-expression of any library class yields null when memory
/// is exhausted, and the constructor then does not run. Copying is allowed.
class VORAD_API KsObject {
  public:
    KsObject() = default;
    /// Copying copies nothing: the root has no data.
    KsObject(const KsObject&) = default;
    /// Assigning changes nothing: the root has no data.
    KsObject& operator=(const KsObject&) = default;
    virtual ~KsObject();

    /// @{
    /// Class information. Every object of the library answers 0, "KsObject" and
    /// 0; className() returns the same address on every call.
    virtual std::int16_t classId() const;
    virtual const char* className() const;
    virtual std::int16_t classFlags() const;
    /// @}

    /// @{
    /// Allocation through the installed allocator (ksSetAllocator); null on
    /// exhaustion, never an exception. Deleting null does nothing.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new[](std::size_t size) noexcept;
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new[](std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete[](void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
    static void operator delete[](void* block, const std::nothrow_t&) noexcept;
    /// @}

    /// @{
    /// Placement forms, so that constructing a library object in caller-supplied
    /// storage keeps working.
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void* operator new[](std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
    static void operator delete[](void*, void*) noexcept {}
    /// @}
};

class KsListMgr;

/// A table of thunks: each live thunk is a plain procedure address that, when called,
/// calls a bound procedure with a bound object inserted ahead of the caller's own
/// arguments, and returns straight to the caller. This lets an interface that takes
/// only a procedure address (qsort's comparison, for one) reach one particular object.
///
/// The bound procedure receives (object, a1, ..., an) for a caller's (a1, ..., an), and
/// its result goes straight back to the caller. A thunk moves the caller's integer-class
/// arguments (integers, pointers, enumerations) up one argument register, so it passes
/// as many of them as there are argument registers less one:
///
///       architecture   integer-class arguments of the caller
///       x86-64         5 (rdi..r8 move to rsi..r9)
///       arm64          7 (x0..x6 move to x1..x7)
///       ppc64el        7 (r3..r9 move to r4..r10)
///       s390x          3 (r2..r4 move to r3..r5; r6 is kept for the caller)
///       riscv64        7 (a0..a6 move to a1..a7)
///
/// Floating-point arguments pass untouched in their own registers, as do arguments on
/// the stack, so any number of them may follow, also in a variadic call. Two kinds of
/// floating-point argument take an integer register instead and so count as
/// integer-class: on ppc64el every argument, floating-point or not, takes up the next
/// integer argument register, so the integer-class arguments must be among the caller's
/// first seven; on riscv64 a floating-point argument passed through `...`, or after the
/// eighth one, travels in an integer register. A procedure whose result is returned in
/// memory (a class or struct too large or too complex for registers) receives a hidden pointer in
/// the first argument register on every architecture but arm64 (which passes it in x8): such a
/// procedure cannot be bound. On any other architecture the table is disabled.
///
/// Invariants: at most kSlotCount thunks are live at once; each live thunk has its own
/// slot and exactly one record in `procs`. The thunk code is part of the library; a
/// table maps a read+execute copy of it from the library's file (or the program's, in a
/// static link), so making a table makes no memory executable that was writable, and
/// works where the system forbids that (a memory-deny-write-execute policy). That file
/// is opened once, when the first table is built (at load), without blocking and only
/// if it is still the regular file the process loaded; its descriptor is kept as long as
/// the library is loaded, so replacing or deleting the file later changes nothing. Where
/// it cannot be opened (a program run from a memfd, no /proc), the copy comes from a
/// sealed memfd that holds the loaded code, which such a policy allows as well. Only
/// where neither can be had does a table write its copy into fresh memory and seal it
/// read+execute before any thunk is handed out. Binding a thunk writes only its data
/// slot, so no page of the table is ever writable and executable at once. A table whose
/// memory could not be mapped or sealed, or that is built on an architecture without
/// thunk code, is disabled: it hands out no thunk. The operations of one table may be
/// called from several threads at once. Not copyable.
class VORAD_API ObjectCallBack {
  public:
    /// A procedure address as the table takes and hands it out. Callers cast their
    /// procedure to this type and cast a thunk back to the type they call it with
    /// (with g++, casting through void (*)() avoids -Wcast-function-type).
    using Procedure = int (*)();

    /// Number of thunk slots of a table: the most thunks that can be live at once.
    static constexpr std::uint16_t kSlotCount = 1892;

    /// Builds a table with every slot free. Never fails outright: when the thunk memory
    /// cannot be had, the table is disabled.
    ObjectCallBack();
    /// Unmaps the thunks and ends the records; every thunk of the table, live or not,
    /// is invalid from here on.
    ~ObjectCallBack();
    ObjectCallBack(const ObjectCallBack&) = delete;
    ObjectCallBack& operator=(const ObjectCallBack&) = delete;

    /// Binds `procedure` and `object` to a free slot and returns its thunk, to be cast
    /// to the caller's procedure type. Neither argument is checked; binding the same
    /// pair twice gives two thunks. Returns null when the table is disabled, when
    /// kSlotCount thunks are live, or when the thunk's record cannot be allocated.
    Procedure MakeProc(Procedure procedure, KsObject* object);
    /// Releases a live thunk of this table; its slot may then be handed out again.
    /// Returns null when `procedure` was live and is now released; otherwise (null, a
    /// released thunk, another table's thunk, any other address) returns `procedure`
    /// and changes nothing.
    Procedure FreeProc(Procedure procedure);

  private:
    void* block;            ///< the mapping: read+execute thunk code, then the slots' data
    std::size_t blockSize;  ///< bytes mapped at `block`
    KsListMgr* procs;       ///< one ProcEntry record per live thunk; borrows them
    std::int16_t enabled;   ///< 1 when block and procs are ready, else 0
    std::mutex lock;        ///< held by MakeProc and FreeProc
};

/// An object bound to a task: it carries a task handle and one value of its
/// creator's choosing, both set at construction. The library keeps them for the
/// creator and never reads or changes them; no operation returns them. Copying is
/// allowed.
class VORAD_API KsTaskObject : public KsObject {
  public:
    /// Stores `task` and `param` as given; neither is checked.
    KsTaskObject(std::uint16_t task, std::int16_t param);
    ~KsTaskObject() override;

  private:
    [[maybe_unused]] std::uint16_t task;  ///< the task the object is bound to
    [[maybe_unused]] std::int16_t param;
};

extern "C" {
/// The instance handle of the calling process: never 0 and the same on every call
/// in one process. A forked child gets a handle of its own, different from its
/// parent's; unrelated processes get different handles as far as 16 bits allow
/// (the handle is folded from the process id). This is the instance the string
/// loader takes for the program's own tables: register them with
/// ksRegisterStringTable(KSGETCURRENTTASKINSTANCE(), id, text). Tables registered
/// before a fork stay under the parent's handle in the child.
VORAD_API std::uint16_t KSGETCURRENTTASKINSTANCE();

/// The library's exit procedure: runs the exit hook, then destroys the global
/// callback table. Returns 1 whatever `exitKind` is; a second call does nothing
/// and returns 1. The same work runs at unload if nobody called it.
VORAD_API std::int16_t WEP(std::int16_t exitKind);
}

#endif  // VORAD_KSOBJECT_H
