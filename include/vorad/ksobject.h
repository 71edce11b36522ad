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
/// its result goes straight back to the caller. A thunk moves the caller's integer
/// argument registers up by one register and leaves the floating-point registers and the
/// stack as they are. A call passes when each of its arguments then sits where the
/// procedure looks for it; the rules below say exactly when that is. A call past them
/// passes wrong values or crashes.
///
/// Integer-class words: an integer, pointer, enumeration, `bool`, `nullptr_t` or pointer
/// to data member is one word; `__int128` and a pointer to member function are two. The
/// caller's words must all travel in the registers the thunk moves:
///
///   architecture  registers the thunk moves  floating-point arguments     long double
///   x86-64        5 words: rdi..r8           xmm0..xmm7, then the stack   stack: always
///   arm64         7 words: x0..x6            v0..v7, then the stack       as double
///   ppc64el       7 positions: r3..r9        f1..f13, no further          f-pair, 2 positions
///   s390x         3 words: r2..r4            f0/f2/f4/f6, then the stack  1 word
///   riscv64       7 words: a0..a6            fa0..fa7, then 1 word each   2 words
///
/// Where floating-point arguments and the stack pass, any number of them passes, also in
/// a variadic call. Per architecture:
/// - x86-64 (System V): a two-word argument that finds one register left goes whole to
///   the stack and passes; after it no one-word argument may follow (it would take r9).
///   clang before 18 splits an `__int128` there across r9 and the stack, against the
///   ABI: with it, an `__int128` must fit in rdi..r8. Variadic calls follow the same
///   rules (`al` is kept).
/// - arm64 (AAPCS64): `__int128` starts at an even register, which the move makes odd,
///   so it passes only where it goes to the stack: after seven words. An argument that
///   goes to the stack for want of registers sends every later one there too, and they
///   all pass. Unnamed arguments travel as named ones do.
/// - ppc64el (ELFv2): every argument takes doubleword positions, in order: one each, two
///   for a long double (IBM double-double, in a pair of f registers), `__int128` or a
///   pointer to member function. Positions 0..7 travel in r3..r10, the later ones in the
///   parameter save area at an offset fixed by the position, which the thunk shifts.
///   So every integer-class argument must lie in positions 0..6 (counting the
///   floating-point arguments before it), and a floating-point argument past f13 cannot
///   pass. In a variadic call the unnamed floating-point arguments take their positions
///   in r3..r10 too: all arguments, named and unnamed, within seven positions.
/// - s390x: a long double, `__int128`, pointer to member function, and a struct of a size
///   other than 1, 2, 4 or 8 bytes pass by reference: one word each. r5 takes the last
///   moved word and r6 belongs to the caller, so a fourth word cannot pass.
/// - riscv64 (LP64D): a long double, `__int128` or pointer to member function takes two
///   of a0..a6, in any position. A float or double past fa7 travels in the next integer
///   register: one word. In a variadic call an unnamed float or double is one word, and
///   an unnamed long double or `__int128` starts at an even register, which the move
///   makes odd: it cannot pass.
///
/// Structs and classes (MakeProc does not look at them; the library's own use binds
/// scalar arguments only):
/// - a class with a non-trivial copy constructor or destructor passes by reference: one
///   word, on every architecture;
/// - x86-64: up to 16 bytes, each eightbyte of integers is a word and each of floating
///   point an xmm register; it goes whole to the stack (and passes) when they are not
///   free. Larger ones pass on the stack;
/// - arm64: up to four members of one floating-point type travel in v registers; other
///   structs up to 16 bytes are one or two words (16-byte aligned: as `__int128`);
///   larger ones pass by reference, one word;
/// - ppc64el: up to eight members of one floating-point type travel in f registers and
///   take their positions; any other struct takes one position per doubleword of its
///   size, and must lie in positions 0..6 (16-byte aligned: at an even position, which
///   the move makes odd: it cannot pass);
/// - s390x: 1, 2, 4 or 8 bytes are one word (one float or double member: a
///   floating-point register); others pass by reference, one word;
/// - riscv64: up to 16 bytes with one or two floating-point members (or one and an
///   integer) travel in fa registers while free, their integer part a word; other
///   structs up to 16 bytes are one or two words; larger ones pass by reference, one word.
///
/// Results: a procedure whose result comes back in registers passes it straight back. A
/// result returned in memory receives a hidden pointer in the first argument register
/// (x86-64 rdi, ppc64el r3, s390x r2, riscv64 a0), which the move displaces: such a
/// procedure cannot be bound. That is a class or struct of more than 16 bytes or with a
/// non-trivial copy constructor or destructor; on s390x also a long double, an
/// `__int128` and a struct of a size other than 1, 2, 4 or 8. arm64 passes the pointer
/// in x8, so any result passes there. On any other architecture the table is disabled.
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
    /// to the caller's procedure type. The procedure is untyped, so nothing checks the
    /// signature: the caller's and the procedure's must keep to the argument rules of
    /// this class. Neither argument is checked; binding the same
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
