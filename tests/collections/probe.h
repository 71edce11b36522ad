// SPDX-License-Identifier: MIT
// Test objects for the collection suites: probes that record their deletion, so a
// test can tell who deleted what and in which order.
#ifndef VORAD_TESTS_COLLECTIONS_PROBE_H
#define VORAD_TESTS_COLLECTIONS_PROBE_H

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "vorad/kslist.h"

namespace vorad::test {

// The ids of the probes deleted so far, in order of deletion.
using DeletionLog = std::vector<int>;

class Probe : public KsObject {
  public:
    Probe(int id, DeletionLog& log) : id_(id), log_(&log) {}
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    ~Probe() override { log_->push_back(id_); }

    int id() const { return id_; }

  private:
    int id_;
    DeletionLog* log_;
};

// The ids of the probes a list holds, in stored order (through getItem).
inline std::vector<int> storedIds(const KsListMgr& list) {
    std::vector<int> ids;
    for (std::uint16_t i = 0;; ++i) {
        KsObject* entry = list.getItem(i);
        if (entry == nullptr) {
            break;
        }
        ids.push_back(static_cast<Probe*>(entry)->id());
    }
    return ids;
}

// The ids a list yields through count() and operator[], as operator+= reads it.
inline std::vector<int> indexedIds(const KsListMgr& list) {
    std::vector<int> ids;
    for (std::uint16_t i = 0; i < list.count(); ++i) {
        KsObject* entry = list[i];
        ids.push_back(entry == nullptr ? 0 : static_cast<Probe*>(entry)->id());
    }
    return ids;
}

// A fixture whose probes live on the heap (through the library's operator new) and
// are deleted by the lists under test or, at the end, by the fixture: whatever a
// list did not delete is deleted once in TearDown, so nothing leaks.
class ProbeTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const auto& [id, p] : made_) {
            if (!deleted(id)) {
                delete p;
            }
        }
    }

    // Heap probes with ids first, first + 1, ...
    std::vector<Probe*> makeProbes(int count, int first = 1) {
        std::vector<Probe*> probes;
        for (int i = 0; i < count; ++i) {
            probes.push_back(make(first + i));
        }
        return probes;
    }

    // A heap object of class T (a probe or any KsObject constructed from the id, the log and
    // `args`).
    template <typename T = Probe, typename... Args>
    T* make(int id, Args... args) {
        T* p = new T(id, log_, args...);
        EXPECT_NE(p, nullptr);
        made_.emplace_back(id, p);
        return p;
    }

    bool deleted(int id) const {
        for (int d : log_) {
            if (d == id) {
                return true;
            }
        }
        return false;
    }

    DeletionLog log_;

  private:
    std::vector<std::pair<int, KsObject*>> made_;
};

}  // namespace vorad::test

#endif  // VORAD_TESTS_COLLECTIONS_PROBE_H
