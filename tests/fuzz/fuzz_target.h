// What a fuzz target defines.
#pragma once

#include <vector>

#include "platform/bytes.h"

/// Runs one input and answers 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

/// Well-formed inputs to start from.
std::vector<zvmp::Bytes> FuzzSeeds();
