// A BML module whose engine is an object of the test's.
#include "zvmp/modules/bml.h"

namespace zvmp {
namespace {

IBmlEngine* engine = nullptr;

}  // namespace

ZVMP_EXPORT void AttachBmlEngine(IBmlEngine* attached) { engine = attached; }

IBmlEngine* CreateZvBMLEngine() { return ComPtr(engine).Detach(); }

}  // namespace zvmp
