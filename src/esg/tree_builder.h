// From the sessions' fragments to the service tree.
#pragma once

#include "esg/service_tree.h"

namespace zvmp::esg {

class EsgCore;

EsgServiceTree BuildEsgServiceTree(const EsgCore& core);

/// An xsd:dateTime in UTC, without its weekday. From the first field that cannot be read, all are 0.
SYSTEMTIME ParseEsgDateTime(std::string_view text);

}  // namespace zvmp::esg
