// A guide-engine module whose engine is an object of the test's.
#include "zvmp/modules/service_guide.h"

namespace zvmp {
namespace {

IServiceGuideEngine* engine = nullptr;

}  // namespace

ZVMP_EXPORT void AttachServiceGuideEngine(IServiceGuideEngine* attached) { engine = attached; }

HRESULT CoCreateServiceGuideEngine(const GUID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return engine != nullptr ? engine->QueryInterface(iid, out) : E_FAIL;
}

}  // namespace zvmp
