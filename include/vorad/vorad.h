// SPDX-License-Identifier: MIT
/// @file
/// The whole library in one include.

/// @mainpage VORAD API reference
///
/// A C++17 foundation class library; include `<vorad/vorad.h>` for all of it, or
/// one family's header:
///
/// - ksobject.h: KsObject (the root class), ObjectCallBack (callback thunks),
///   KsTaskObject, KSGETCURRENTTASKINSTANCE() and WEP().
/// - ksstring.h: KsString, KsBuffer, KsBufferString, KsNlsStr and ISVALIDNUMBER().
/// - kslist.h: KsListMgr, KsSortedList, KsCacheItem and KsCache.
/// - ksstream.h: KsIOStream, KsIOSFile, KsIOSMemory and KsFileMgr.
/// - kstime.h: KsTime and KsDate.
/// - ksplatform.h: the host hooks (allocator, message box, clock, string tables).
///
/// Failures are reported through results (0, null, -1 or a smaller count); nothing
/// is thrown. The guides in the source tree's docs/ folder show each family in use.
#ifndef VORAD_VORAD_H
#define VORAD_VORAD_H

#include "vorad/kslist.h"
#include "vorad/ksobject.h"
#include "vorad/ksplatform.h"
#include "vorad/ksstream.h"
#include "vorad/ksstring.h"
#include "vorad/kstime.h"

#endif  // VORAD_VORAD_H
