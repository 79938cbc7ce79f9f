#include "tvcontrol/source_control.h"

namespace zvmp {

ComPtr<ISourceControl> CreateSourceControl(const ControlSetup&) { return nullptr; }

}  // namespace zvmp
