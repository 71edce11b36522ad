// The root class of the library, task objects, the task instance and the library
// frame's exit procedure.
#ifndef VORAD_KSOBJECT_H
#define VORAD_KSOBJECT_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "vorad/ksplatform.h"

// Root of every class of the library. It has no data. Its allocation functions
// are non-throwing: a new-expression of any library class yields null when memory
// is exhausted, and the constructor then does not run. Copying is allowed.
class VORAD_API KsObject {
  public:
    KsObject() = default;
    KsObject(const KsObject&) = default;
    KsObject& operator=(const KsObject&) = default;
    virtual ~KsObject();

    // Class information. Every object of the library answers 0, "KsObject" and
    // 0; className() returns the same address on every call.
    virtual std::int16_t classId() const;
    virtual const char* className() const;
    virtual std::int16_t classFlags() const;

    // Allocation through the installed allocator (ksSetAllocator); null on
    // exhaustion, never an exception. Deleting null does nothing.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new[](std::size_t size) noexcept;
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new[](std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete[](void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
    static void operator delete[](void* block, const std::nothrow_t&) noexcept;

    // Placement forms, so that constructing a library object in caller-supplied
    // storage keeps working.
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void* operator new[](std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
    static void operator delete[](void*, void*) noexcept {}
};

// An object bound to a task: it carries a task handle and one value of its
// creator's choosing, both set at construction. The library keeps them for the
// creator and never reads or changes them; no operation returns them. Copying is
// allowed.
class VORAD_API KsTaskObject : public KsObject {
  public:
    // Stores `task` and `param` as given; neither is checked.
    KsTaskObject(std::uint16_t task, std::int16_t param);
    ~KsTaskObject() override;

  private:
    [[maybe_unused]] std::uint16_t task;  // the task the object is bound to
    [[maybe_unused]] std::int16_t param;
};

extern "C" {
// The instance handle of the calling process: never 0 and the same on every call
// in one process. A forked child gets a handle of its own, different from its
// parent's; unrelated processes get different handles as far as 16 bits allow
// (the handle is folded from the process id). This is the instance the string
// loader takes for the program's own tables: register them with
// ksRegisterStringTable(KSGETCURRENTTASKINSTANCE(), id, text). Tables registered
// before a fork stay under the parent's handle in the child.
VORAD_API std::uint16_t KSGETCURRENTTASKINSTANCE();

// The library's exit procedure: runs the exit hook, then destroys the global
// callback table. Returns 1 whatever `exitKind` is; a second call does nothing
// and returns 1. The same work runs at unload if nobody called it.
VORAD_API std::int16_t WEP(std::int16_t exitKind);
}

#endif  // VORAD_KSOBJECT_H
