// Both CMMB modules in one, as far as the source layer knows them.

#include "cmmb_stand_in.h"

#include <algorithm>
#include <string_view>

#include "zvmp/com_object.h"

namespace zvmp {
namespace {

// Borrowed from the test and null until SetCmmbState runs, so that call must come before a tuner
// or a controller is used.
test::CmmbState* state = nullptr;

class Tuner final : public ComObject<ICmmbTuner, ICmmbTuneSource> {
 public:
  // Leaves the service in the shared state, where the test can read it. S_FALSE is a success code
  // other than S_OK, so a caller that compares with S_OK would take this tune for a failure.
  HRESULT Tune(uint32_t service) override {
    state->tuned_to = service;
    return S_FALSE;
  }
  // Kept in the tuner itself, so each tuner has its own selection, 0 at first, and Tune does not
  // change it.
  HRESULT SelectService(uint32_t service) override {
    selected_ = service;
    return S_OK;
  }
  HRESULT GetSelectedService(uint32_t* service) override {
    *service = selected_;
    return S_OK;
  }

  HRESULT Open() override { return E_NOTIMPL; }
  HRESULT Close() override { return E_NOTIMPL; }
  HRESULT Stop() override { return E_NOTIMPL; }
  HRESULT GetState(uint32_t*) override { return E_NOTIMPL; }
  HRESULT SetCallback(CmmbTunerFunction*, void*) override { return E_NOTIMPL; }
  HRESULT SetParam(uint32_t, const void*, uint32_t) override { return E_NOTIMPL; }
  HRESULT GetScanner(ICmmbScanner**) override { return E_NOTIMPL; }
  HRESULT GetServiceTable(ICmmbServiceTable**) override { return E_NOTIMPL; }
  HRESULT StartScan() override { return E_NOTIMPL; }
  HRESULT StopScan(uint32_t) override { return E_NOTIMPL; }
  HRESULT Read(uint8_t*, uint32_t*, uint32_t*) override { return E_NOTIMPL; }
  HRESULT Command(uint32_t, const void*, uint32_t) override { return E_NOTIMPL; }
  HRESULT SetTimer(uint32_t, const void*) override { return E_NOTIMPL; }
  HRESULT CaCommand(uint32_t, uint32_t) override { return E_NOTIMPL; }
  HRESULT GetPosition(int64_t*, uint32_t) override { return E_NOTIMPL; }
  HRESULT GetDuration(int64_t*, uint32_t) override { return E_NOTIMPL; }
  HRESULT Seek(int64_t, uint32_t) override { return E_NOTIMPL; }

 private:
  uint32_t selected_ = 0;
};

class TunerController final : public ComObject<ICmmbTunerController> {
 public:
  // The last callback set replaces the one before. It lies in the shared state so that the test
  // can call it as the module would.
  HRESULT SetChangeCallback(CmmbTunerChangeFunction* function, void* context) override {
    state->on_change = {function, context};
    return S_OK;
  }
  HRESULT GetTunerCount(uint32_t* count) override {
    *count = static_cast<uint32_t>(state->ids.size());
    return S_OK;
  }
  // `count` may not exceed what GetTunerCount gave, because that many ids are copied without a
  // check.
  HRESULT GetTunerIds(uint32_t count, uint32_t* ids) override {
    std::copy_n(state->ids.begin(), count, ids);
    return S_OK;
  }
  // Tuners with an odd id play files.
  HRESULT GetTunerProperty(uint32_t tuner_id, CmmbTunerProperty id, void* buffer, uint32_t* size) override {
    // The name is copied without a closing null, so it ends properly only in a buffer that was
    // zeroed. For other properties the buffer must hold eight bytes, whatever `size` says.
    if (id == CmmbTunerProperty::kDisplayName) {
      std::u16string_view(u"Stick").copy(static_cast<char16_t*>(buffer), *size);
    } else {
      *static_cast<uint64_t*>(buffer) = tuner_id % 2 == 1 ? 4 : 3;
    }
    return S_OK;
  }
  // Each call makes a new tuner, even for an id that is not listed. The id only goes into
  // `asked_for`.
  HRESULT GetTuner(uint32_t tuner_id, IUnknown** out) override {
    state->asked_for = tuner_id;
    return CreateInstance<Tuner>(IID_IUnknown, reinterpret_cast<void**>(out));
  }
};

class CaController final : public ComObject<ICmmbCAController> {
 public:
  // Hands the number back as the result, so a test can see which one arrived: 5 comes back as 5, a
  // success code. No session is stored in the out parameter.
  HRESULT GetSession(uint32_t number, IUnknown**) override { return static_cast<HRESULT>(number); }
};

}  // namespace

// The state must outlive the use of the objects made below, since they reach it through this
// pointer.
void test::SetCmmbState(CmmbState* shared) { state = shared; }

HRESULT CoCreateCmmbTunerController(const GUID& iid, void** out) {
  return CreateInstance<TunerController>(iid, out);
}

// Detach passes the reference on to the caller. Without it the controller would be released at the
// end of the statement.
HRESULT CoCreateCAController(ICmmbCAController** out) {
  *out = MakeObject<CaController>().Detach();
  return S_OK;
}

}  // namespace zvmp
