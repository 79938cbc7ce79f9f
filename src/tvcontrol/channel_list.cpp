#include "tvcontrol/channel_list.h"

#include "platform/file_system.h"
#include "platform/format.h"
#include "zvmp/source_type.h"

namespace zvmp {
namespace {

constexpr size_t kLargestChannelList = 64 << 20;

}  // namespace

ChannelListFile::ChannelListFile(const char16_t* folder, uint32_t source_type) : source_type_(source_type) {
  const std::u16string_view name = TextOrEmpty(folder);
  if (name.empty() || name.size() > kMaxPath) {
    status_ = folder == nullptr ? E_INVALIDARG : E_FAIL;
  } else if (SourceKindOf(source_type) == SOURCE_TYPE_GENERIC_TS) {
    status_ = S_FALSE;
  } else {
    path_ = Format(u"%ls%ls%u", WithSeparator(name), u"TVCCookie", source_type);
    if (path_.size() >= kMaxPath) status_ = E_FAIL;
  }
}

HRESULT ChannelListFile::Save(const ChannelList& list) const {
  ByteWriter out;
  out.U32Le(source_type_).U32Le(static_cast<uint32_t>(list.current_position));
  out.U32Le(static_cast<uint32_t>(list.payload.size())).U32Le(0).Raw(list.payload);
  return platform::ReplaceFile(path_, out.Take()) == platform::FileStatus::kOk ? S_OK : E_FAIL;
}

std::optional<ChannelList> ChannelListFile::Load() const {
  if (!platform::PathExists(path_)) return ChannelList{};
  const Bytes content = platform::ReadWholeFile(path_, kLargestChannelList).value_or(Bytes());
  BitReader in(content);
  const uint32_t source_type = in.U32Le();
  const auto position = static_cast<int32_t>(in.U32Le());
  const uint32_t payload_size = in.U32Le();
  ChannelList list = {position, in.Skip(32).Bytes(payload_size)};
  if (!in.Ok() || source_type != source_type_) return std::nullopt;
  return list;
}

HRESULT ChannelListFile::Delete() const {
  return platform::DeleteFile(path_) || !platform::PathExists(path_) ? S_OK : E_FAIL;
}

void WriteLocator(ByteWriter& out, const TuneLocator& locator) {
  out.U32Le(static_cast<uint32_t>(locator.kind));
  out.TextField({locator.body, kMaxLocatorText}, kMaxLocatorText).U32Le(locator.trailing_value);
}

TuneLocator ReadLocator(BitReader& in) {
  TuneLocator locator = {static_cast<LocatorKind>(in.U32Le())};
  for (char16_t& unit : locator.body) unit = in.U16Le();
  locator.trailing_value = in.U32Le();
  return locator;
}

std::u16string ReadTextField(BitReader& in, size_t characters) {
  BitReader field = in.Sub(characters * sizeof(char16_t));
  std::u16string text;
  while (const char16_t unit = field.U16Le()) text += unit;
  return text;
}

}  // namespace zvmp
