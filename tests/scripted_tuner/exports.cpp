/*
 * Passes the driver's exports on to the object last given to `SetDriverHooks`. Until there is one,
 * `DetectTunerDevice` answers -1, and the other exports rely on its having been set.
 */
#include "driver_hooks.h"

namespace zvmp {
namespace {

test::DriverHooks* driver = nullptr;

}  // namespace

void test::SetDriverHooks(DriverHooks* hooks) { driver = hooks; }

int32_t DetectTunerDevice(TunerDeviceRecord* records, int32_t capacity, uint32_t) {
  return driver != nullptr ? driver->Detect(records, capacity) : -1;
}

ITuner* CreateTuner(void*, const TunerDeviceRecord*, TunerStandard) { return driver->Create(); }

void DeleteTuner(ITuner* tuner) { driver->Delete(tuner); }

int32_t RegisterTunerChange(uint32_t, void* module, TunerChangeFunction* callback, void*) {
  driver->Register(module, callback);
  return 0;
}

}  // namespace zvmp
