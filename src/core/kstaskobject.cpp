// SPDX-License-Identifier: MIT
#include "vorad/ksobject.h"

#include "platform/task_instance.h"

// Both values are stored as given; the task number is not checked here.
KsTaskObject::KsTaskObject(std::uint16_t task, std::int16_t param) : task(task), param(param) {}

KsTaskObject::~KsTaskObject() = default;

// Asks the platform layer afresh on each call.
extern "C" std::uint16_t KSGETCURRENTTASKINSTANCE() {
    return vorad::platform::currentTaskInstance();
}
