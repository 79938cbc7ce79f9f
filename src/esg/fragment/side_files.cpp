#include "esg/fragment/side_files.h"

#include "esg/ascii.h"
#include "esg/budget.h"
#include "esg/coding.h"

namespace zvmp::esg {
namespace {

std::string Replaced(std::string_view text, char from, char to) {
  std::string result(text);
  std::ranges::replace(result, from, to);
  return result;
}

/// The last two segments of a URI.
std::string_view FolderAndFile(std::string_view uri) {
  const size_t file = uri.rfind('/');
  if (file == uri.npos) return uri;
  const size_t folder = uri.substr(0, file).rfind('/');
  return uri.substr(folder == uri.npos ? file : folder + 1);
}

void WriteIfAbsent(const StoreFolder& folder, std::string_view name, ByteSpan content) {
  if (!folder.Has(name)) folder.Write(name, content);
}

void WriteSdpFile(const EsgInlineSdp& body, const std::string& id, const StoreFolder& folder) {
  folder.Write(std::string(FolderAndFile(Replaced(id, '\\', '/'))) + ".sdp", AsBytes(body.sdp));
}

void WriteSdpFile(EsgSdpRef& body, const std::string& id, const StoreFolder& folder) {
  if (body.sdp_stream.empty()) return;
  if (body.file_name.empty()) {
    const size_t file = id.find_last_of("/\\");
    if (file == id.npos) return;
    body.file_name = Replaced(id.substr(file), '\\', '/');
  }
  WriteIfAbsent(folder, FileNameOfUri(body.file_name), AsBytes(body.sdp_stream));
}

void WriteInlineNscFile(const EsgInlineNsc& body, const std::string& id, const StoreFolder& folder) {
  const Bytes decoded = Base64Decode(body.data);
  WriteIfAbsent(folder.Subfolder("NSC"), Replaced(id, ':', '_') + ".nsc", AsBytes(UpTo(AsText(decoded), '\0')));
}

void WriteSideFiles(EsgAcquisitionRecord& acquisition, const StoreFolder& folder) {
  auto& components = acquisition.component_description;
  if (components.empty() || !components.front().session_description) return;
  auto* body = &components.front().session_description->body;
  if (auto* sdp = std::get_if<EsgInlineSdp>(body)) WriteSdpFile(*sdp, acquisition.acquisition_id, folder);
  if (auto* reference = std::get_if<EsgSdpRef>(body)) WriteSdpFile(*reference, acquisition.acquisition_id, folder);
  if (auto* nsc = std::get_if<EsgInlineNsc>(body)) WriteInlineNscFile(*nsc, acquisition.acquisition_id, folder);
}

}  // namespace

void EsgStoreAcquisition(EsgAcquisitionRecord acquisition, EsgFragmentStore& store, const StoreFolder& folder) {
  WriteSideFiles(acquisition, folder);
  store.Add(std::move(acquisition));
}

std::optional<Bytes> ReadSdpFile(const EsgSdpRef& reference, const StoreFolder& folder) {
  return folder.Read(FileNameOfUri(reference.file_name), kMaxFragmentBytes);
}

void EsgWriteAuxiliaryData(std::string_view location, std::string_view content_type, ByteSpan data,
                           const StoreFolder& folder) {
  std::string name = Replaced(location, '\\', '/');
  if (Contains(name, "cbms://")) {
    std::string_view extension = AfterLast(content_type, '/');
    if (EqualsNoCase(extension, "jpeg")) extension = "jpg";
    name = std::string(FolderAndFile(name));
    // Checked first, as a search for one huge text in another would take long.
    if (extension.size() > kMaxNameLength) return;
    if (!Contains(AfterLast(name, '/'), extension)) name.append(".").append(extension);
  }
  folder.Write(name, data);
}

}  // namespace zvmp::esg
