// Which contexts a device gives, and which device a context makes.
#pragma once

#include <vector>

#include "source/source_description.h"
#include "zvmp/modules/tuner_driver.h"
#include "zvmp/source_device.h"

namespace zvmp::source {

/// One for each standard that the device serves.
std::vector<SourceDescription> DescribeDevice(const TunerDeviceInfo& device);

SourceDescription DescribeLocalMedia();

/// A device that is not open yet. E_NOINTERFACE for a network source without a driver, E_NOTIMPL for a type that no
/// class serves.
HRESULT MakeSourceDevice(const SourceDescription& source, ComPtr<ISourceDevice>& device);

}  // namespace zvmp::source
