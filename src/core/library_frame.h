// SPDX-License-Identifier: MIT
// Load and unload of the library: the global callback table is built after the rest
// of the library's static data is ready (or on first use, wherever that comes
// first), and destroyed after the exit hook.
#ifndef VORAD_SRC_CORE_LIBRARY_FRAME_H
#define VORAD_SRC_CORE_LIBRARY_FRAME_H

namespace vorad::detail {

// Builds the library's global callback table unless it exists or unloading has
// begun; safe to call from any thread and from any static constructor. Defined
// beside the table.
void buildGlobalCallBackTable();

// Destroys the global callback table if it exists. The library frame calls it once,
// at unload, after the exit hook. Defined beside the table.
void destroyGlobalCallBackTable();

// True once the library's unload work (WEP or unloading) has begun: from then on
// the global callback table is not built again. Defined by the library frame.
bool unloadHasBegun() noexcept;

}  // namespace vorad::detail

#endif  // VORAD_SRC_CORE_LIBRARY_FRAME_H
