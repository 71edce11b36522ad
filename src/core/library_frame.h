// Load and unload of the library: the global callback table is built after the rest
// of the library's static data is ready, and destroyed after the exit hook.
#ifndef VORAD_SRC_CORE_LIBRARY_FRAME_H
#define VORAD_SRC_CORE_LIBRARY_FRAME_H

namespace vorad::detail {

// Builds and destroys the library's global callback table. Called once each by the
// library frame, in that order; defined beside the table.
void buildGlobalCallBackTable();
void destroyGlobalCallBackTable();

}  // namespace vorad::detail

#endif  // VORAD_SRC_CORE_LIBRARY_FRAME_H
