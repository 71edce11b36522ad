// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "alloc_failure.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::AllocationFailureInjector;

// Counts how often its constructor runs, to show it does not run on exhaustion.
int probeConstructions = 0;
struct ConstructionProbe : KsObject {
    ConstructionProbe() { ++probeConstructions; }
};

TEST(KsObjectTest, EveryClassAnswersTheRootClassInformation) {
    KsString text("abc");
    KsBuffer buffer(4);
    KsBufferString tokens("a,b", ',');
    KsNlsStr resource(1, KSGETCURRENTTASKINSTANCE());
    KsListMgr list(0, 4, 4);
    ConstructionProbe probe;
    const KsObject* objects[] = {&text, &buffer, &tokens, &resource, &list, &probe};
    const char* firstName = text.className();
    for (const KsObject* object : objects) {
        EXPECT_EQ(object->classId(), 0);
        EXPECT_STREQ(object->className(), "KsObject");
        // Compares the pointers, where the line before compares the characters, so a second copy
        // of the same name elsewhere would fail.
        EXPECT_EQ(object->className(), firstName) << "one address for every object";
        EXPECT_EQ(object->classFlags(), 0);
    }
}

TEST(KsObjectTest, NewExpressionYieldsNullOnExhaustionWithoutRunningTheConstructor) {
    // The counter is shared by the tests here, and the probe on the stack in the test above raises
    // it by one, so it has to restart from zero.
    probeConstructions = 0;
    AllocationFailureInjector injector;
    injector.failAll(true);
    // A new expression checks for null and skips the constructor only when the chosen operator new
    // is declared non-throwing. Without that declaration the constructors would run on a null
    // address.
    ConstructionProbe* probe = new ConstructionProbe;
    KsString* text = new KsString("never built");
    KsString* tokens = new KsBufferString("a,b", ',');
    KsString* resource = new KsNlsStr(1, 1);
    KsObject* array = new ConstructionProbe[3];
    EXPECT_EQ(probe, nullptr);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(tokens, nullptr);
    EXPECT_EQ(resource, nullptr);
    EXPECT_EQ(array, nullptr);
    // Had the constructors run, the count would be 4: one for the single probe and three for the
    // array.
    EXPECT_EQ(probeConstructions, 0);
    EXPECT_EQ(injector.liveBlocks(), 0u);
}

TEST(KsObjectTest, ObjectsComeFromTheInstalledAllocatorAndGoBack) {
    AllocationFailureInjector injector;
    auto* text = new KsString(nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(injector.allocations(), 1u);
    EXPECT_EQ(injector.liveBlocks(), 1u);
    delete text;
    EXPECT_EQ(injector.liveBlocks(), 0u);
}

// An allocator that counts what reaches it, installed for one test.
class CountingAllocator {
  public:
    CountingAllocator() {
        allocations = 0;
        releases = 0;
        ksSetAllocator(allocate, release);
    }
    ~CountingAllocator() { ksSetAllocator(nullptr, nullptr); }
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;

    // The hooks are plain functions that receive no object, so what they count has to be static;
    // the constructor clears it because it outlives the instance.
    static inline int allocations = 0;
    static inline int releases = 0;

  private:
    static void* allocate(std::size_t size) {
        ++allocations;
        return std::malloc(size);
    }
    static void release(void* block) {
        ++releases;
        std::free(block);
    }
};

TEST(KsObjectTest, DeletingNullDoesNothing) {
    CountingAllocator counting;
    KsObject* nothing = nullptr;
    delete nothing;
    KsObject* none = nullptr;
    delete[] none;
    // The language leaves open whether a delete expression on null calls operator delete at all,
    // so the four forms are also called by name to reach their own handling of null.
    KsObject::operator delete(nullptr);
    KsObject::operator delete[](nullptr);
    KsObject::operator delete(nullptr, std::nothrow);
    KsObject::operator delete[](nullptr, std::nothrow);
    EXPECT_EQ(CountingAllocator::releases, 0);
    EXPECT_EQ(CountingAllocator::allocations, 0);
}

TEST(KsObjectTest, ArrayAndNothrowFormsUseTheInstalledAllocator) {
    CountingAllocator counting;
    KsString* texts = new KsString[3];
    ASSERT_NE(texts, nullptr);
    texts[2] = "third";
    EXPECT_STREQ(texts[2].str(), "third");
    delete[] texts;
    KsObject* objects = new (std::nothrow) KsObject[2];
    ASSERT_NE(objects, nullptr);
    delete[] objects;
    // A delete expression does not pick the nothrow form of operator delete, which is why the
    // array above went back through the plain one. Calling the operators by name is how these
    // forms get exercised.
    void* single = KsObject::operator new(sizeof(KsObject), std::nothrow);
    ASSERT_NE(single, nullptr);
    KsObject::operator delete(single, std::nothrow);
    void* several = KsObject::operator new[](4 * sizeof(KsObject), std::nothrow);
    ASSERT_NE(several, nullptr);
    KsObject::operator delete[](several, std::nothrow);
    // The array of strings, its third text's block, the array of objects and the
    // two raw blocks.
    EXPECT_EQ(CountingAllocator::allocations, 5);
    // Deleting the strings gives back two blocks, the third text's and the array's; the objects
    // and the two raw blocks make up the other three.
    EXPECT_EQ(CountingAllocator::releases, 5);
}

TEST(KsObjectTest, AZeroByteRequestStillGivesADistinctBlock) {
    CountingAllocator counting;
    // std::malloc may return null for a size of zero, and the counting hook passes the size on
    // unchanged. Both blocks stay live until compared, since a freed address could be handed out
    // again.
    void* first = KsObject::operator new(0);
    void* second = KsObject::operator new[](0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    KsObject::operator delete(first);
    KsObject::operator delete[](second);
    EXPECT_EQ(CountingAllocator::allocations, 2);
    EXPECT_EQ(CountingAllocator::releases, 2);
}

TEST(KsObjectTest, ArrayNewYieldsNullOnExhaustion) {
    AllocationFailureInjector injector;
    injector.failAll(true);
    EXPECT_EQ(new KsString[4], nullptr);
    EXPECT_EQ(new (std::nothrow) KsObject[4], nullptr);
    EXPECT_EQ(injector.liveBlocks(), 0u);
}

TEST(KsObjectTest, PlacementAndNothrowFormsStillWork) {
    alignas(KsString) unsigned char storage[sizeof(KsString)];
    // An operator new declared in a class hides the global placement form, so this line compiles
    // only while the class offers one itself.
    KsString* placed = new (storage) KsString("placed");
    EXPECT_STREQ(placed->str(), "placed");
    // The storage is on the stack, so the destructor is called directly; delete would hand that
    // memory to the allocator.
    placed->~KsString();
    KsString* nothrow = new (std::nothrow) KsString("heap");
    ASSERT_NE(nothrow, nullptr);
    EXPECT_STREQ(nothrow->str(), "heap");
    delete nothrow;
}

}  // namespace
