/*
 * Decodes the tags of a media file and saves its pictures. GetEngineMetadata looks at the
 * multi-byte texts together and narrows their possible code pages to one hint, which
 * DecodeMetadataText then takes for each text, since a single short tag often fits several pages.
 * The order of the rule table settles what remains ambiguous. Pictures go their own way, into a
 * file or into a locator that names them in memory.
 */
#include "framework/metadata.h"

#include <array>
#include <cstring>

#include "framework/bit_reader.h"
#include "framework/url.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/format.h"

namespace zvmp {
namespace {

constexpr uint32_t kFirstTextType = 2;
constexpr uint32_t kLastTextType = 7;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

struct ByteRange {
  uint8_t first;
  uint8_t last;

  bool Holds(uint8_t byte) const { return byte >= first && byte <= last; }
};

// Tells whether two bytes can be one character of a code page. The second range serves Big5, whose
// trail bytes lie in two separate blocks.
struct CodePageRule {
  CodePageMask mask;
  CodePage page;
  ByteRange lead;
  ByteRange trail;
  std::optional<ByteRange> second_trail;

  bool Fits(uint8_t first, uint8_t second) const {
    return lead.Holds(first) && (trail.Holds(second) || (second_trail && second_trail->Holds(second)));
  }
};

// In order of preference.
constexpr CodePageRule kCodePageRules[] = {
    {kFitsSystem, CodePage::kSystem, {0x00, 0x7F}, {0x00, 0x7F}},
    {kFitsGb2312, CodePage::kSimplifiedChinese, {0xA1, 0xF7}, {0xA1, 0xFE}},
    {kFitsBig5, CodePage::kTraditionalChinese, {0xA1, 0xF9}, {0x40, 0x7E}, ByteRange{0xA1, 0xFE}},
    {kFitsGbk, CodePage::kSimplifiedChinese, {0x81, 0xFE}, {0x40, 0xFE}},
};

template <typename Predicate>
CodePageMask CodePagesWhere(Predicate holds) {
  CodePageMask mask = 0;
  for (const CodePageRule& rule : kCodePageRules) mask |= holds(rule) ? rule.mask : 0;
  return mask;
}

CodePageMask UsableCodePages() {
  // A page counts only if the platform can decode a plain word with it. This is tried once, on the
  // first call, and the answer is kept.
  static const CodePageMask usable =
      CodePagesWhere([](const auto& rule) { return DecodeText(rule.page, "test") == u"test"; });
  return usable;
}

CodePage CodePageFor(CodePageMask hint) {
  for (const CodePageRule& rule : kCodePageRules) {
    // The system bit is masked out, because it is set in nearly every guess and its rule comes
    // first, so it would win each time. A hint of 12, Big5 and GBK, picks Big5, the earlier row; a
    // hint of 1 or 0 falls through to the system page.
    if ((hint & ~kFitsSystem & rule.mask) != 0) return rule.page;
  }
  return CodePage::kSystem;
}

ByteSpan BytesOf(const EngineMetadataItem& item) {
  return item.data != nullptr ? ByteSpan(static_cast<const uint8_t*>(item.data), item.length) : ByteSpan();
}

std::string_view NarrowTextOf(const EngineMetadataItem& item) {
  const std::string_view text = AsText(BytesOf(item));
  return text.substr(0, text.find('\0'));
}

std::u16string WideTextOf(const EngineMetadataItem& item) {
  std::u16string text;
  // NOLINTNEXTLINE(bugprone-infinite-loop): each turn reads the next unit.
  for (BitReader in(BytesOf(item)); const char16_t unit = in.U16Le();) text += unit;
  // Drops one leading byte order mark, or the unit 0xFFFF in its place.
  return text.starts_with(u'\xFEFF') || text.starts_with(u'\xFFFF') ? text.substr(1) : text;
}

/// Two pictures may be saved within one tick, and the second must not replace the first.
std::u16string WritePicture(std::u16string_view folder, std::u16string_view extension, ByteSpan data) {
  for (uint32_t tick = platform::TickCount();; ++tick) {
    std::u16string path = Format(u"%ls%d%ls", folder, tick, extension);
    // The path only gets longer as the tick grows, so a name that is too long ends the search.
    if (path.size() >= kMaxPath) return {};
    platform::File file(path, platform::File::kCreateNew);
    // kCreateNew refuses a name that is taken, and the next tick is tried: after 1000.jpg comes
    // 1001.jpg.
    if (file.Status() == platform::FileStatus::kAlreadyExists) continue;
    if (!file) return {};
    // The close must succeed as well as the write. Otherwise the partial file is deleted and the
    // empty path reports the failure.
    if (file.Write(data) && file.Close()) return path;
    platform::DeleteFile(path);
    return {};
  }
}

}  // namespace

CodePageMask GuessCodePages(ByteSpan text) {
  if (text.empty()) return 0;
  if (text.size() < 2) return kFitsSystem;
  CodePageMask mask = UsableCodePages();
  // With all pages usable, the pair C4 40 rules out GB2312, whose trail bytes start at A1, and
  // leaves Big5 and GBK, so the result is 4 + 8 + 1 = 13. An odd last byte is not tested.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    mask &= CodePagesWhere([&](const CodePageRule& rule) { return rule.Fits(text[i], text[i + 1]); });
  }
  return mask | kFitsSystem;
}

CodePageMask GetEngineMetadata(const MetadataLookup& lookup) {
  std::optional<CodePageMask> hint;
  for (uint32_t type = kFirstTextType; type <= kLastTextType; ++type) {
    const EngineMetadataItem* item = lookup(type);
    if (item == nullptr || item->kind != MetadataKind::kMultiByte) continue;
    // An empty tag says nothing about the others.
    const CodePageMask guess = GuessCodePages(AsBytes(NarrowTextOf(*item)));
    // A guess of 0 or 1 is skipped, so a plain ASCII tag does not wipe out what the others show.
    // Guesses of 15 and 13 narrow the hint to 14 and then to 12. Tags that contradict each other
    // leave 0, which decodes as the system page.
    if (guess > kFitsSystem) hint = hint.value_or(~kFitsSystem) & guess;
  }
  return hint.value_or(kFitsSystem);
}

std::optional<std::u16string> DecodeMetadataText(const EngineMetadataItem* item, CodePageMask hint) {
  if (item == nullptr || BytesOf(*item).empty()) return std::nullopt;
  const std::string_view narrow = NarrowTextOf(*item);
  switch (item->kind) {
    case MetadataKind::kInteger:
      // A number needs four bytes; a shorter item is treated as having no value.
      if (item->length < sizeof(int32_t)) return std::nullopt;
      return Format(u"%d", BitReader(BytesOf(*item)).U32Le());
    case MetadataKind::kMultiByte: return DecodeText(CodePageFor(hint), narrow);
    case MetadataKind::kUtf8: return ToUtf16(narrow.substr(narrow.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0));
    case MetadataKind::kUtf16: return WideTextOf(*item);
    case MetadataKind::kMacRoman: return DecodeText(CodePage::kMacRoman, narrow);
    default: return std::nullopt;
  }
}

MetadataPicture SaveMetadataPicture(const EngineMetadataItem& item, std::optional<std::u16string_view> folder) {
  MetadataPicture picture = {.data = ToBytes(BytesOf(item))};
  std::u16string_view extension;
  if (item.kind == MetadataKind::kJpeg) {
    picture.type = PictureType::kJpeg;
    extension = u".jpg";
  } else if (item.kind == MetadataKind::kPng) {
    picture.type = PictureType::kPng;
    extension = u".png";
  }
  // A failed write leaves the path empty, but the copied data and the type are still returned.
  // Kinds other than JPEG and PNG are written without an extension.
  if (folder && !picture.data.empty()) picture.path = WritePicture(*folder, extension, picture.data);
  return picture;
}

// The text holds the address and length, not the picture, so the bytes must stay in place for as
// long as the locator is used.
std::u16string BuildMetadataPictureLocator(PictureType type, ByteSpan data) {
  constexpr std::u16string_view kTypeNames[] = {u"BMP", u"JPG", u"PNG", u"GIF"};
  const auto index = static_cast<size_t>(type);
  return UrlEscape(Format(u"%ls://0x%.8x?type=%ls,length=%d,encrypt=%ls", u"MetaDataPic",
                          reinterpret_cast<uintptr_t>(data.data()),
                          index < std::size(kTypeNames) ? kTypeNames[index] : u"", data.size(), u"BASE64"));
}

}  // namespace zvmp
