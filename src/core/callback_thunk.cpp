#include "core/callback_thunk.h"

#include <cstdint>
#include <cstring>

namespace vorad::detail {
namespace {

// x86-64 System V. The caller's integer-class arguments move up one register, from the
// last to the first so that none is overwritten before it has moved; then rdi takes the
// object and the jump goes through r11, which carries no argument, so rax (al: the
// vector-register count of a variadic call), the vector registers and the stack reach
// the procedure exactly as the caller left them.
constexpr unsigned char kThunkTemplate[] = {
    0xF3, 0x0F, 0x1E, 0xFA,           // endbr64
    0x4D, 0x89, 0xC1,                 // mov r9, r8
    0x49, 0x89, 0xC8,                 // mov r8, rcx
    0x48, 0x89, 0xD1,                 // mov rcx, rdx
    0x48, 0x89, 0xF2,                 // mov rdx, rsi
    0x48, 0x89, 0xFE,                 // mov rsi, rdi
    0x48, 0x8B, 0x3D, 0,    0, 0, 0,  // mov rdi, [rip + object]
    0x4C, 0x8B, 0x1D, 0,    0, 0, 0,  // mov r11, [rip + procedure]
    0x41, 0xFF, 0xE3,                 // jmp r11
};
static_assert(sizeof kThunkTemplate <= kThunkCodeSize);

// Where each RIP-relative displacement sits, and the offset of the instruction end it
// counts from.
constexpr std::size_t kObjectDisplacement = 22;
constexpr std::size_t kObjectLoadEnd = 26;
constexpr std::size_t kProcedureDisplacement = 29;
constexpr std::size_t kProcedureLoadEnd = 33;

constexpr unsigned char kInt3 = 0xCC;

void putDisplacement(unsigned char* code, std::size_t at, std::ptrdiff_t displacement) {
    const auto value = static_cast<std::int32_t>(displacement);
    std::memcpy(code + at, &value, sizeof value);  // little-endian, as the CPU reads it
}

}  // namespace

void writeThunkCode(unsigned char* code, std::ptrdiff_t toBinding) noexcept {
    std::memset(code, kInt3, kThunkCodeSize);
    std::memcpy(code, kThunkTemplate, sizeof kThunkTemplate);
    const auto toObject = toBinding + static_cast<std::ptrdiff_t>(offsetof(SlotBinding, object));
    const auto toProcedure =
        toBinding + static_cast<std::ptrdiff_t>(offsetof(SlotBinding, procedure));
    putDisplacement(code, kObjectDisplacement,
                    toObject - static_cast<std::ptrdiff_t>(kObjectLoadEnd));
    putDisplacement(code, kProcedureDisplacement,
                    toProcedure - static_cast<std::ptrdiff_t>(kProcedureLoadEnd));
}

}  // namespace vorad::detail
