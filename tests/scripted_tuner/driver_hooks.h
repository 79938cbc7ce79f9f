// The scripted driver's module only hands its exports on to an object in the test program.
#pragma once

#include "zvmp/modules/tuner_driver.h"

namespace zvmp::test {

class DriverHooks {
 public:
  virtual int32_t Detect(TunerDeviceRecord* records, int32_t capacity) = 0;
  virtual ITuner* Create() = 0;
  virtual void Delete(ITuner* tuner) = 0;
  virtual void Register(void* module, TunerChangeFunction* callback) = 0;

 protected:
  ~DriverHooks() = default;
};

ZVMP_EXPORT void SetDriverHooks(DriverHooks* hooks);

}  // namespace zvmp::test
