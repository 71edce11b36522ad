// SPDX-License-Identifier: MIT
#include "vorad/ksstream.h"

// Holds the stream mode, modeNone at first, and reports an empty file name.
KsIOStream::KsIOStream() : mode(modeNone) {}

KsIOStream::~KsIOStream() = default;

void KsIOStream::getFileName(KsString& name) {
    name = "";
}

void KsIOStream::setMode(std::uint16_t newMode) {
    mode = newMode;
}
