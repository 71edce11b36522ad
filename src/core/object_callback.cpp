// SPDX-License-Identifier: MIT
#include <cstdint>
#include <new>

#include "core/callback_thunk.h"
#include "core/proc_entry.h"
#include "platform/executable_memory.h"
#include "vorad/kslist.h"
#include "vorad/ksobject.h"

namespace {

using vorad::detail::kThunkCodeBytes;
using vorad::detail::kThunkSlotCodeBytes;
using vorad::detail::ProcEntry;
using vorad::detail::SlotBinding;

constexpr std::uint16_t kSlotCount = ObjectCallBack::kSlotCount;

// The record list: borrows its records (the table ends them), starts with room for
// five and grows one record at a time.
constexpr std::int16_t kRecordsBorrowed = 0;
constexpr std::uint16_t kInitialRecordRoom = 5;
constexpr std::uint16_t kRecordGrowth = 1;

constexpr std::size_t kBitsPerWord = 64;
constexpr std::size_t kLiveWords = (kSlotCount + kBitsPerWord - 1) / kBitsPerWord;

// The data pages of a block, after its code pages. The thunks read `bindings`; the
// table alone uses `liveSlots` to pick a free slot.
struct SlotData {
    SlotBinding bindings[kSlotCount];
    std::uint64_t liveSlots[kLiveWords];  // bit k % 64 of word k / 64: slot k is live
};

std::size_t roundUpToPages(std::size_t bytes) {
    const std::size_t page = vorad::platform::pageSize();
    return (bytes + page - 1) / page * page;
}

unsigned char* slotCode(void* block, std::size_t slot) {
    return static_cast<unsigned char*>(block) + slot * kThunkSlotCodeBytes;
}

// The data pages start where every thunk's code expects them: kThunkCodeBytes after
// the start of the block.
SlotData* slotData(void* block) {
    return reinterpret_cast<SlotData*>(static_cast<unsigned char*>(block) + kThunkCodeBytes);
}

// The lowest free slot, or kSlotCount when every slot is live.
std::size_t firstFreeSlot(const SlotData& data) {
    for (std::size_t word = 0; word < kLiveWords; ++word) {
        const std::uint64_t freeBits = ~data.liveSlots[word];
        if (freeBits != 0) {
            const std::size_t slot = word * kBitsPerWord + __builtin_ctzll(freeBits);
            return slot < kSlotCount ? slot : kSlotCount;
        }
    }
    return kSlotCount;
}

void setLive(SlotData& data, std::size_t slot, bool live) {
    const std::uint64_t bit = std::uint64_t{1} << (slot % kBitsPerWord);
    std::uint64_t& word = data.liveSlots[slot / kBitsPerWord];
    word = live ? (word | bit) : (word & ~bit);
}

}  // namespace

ObjectCallBack::ObjectCallBack()
    : block(nullptr),
      blockSize(0),
      procs(new KsListMgr(kRecordsBorrowed, kInitialRecordRoom, kRecordGrowth)),
      enabled(0) {
    if (!vorad::detail::kThunksSupported || procs == nullptr) {
        return;
    }
    const std::size_t dataSize = roundUpToPages(sizeof(SlotData));
    void* mapped =
        vorad::platform::mapCodeCopy(vorad::detail::thunkCode(), kThunkCodeBytes, dataSize);
    if (mapped == nullptr) {
        return;
    }
    ::new (slotData(mapped)) SlotData{};
    block = mapped;
    const std::size_t size = kThunkCodeBytes + dataSize;
    blockSize = size;
    enabled = 1;
}

ObjectCallBack::~ObjectCallBack() {
    vorad::platform::unmapBlock(block, blockSize);
    if (procs != nullptr) {
        for (std::uint16_t i = 0; i < procs->count(); ++i) {
            delete procs->getItem(i);
        }
        delete procs;
    }
}

ObjectCallBack::Procedure ObjectCallBack::MakeProc(Procedure procedure, KsObject* object) {
    std::lock_guard<std::mutex> guard(lock);
    if (enabled == 0) {
        return nullptr;
    }
    SlotData& data = *slotData(block);
    const std::size_t slot = firstFreeSlot(data);
    if (slot == kSlotCount) {
        return nullptr;
    }
    const auto thunk = reinterpret_cast<Procedure>(slotCode(block, slot));
    // A thunk without a record could never be released, so the slot is only taken
    // once its record is stored.
    auto* record = new ProcEntry(thunk);
    if (record == nullptr) {
        return nullptr;
    }
    const std::uint16_t recordsBefore = procs->count();
    procs->add(*record);
    if (procs->count() == recordsBefore) {
        delete record;
        return nullptr;
    }
    data.bindings[slot] = SlotBinding{object, reinterpret_cast<void*>(procedure)};
    setLive(data, slot, true);
    return thunk;
}

ObjectCallBack::Procedure ObjectCallBack::FreeProc(Procedure procedure) {
    std::lock_guard<std::mutex> guard(lock);
    if (enabled == 0) {
        return procedure;
    }
    for (std::uint16_t i = 0; i < procs->count(); ++i) {
        auto* record = static_cast<ProcEntry*>(procs->getItem(i));
        if (record->proc != procedure) {
            continue;
        }
        procs->removeitem(*record);
        delete record;
        const auto offset = reinterpret_cast<unsigned char*>(procedure) - slotCode(block, 0);
        setLive(*slotData(block), static_cast<std::size_t>(offset) / kThunkSlotCodeBytes, false);
        return nullptr;
    }
    return procedure;
}
