// The file or URL that a control was connected to.
#pragma once

#include <string>

#include "framework/lock.h"
#include "platform/text.h"
#include "zvmp/source_device.h"

namespace zvmp {

class StreamName : public Shared<std::u16string> {
 public:
  /// For `DTVPROP_DeviceCallback`, through which the device asks what to open. A name is never cut.
  DeviceNameCallback Provider() { return {Provide, this}; }

 private:
  static int32_t Provide(void* context, char16_t* buffer, uint32_t characters) {
    const std::u16string name = static_cast<StreamName*>(context)->Get();
    if (buffer == nullptr || name.empty() || name.size() >= characters) return 0;
    CopyText(name, {buffer, characters});
    return 1;
  }
};

}  // namespace zvmp
