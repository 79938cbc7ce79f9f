/*
 * Reads a file's tags through the engine and keeps the decoded texts and picture, because the
 * records given to the host hold only pointers into them. Reading tags refills the texts, while a
 * picture once kept serves all later requests until it is cleared. So `Clear` has to come between
 * two files, or the second is shown with the first one's picture. The mutex guards all that is
 * kept.
 */
#include "player/media_tags.h"

namespace zvmp {
namespace {

// For a track item of a kind that is not read as a number; text without a number gives 0 instead.
constexpr int32_t kNoNumber = -1;

struct TextTag {
  MetadataType type;
  const char16_t* MediaMetadata::* field;
};

// A row's index is also its slot in `texts_`, which has six, so a new row needs a larger array.
constexpr TextTag kTextTags[] = {
    {MetadataType::kTitle, &MediaMetadata::title}, {MetadataType::kArtist, &MediaMetadata::artist},
    {MetadataType::kAlbum, &MediaMetadata::album}, {MetadataType::kYear, &MediaMetadata::year},
    {MetadataType::kGenre, &MediaMetadata::genre}, {MetadataType::kComment, &MediaMetadata::comment},
};

int32_t NumberOf(const EngineMetadataItem& item) {
  // Relies on the order of the enumerators: every kind between these two is accepted.
  if (item.kind < MetadataKind::kInteger || item.kind > MetadataKind::kUtf16) return kNoNumber;
  const std::u16string text = DecodeMetadataText(&item, kFitsSystem).value_or(u"");
  std::u16string_view digits = text;
  return TakeDecimal(digits).value_or(0);
}

}  // namespace

HRESULT MediaTags::ReadMetadata(const std::u16string& file, std::u16string_view picture_folder,
                                MediaMetadata* out) {
  *out = {};
  const Engine::Tags tags(engine_, file);
  if (!tags) return E_FAIL;

  const std::lock_guard lock(mutex_);
  // One code page hint is drawn from the tags together and then used for every text.
  const CodePageMask hint = GetEngineMetadata([&](uint32_t type) { return tags.Find(MetadataType{type}); });
  if (const EngineMetadataItem* track = tags.Find(MetadataType::kTrack)) out->track = NumberOf(*track);
  for (size_t i = 0; i < std::size(kTextTags); ++i) {
    // Replaces the text of the last read, which ends the life of pointers given out for it.
    texts_[i] = DecodeMetadataText(tags.Find(kTextTags[i].type), hint);
    if (texts_[i]) out->*kTextTags[i].field = texts_[i]->c_str();
  }
  if (const EngineMetadataItem* picture = tags.Find(MetadataType::kPicture)) {
    out->has_picture = 1;
    out->picture = KeepPicture(*picture, picture_folder);
  }
  return S_OK;
}

HRESULT MediaTags::ReadMetadataPicture(const std::u16string& file, MediaPicture* out) {
  *out = {};
  const std::lock_guard lock(mutex_);
  // The file is opened only when no picture is kept yet.
  if (!picture_) {
    const Engine::Tags tags(engine_, file);
    const EngineMetadataItem* item = tags.Find(MetadataType::kPicture);
    if (item == nullptr) return E_FAIL;
    picture_ = SaveMetadataPicture(*item, std::nullopt);
  }
  *out = Describe(nullptr);
  return S_OK;
}

void MediaTags::Clear() {
  const std::lock_guard lock(mutex_);
  texts_ = {};
  picture_.reset();
}

// Call it with `mutex_` held. The record returned is a member, which the next call overwrites.
const MediaPicture* MediaTags::KeepPicture(const EngineMetadataItem& item, std::u16string_view folder) {
  if (!picture_) picture_ = SaveMetadataPicture(item, std::nullopt);
  if (folder.empty()) {
    picture_locator_ = BuildMetadataPictureLocator(picture_->type, picture_->data);
    picture_record_ = Describe(picture_locator_.c_str());
  } else {
    // The path stays empty if nothing was written, so the next read with a folder tries again.
    if (picture_->path.empty()) picture_->path = SaveMetadataPicture(item, WithSeparator(folder)).path;
    picture_record_ = Describe(picture_->path.empty() ? nullptr : picture_->path.c_str());
  }
  return &picture_record_;
}

// Needs a kept picture; the data pointer is good until `Clear`.
MediaPicture MediaTags::Describe(const char16_t* path) const {
  return {static_cast<uint32_t>(picture_->type), path, static_cast<uint32_t>(picture_->data.size()),
          picture_->data.data()};
}

}  // namespace zvmp
