// SPDX-License-Identifier: MIT
/// @file
/// The whole library in one include.
#ifndef VORAD_VORAD_H
#define VORAD_VORAD_H

#include "vorad/kslist.h"
#include "vorad/ksobject.h"
#include "vorad/ksplatform.h"
#include "vorad/ksstream.h"
#include "vorad/ksstring.h"
#include "vorad/kstime.h"

#endif  // VORAD_VORAD_H
