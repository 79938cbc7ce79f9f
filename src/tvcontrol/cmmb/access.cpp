#include "tvcontrol/cmmb/access.h"

#include "platform/text.h"
#include "tvcontrol/cmmb/service_table.h"

namespace zvmp {
namespace {

// These mean something to the modules only.
constexpr uint32_t kSessionNumber = 5;
constexpr uint32_t kSessionMode = 1;
constexpr uint32_t kSessionParam = 0;
constexpr uint32_t kSessionParamValue = 3;
constexpr uint32_t kTunerCommand = 0x10002;
constexpr uint32_t kPlayableProgram = 1;

constexpr int kInfoTries = 6;
constexpr Milliseconds kInfoInterval = 100ms;

constexpr std::pair<CmmbCaStatus, uint32_t> kStatusCodes[] = {
    {CmmbCaStatus::kOk, CA_STATUS_OK},
    {CmmbCaStatus::kCardReady, CA_STATUS_OK},
    {CmmbCaStatus::kEntitled, CA_STATUS_OK},
    {CmmbCaStatus::kCardError, CA_STATUS_HW_ERROR},
    {CmmbCaStatus::kNoMatchingSystem, CA_STATUS_NO_MATCHED_CAS},
    {CmmbCaStatus::kNotEntitled, CA_STATUS_NO_AUTHORIZATION},
    {CmmbCaStatus::kForbidden, CA_STATUS_FORBIDDEN},
};

uint32_t StatusOf(CmmbCaStatus code) {
  for (const auto& [listed, status] : kStatusCodes) {
    if (listed == code) return status;
  }
  return CA_STATUS_FAIL;
}

bool ChangeStatus(CCasObject& status, uint32_t code) {
  uint32_t changed = 0;
  return Succeeded(status.SetStatus(code, &changed)) && changed != 0;
}

uintptr_t HostView(const ComPtr<CCasObject>& status) { return ToParam(static_cast<ICAStatus*>(status.Get())); }

}  // namespace

HRESULT CmmbAccess::SetupCaController(ICmmbCAController& controller) {
  if (Session()) return S_FALSE;
  ComPtr<IUnknown> object;
  if (const HRESULT result = controller.GetSession(kSessionNumber, object.Put()); Failed(result)) return result;
  const auto session = object.As<ICmmbCaSession>();
  if (!session) return E_NOINTERFACE;
  const auto status = MakeObject<CCasObject>();
  status_.Set(status);
  session_.Set(session);
  session->SetMode(kSessionMode);
  session->SetCallback(OnCaEvent, this);
  session->Start();
  session->SetParam(kSessionParam, &kSessionParamValue, sizeof kSessionParamValue);
  UpdateCaInfo(*status);
  session->Activate();
  return S_OK;
}

void CmmbAccess::Close() {
  if (const auto session = session_.Exchange(nullptr)) session->Close();
  status_.Set(nullptr);
}

void CmmbAccess::UpdateCaInfo(CCasObject& status) {
  const auto session = Session();
  const char16_t* known = nullptr;
  status.GetText1(&known);
  if (!session || !TextOrEmpty(known).empty()) return;
  CmmbCaInfo info;
  for (int i = 0; i < kInfoTries; ++i) {
    info = {};
    session->GetInfo(&info);
    if (info.text1[0] != u'\0' || link_.closing.Wait(kInfoInterval)) break;
  }
  if (info.text1[0] != u'\0') status.SetText1(info.text1, LengthOf(FieldText(info.text1)));
  if (info.text2[0] != u'\0') status.SetText2(info.text2, LengthOf(FieldText(info.text2)));
}

std::optional<HRESULT> CmmbAccess::DescrambleSample(ICmmbMediaSample& sample) {
  const auto session = Session();
  if (!session) return std::nullopt;
  const HRESULT result = ValueOf(sample, &ICmmbMediaSample::GetFlag) != 0 ? session->Reset() : S_OK;
  return Failed(result) ? result : session->Descramble(&sample);
}

HRESULT CmmbAccess::OnCaEvent(void* context, uint32_t code, void* data, uint32_t size) {
  if (context == nullptr) return S_FALSE;
  if (data == nullptr) return E_INVALIDARG;
  auto& self = *static_cast<CmmbAccess*>(context);
  return self.link_.Enter([&] {
    if (code == kCmmbCaTunerCommand) {
      const auto tuner = self.link_.tuner.Get();
      return tuner ? tuner->CaCommand(kTunerCommand, *static_cast<const uint32_t*>(data)) : E_POINTER;
    }
    if (code == kCmmbCaStatus) return self.ApplyCaStatusCode(*static_cast<const CmmbCaStatus*>(data));
    if (code != kCmmbCaOutput) return E_NOTIMPL;
    if (size == 0) return self.ApplyCaProgramInfo(*static_cast<const CmmbCaProgram*>(data));
    return size == 1 ? self.ApplyCaSystemInfo(*static_cast<ICmmbMediaSample*>(data)) : E_INVALIDARG;
  });
}

HRESULT CmmbAccess::ApplyCaStatusCode(CmmbCaStatus code) {
  if (code == CmmbCaStatus::kBusy) return S_FALSE;
  const auto status = Status();
  if (!status) return E_POINTER;
  const uint32_t mapped = StatusOf(code);
  const bool changed = ChangeStatus(*status, mapped);
  if (mapped == CA_STATUS_HW_ERROR) {
    status->SetText1(u"", 0);
    status->SetText2(u"", 0);
  } else {
    UpdateCaInfo(*status);
  }
  if (!changed) return S_OK;
  link_.sinks.Fire(ZVMP_EV_CAS_StatusChanged, HostView(status));
  if (mapped != CA_STATUS_OK) UpdateServiceAccess(kCmmbAccessDenied);
  return S_OK;
}

HRESULT CmmbAccess::NoteOutput(uint32_t level) {
  const auto status = Status();
  if (!status) return E_POINTER;
  if (ChangeStatus(*status, CA_STATUS_OK)) {
    UpdateCaInfo(*status);
    link_.sinks.Fire(ZVMP_EV_CAS_StatusChanged, HostView(status));
  }
  UpdateServiceAccess(level == 2 || level == 3 ? kCmmbAccessEntitled : kCmmbAccessFree);
  return S_OK;
}

HRESULT CmmbAccess::ApplyCaSystemInfo(ICmmbMediaSample& sample) {
  if (ValueOf(sample, &ICmmbMediaSample::GetType) != CmmbSampleKind::kMedia) return S_FALSE;
  const HRESULT result = NoteOutput(ValueOf(sample, &ICmmbMediaSample::GetLevel));
  return Failed(result) ? result : link_.Feed(&sample);
}

HRESULT CmmbAccess::ApplyCaProgramInfo(const CmmbCaProgram& program) {
  if (program.kind != kPlayableProgram) return S_OK;
  if (const HRESULT result = NoteOutput(program.level); Failed(result)) return result;
  if (!link_.sample_module) return E_POINTER;
  const auto sample = CreateFromModule<ICmmbMediaSample>(link_.sample_module, "CoCreateCmmbMediaSample");
  if (!sample) return S_OK;
  sample->SetValues(program.value1, program.value2);
  sample->SetOption(0);
  sample->SetType(CmmbSampleKind::kMedia);
  return link_.Feed(sample.Get());
}

void CmmbAccess::UpdateServiceAccess(uint32_t access) {
  const auto service = link_.current_service();
  const auto table = ServiceTableOf(link_.tuner.Get());
  uint32_t changed = 0;
  if (!service || !table) return;
  if (Failed(table->UpdateParam(service->Handle(), CmmbServiceParam::kAccess, &access, &changed)) || changed == 0)
    return;
  service->SetAccessState(AccessStateOf(access));
  link_.sinks.Fire(ZVMP_EV_PGD_ServiceSort, static_cast<uintptr_t>(link_.guide.GetCount()));
}

}  // namespace zvmp
