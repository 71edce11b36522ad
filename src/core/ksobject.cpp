// SPDX-License-Identifier: MIT
#include "vorad/ksobject.h"

#include "core/memory.h"

namespace {
// The one class name every object of the library answers with.
constexpr char kClassName[] = "KsObject";
}  // namespace

KsObject::~KsObject() = default;

std::int16_t KsObject::classId() const {
    return 0;
}

const char* KsObject::className() const {
    return kClassName;
}

std::int16_t KsObject::classFlags() const {
    return 0;
}

// Being noexcept, this reports exhaustion by returning null; the new-expression then skips the
// constructor and yields null, which is why ObjectCallBack::MakeProc tests its new record.
void* KsObject::operator new(std::size_t size) noexcept {
    return vorad::detail::allocate(size);
}

void* KsObject::operator new[](std::size_t size) noexcept {
    return vorad::detail::allocate(size);
}

// Needed beside the plain form, because a class's own operator new hides the global ones from `new
// (std::nothrow)`.
void* KsObject::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return vorad::detail::allocate(size);
}

void* KsObject::operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return vorad::detail::allocate(size);
}

// The block goes to the release hook installed now, so it must suit the allocator that supplied
// it.
void KsObject::operator delete(void* block) noexcept {
    vorad::detail::release(block);
}

void KsObject::operator delete[](void* block) noexcept {
    vorad::detail::release(block);
}

// A delete-expression never picks this form; it runs when a constructor throws inside `new
// (std::nothrow)`.
void KsObject::operator delete(void* block, const std::nothrow_t&) noexcept {
    vorad::detail::release(block);
}

void KsObject::operator delete[](void* block, const std::nothrow_t&) noexcept {
    vorad::detail::release(block);
}
