// SPDX-License-Identifier: MIT
// The record a callback table keeps for each live thunk, so that the thunks can be
// held in a KsListMgr.
#ifndef VORAD_SRC_CORE_PROC_ENTRY_H
#define VORAD_SRC_CORE_PROC_ENTRY_H

#include "vorad/ksobject.h"

namespace vorad::detail {

class ProcEntry : public KsObject {
  public:
    explicit ProcEntry(ObjectCallBack::Procedure thunk) : proc(thunk) {}

    // The address of the live thunk this record stands for.
    ObjectCallBack::Procedure proc;
};

}  // namespace vorad::detail

#endif  // VORAD_SRC_CORE_PROC_ENTRY_H
