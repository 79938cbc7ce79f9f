// CMMB's conditional access: the module's session, and what the host sees of it.
#pragma once

#include "tvcontrol/cas_object.h"
#include "tvcontrol/cmmb/link.h"

namespace zvmp {

class CmmbAccess {
 public:
  explicit CmmbAccess(CmmbLink& link) : link_(link) {}

  /// Opens and activates the session, unless there is one.
  HRESULT SetupCaController(ICmmbCAController& controller);
  void Close();
  ComPtr<ICmmbCaSession> Session() const { return session_.Get(); }
  /// Null without a session.
  ComPtr<CCasObject> Status() const { return status_.Get(); }
  /// Fetches the card's texts if they are missing, for which it may wait some 600 ms.
  void UpdateCaInfo(CCasObject& status);
  /// Nothing without a session. What comes out of it goes to the sample control.
  std::optional<HRESULT> DescrambleSample(ICmmbMediaSample& sample);

 private:
  static HRESULT OnCaEvent(void* context, uint32_t code, void* data, uint32_t size);
  HRESULT ApplyCaStatusCode(CmmbCaStatus code);
  HRESULT ApplyCaSystemInfo(ICmmbMediaSample& sample);
  HRESULT ApplyCaProgramInfo(const CmmbCaProgram& program);
  /// Something has been descrambled, at this level.
  HRESULT NoteOutput(uint32_t level);
  void UpdateServiceAccess(uint32_t access);

  CmmbLink& link_;
  Shared<ComPtr<ICmmbCaSession>> session_;
  Shared<ComPtr<CCasObject>> status_;
};

}  // namespace zvmp
