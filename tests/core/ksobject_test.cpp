#include <gtest/gtest.h>

#include <cstring>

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
        EXPECT_EQ(object->className(), firstName) << "one address for every object";
        EXPECT_EQ(object->classFlags(), 0);
    }
}

TEST(KsObjectTest, NewExpressionYieldsNullOnExhaustionWithoutRunningTheConstructor) {
    probeConstructions = 0;
    AllocationFailureInjector injector;
    injector.failAll(true);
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

TEST(KsObjectTest, DeletingNullDoesNothing) {
    KsObject* nothing = nullptr;
    delete nothing;
    KsObject::operator delete(nullptr);
    SUCCEED();
}

TEST(KsObjectTest, PlacementAndNothrowFormsStillWork) {
    alignas(KsString) unsigned char storage[sizeof(KsString)];
    KsString* placed = new (storage) KsString("placed");
    EXPECT_STREQ(placed->str(), "placed");
    placed->~KsString();
    KsString* nothrow = new (std::nothrow) KsString("heap");
    ASSERT_NE(nothrow, nullptr);
    EXPECT_STREQ(nothrow->str(), "heap");
    delete nothrow;
}

}  // namespace
