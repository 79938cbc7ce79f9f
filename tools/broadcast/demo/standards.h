// A standard's demo is one function, in a file of its own, and one row in demo.cpp.
#pragma once

#include <map>

#include "broadcast/values.h"

namespace zvmp::broadcast {

/// File names, such as "474000.ts", and their contents.
using DemoFiles = std::map<std::string, Bytes>;

DemoFiles CmmbDemo(Time now);
DemoFiles AtscDemo(Time now);
DemoFiles TdmbDemo(Time now);
DemoFiles DvbDemo(Time now);
DemoFiles IsdbDemo(Time now);
DemoFiles DvbhDemo(Time now);
DemoFiles AtscMhDemo(Time now);

}  // namespace zvmp::broadcast
