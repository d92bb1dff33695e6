// Basic sanity of a machine's descriptor before the host lays out value blocks from it.
#pragma once

#include <string>

#include "contract/descriptor.h"

namespace tickrack::engine {

// Empty when the host can drive a machine with this descriptor; otherwise the first problem
// found, in a few words (e.g. "unknown machine type 7").
std::string DescriptorProblem(const MachineInfo& info);

// Largest value a field of this parameter's type can hold in the value blocks.
int32_t FieldMaximum(const ParameterInfo& parameter);

}  // namespace tickrack::engine
