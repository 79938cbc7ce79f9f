/*
 * Collects a file's tags and cover into items that the player can read after the file is closed.
 * `Read` opens only the headers, takes the container's tags and then looks through the streams.
 * `Add` keeps the first value of each type, so this order decides which one wins.
 */
#include "metadata.h"

#include "demuxer.h"

namespace zvmp::av {
namespace {

constexpr std::pair<MetadataType, const char*> kTags[] = {
    {MetadataType::kTrack, "track"},     {MetadataType::kTitle, "title"}, {MetadataType::kArtist, "artist"},
    {MetadataType::kAlbum, "album"},     {MetadataType::kYear, "date"},   {MetadataType::kGenre, "genre"},
    {MetadataType::kComment, "comment"},
};

}  // namespace

std::unique_ptr<Metadata> Metadata::Read(std::u16string_view file) {
  const auto input = std::make_shared<FileInput>(file);
  const auto demuxer = input->IsOpen() ? Demuxer::Open(input, Demuxer::kHeaders) : nullptr;
  if (!demuxer) return nullptr;
  auto self = std::make_unique<Metadata>();
  for (const auto& [type, key] : kTags)
    self->Add(type, MetadataKind::kUtf8, AsBytes(TagText(demuxer->Tags(), key)));
  for (const AVStream* stream : demuxer->Streams()) {
    const AVCodecID codec = stream->codecpar->codec_id;
    // Covers in other codecs are passed over, as the contract is given JPEG or PNG here.
    if (IsCover(*stream) && (codec == AV_CODEC_ID_MJPEG || codec == AV_CODEC_ID_PNG)) {
      self->Add(MetadataType::kPicture, codec == AV_CODEC_ID_PNG ? MetadataKind::kPng : MetadataKind::kJpeg,
                {stream->attached_pic.data, static_cast<size_t>(stream->attached_pic.size)});
    } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && demuxer->Tags() == nullptr) {
      // Ogg keeps its tags with the stream.
      for (const auto& [type, key] : kTags)
        self->Add(type, MetadataKind::kUtf8, AsBytes(TagText(stream->metadata, key)));
    }
  }
  return self;
}

const EngineMetadataItem* Metadata::Find(MetadataType type) const {
  const auto found = entries_.find(type);
  return found != entries_.end() ? &found->second.item : nullptr;
}

void Metadata::Add(MetadataType type, MetadataKind kind, ByteSpan value) {
  // An absent tag arrives as empty text and gets no entry, so `Find` returns null for it.
  if (value.empty() || entries_.contains(type)) return;
  Entry& entry = entries_[type];
  entry.value = ToBytes(value);
  // The closing zero is not counted: "Pop" takes 4 bytes and has length 3. It is added before
  // `data` is taken, since growing may move the bytes.
  entry.value.push_back(0);
  entry.item = {.kind = kind, .data = entry.value.data(), .length = static_cast<uint32_t>(value.size())};
}

}  // namespace zvmp::av
