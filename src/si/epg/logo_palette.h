#pragma once

#include "platform/bytes.h"

namespace zvmp::si {

/// An ISDB station logo is a PNG without its colours. This puts in the common fixed palette of ARIB STD-B24, and
/// answers nothing for data without an image chunk.
Bytes InsertLogoPalette(ByteSpan logo);

}  // namespace zvmp::si
