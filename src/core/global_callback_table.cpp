#include "core/library_frame.h"

namespace vorad::detail {

// The callback table arrives with the thunk subsystem; until then there is nothing
// to build.
void buildGlobalCallBackTable() {}
void destroyGlobalCallBackTable() {}

}  // namespace vorad::detail
