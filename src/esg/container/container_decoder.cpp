/*
 * Splits a container into structures and decodes them by dependency, not by their order in the
 * header. The init message and session partition go into the state that a session's containers
 * share, while the entry table and the strings last for one container. The data repository is cut
 * up by the entry table; each piece becomes a file or, as the init message's encoding says, goes
 * through an XML or BiM parser into the store. One budget covers all of this, and work that it
 * refuses is skipped without an error.
 */
#include "esg/container/container_decoder.h"

#include <numeric>

#include "esg/coding.h"
#include "esg/fragment/bim_fragments.h"
#include "esg/fragment/side_files.h"
#include "esg/fragment/xml_fragments.h"

namespace zvmp::esg {
namespace {

/// Fragments may share their bytes and each may inflate, so the container as a whole has a budget too.
constexpr size_t kMaxContainerNodes = 16 * kMaxFragmentNodes;
// This comes to 128 MiB, beside 262144 nodes.
constexpr size_t kMaxContainerYield = 4 * kMaxContainerBytes;

// Header bytes are cast to this type unchecked, so other values occur; they match nothing in the
// decoding order and are passed over.
enum class StructureType : uint8_t {
  kFragmentManagementInfo = 0x01,
  kStringRepository = 0x02,
  kDataRepository = 0xE0,
  kSessionPartition = 0xE1,
  kInitMessage = 0xE2,
};

/// Each structure before those that need it.
constexpr StructureType kDecodingOrder[] = {StructureType::kInitMessage, StructureType::kSessionPartition,
                                            StructureType::kFragmentManagementInfo,
                                            StructureType::kStringRepository, StructureType::kDataRepository};

// `bytes` is a view into the container, which must outlive it.
struct Structure {
  StructureType type;
  uint8_t id;
  ByteSpan bytes;
};

std::vector<Structure> ReadStructures(ByteSpan container) {
  std::vector<Structure> structures;
  BitReader header(container);
  for (unsigned count = header.U8(); count > 0; --count) {
    const auto type = header.Bits<StructureType>(8);
    const uint8_t id = header.U8();
    // A second reader from the container's start makes the pointer absolute and leaves the header
    // reader at its place.
    BitReader body(container);
    body.SkipBytes(header.U24());
    const ByteSpan bytes = body.Span(header.U24());
    // A structure that reaches outside the container is dropped alone, and the next header is
    // still read.
    if (header.Ok() && body.Ok()) structures.push_back({type, id, bytes});
  }
  return structures;
}

/// Each entry's bytes: from its offset to the next higher one. Of the entries that share an offset, the last has
/// them.
std::vector<ByteSpan> CutIntoFragments(ByteSpan repository, const std::vector<EsgFmiEntry>& entries) {
  // Indexes are sorted rather than entries, because the result must line up with the table.
  std::vector<size_t> by_offset(entries.size());
  std::iota(by_offset.begin(), by_offset.end(), 0);
  // Stability keeps entries of equal offset in table order, so the walk from the back meets the
  // last of them first.
  std::ranges::stable_sort(by_offset, {}, [&](size_t index) { return entries[index].data_repository_offset; });

  std::vector<ByteSpan> fragments(entries.size());
  for (auto index = by_offset.rbegin(); index != by_offset.rend(); ++index) {
    // Clamping keeps subspan and first within their bounds; an offset past the end gives an empty
    // piece.
    const size_t offset = std::min<size_t>(entries[*index].data_repository_offset, repository.size());
    fragments[*index] = repository.subspan(offset);
    // With 100 bytes and offsets 0, 40 and 40, the third entry takes bytes 40 to 99, the second
    // finds nothing left at 40, and the first takes 0 to 39.
    repository = repository.first(offset);
  }
  return fragments;
}

/// Lives for one container, into whose bytes it points.
class ContainerDecoder {
 public:
  ContainerDecoder(EsgContainerState& state, EsgFragmentStore& store, const StoreFolder& folder)
      : state_(state), store_(store), folder_(folder) {}

  void DecodeContainerStructure(const Structure& structure) {
    // Paid per structure, so several headers that name the same bytes each pay for them.
    if (!budget_.TakeBytes(structure.bytes.size())) return;
    switch (structure.type) {
      case StructureType::kInitMessage:
        state_.init_message = EsgParseInitMessage(structure.bytes);
        // The BiM reader is handed `state_.bim` and not the init message, so the count has to be
        // copied across.
        state_.bim.schema_count = state_.init_message.bim.schema_count;
        break;
      case StructureType::kSessionPartition:
        state_.session_partition = EsgParseSessionPartition(structure.bytes);
        break;
      case StructureType::kFragmentManagementInfo:
        entries_ = EsgParseFragmentManagementInfo(structure.bytes);
        break;
      case StructureType::kStringRepository: ReadStringRepository(structure); break;
      case StructureType::kDataRepository: DecodeDataRepository(structure.bytes); break;
    }
  }

 private:
  // A container without an init message uses the one kept from an earlier container. Before there
  // is any, the value is kNone and XML or BiM fragments are skipped.
  EsgEncodingVersion Encoding() const { return state_.init_message.encoding_version; }

  void ReadStringRepository(const Structure& structure) {
    constexpr uint8_t kTextualId = 0;
    constexpr uint8_t kBimId = 2;
    // Under BiM encoding a string repository counts as BiM strings whatever its id.
    const bool bim = Encoding() == EsgEncodingVersion::kBim || structure.id == kBimId;
    // Needs the entry table, which is why that is decoded before the strings. Only the first entry
    // is looked at.
    const bool begins_with_file = !entries_.empty() && entries_.front().fragment_type == EsgFmiType::kAuxiliaryData;
    if (bim) bim_strings_ = structure.bytes;
    if (bim ? begins_with_file : structure.id == kTextualId)
      file_strings_ = EsgParseTextualStrings(structure.bytes);
  }

  void DecodeDataRepository(ByteSpan repository) {
    // Cutting allocates for each entry, and it is done anew for each data repository, so the table
    // is paid for each time.
    if (!budget_.TakeBytes(entries_.size() * sizeof(EsgFmiEntry))) return;
    const std::vector<ByteSpan> fragments = CutIntoFragments(repository, entries_);
    size_t files = 0;
    for (size_t i = 0; i < fragments.size(); ++i) {
      const EsgFmiType type = entries_[i].fragment_type;
      const bool is_file = type == EsgFmiType::kAuxiliaryData || type == EsgFmiType::kPrivateAuxiliaryData;
      // A file's strings go by its place among the files, whether or not it has bytes of its own.
      const size_t file_index = is_file ? files++ : 0;
      if (fragments[i].empty()) continue;
      // Once the budget is spent, the rest of the repository is abandoned.
      if (!budget_.TakeNode()) return;
      if (type == EsgFmiType::kXmlFragment) EsgDecodeFragmentByEncoding(BitReader(fragments[i]));
      if (is_file) WriteFile(BitReader(fragments[i]), file_index);
    }
  }

  /// Each file has three strings, of which the second is its location and the third its content type.
  void WriteFile(BitReader in, size_t file_index) {
    const auto string = [&](size_t place) {
      // File 2 has its location at index 3 * 2 + 1 = 7. Where the repository has too few strings,
      // the result is empty.
      const size_t index = 3 * file_index + place;
      return index < file_strings_.size() ? file_strings_[index] : std::string_view();
    };
    in.SkipBytes(3);
    const ByteSpan data = in.Span(ReadVarInt(in));
    // The data was paid for with its structure; only the location is charged here.
    if (in.Ok() && budget_.TakeBytes(string(1).size())) EsgWriteAuxiliaryData(string(1), string(2), data, folder_);
  }

  void EsgDecodeFragmentByEncoding(BitReader in) {
    // The xml_fragment_type; in BiM, where the fragment's strings begin.
    const uint16_t first_field = in.U16();
    const ByteSpan data = in.Span(ReadVarInt(in));
    // A fragment whose stated length runs past its piece is dropped whole.
    if (!in.Ok()) return;
    switch (Encoding()) {
      case EsgEncodingVersion::kPlainXml: return EsgParseXmlFragment(EsgFragmentType{first_field}, data);
      case EsgEncodingVersion::kGzip: return EsgDecodeGzipFragment(EsgFragmentType{first_field}, data);
      case EsgEncodingVersion::kBim: return EsgDecodeBimFragment(first_field, BitReader(data));
      case EsgEncodingVersion::kNone: return;
    }
  }

  void EsgDecodeGzipFragment(EsgFragmentType type, ByteSpan data) {
    const std::optional<Bytes> text = Gunzip(data, kMaxFragmentBytes);
    // The budget is charged before the result is tested: a fragment that gave nothing pays the
    // full limit, so repeated oversized fragments use up the container's budget.
    if (budget_.TakeBytes(text ? text->size() : kMaxFragmentBytes) && text) EsgParseXmlFragment(type, *text);
  }

  void EsgDecodeBimFragment(size_t strings_offset, BitReader in) {
    const uint32_t type_code_bytes = state_.init_message.bim.type_code_bytes;
    // The code is read into 32 bits, so a longer one is refused. Of what is read, the low 16 bits
    // select the type.
    if (type_code_bytes > sizeof(uint32_t)) return;
    const auto type = static_cast<EsgFragmentType>(static_cast<uint16_t>(in.Bits(8 * type_code_bytes)));
    if (in.AtEnd()) return;
    Budget budget = Budget::ForFragment(&budget_);
    // The fragment's strings run from its offset to the end of the BiM string repository, as no
    // end is given.
    BimReader reader(in.RestSpan(), BitReader(bim_strings_).SkipBytes(strings_offset).RestSpan(), state_.bim,
                     budget);
    EsgBimDecodePayload(type, reader, store_, folder_);
  }

  void EsgParseXmlFragment(EsgFragmentType type, ByteSpan text) {
    // Gzip text is already within this limit; the check is for plain XML, which arrives here
    // directly.
    if (text.size() > kMaxFragmentBytes) return;
    Budget budget = Budget::ForFragment(&budget_);
    // Parsing waits until a case asks for it, so an unknown type costs no parse.
    const auto document = [&] { return XmlDocument(AsText(text), budget, xml_parser_); };
    switch (type) {
      case EsgFragmentType::kEsgMain: return store_.Add(EsgParseESGMain(document()));
      case EsgFragmentType::kContent: return store_.Add(EsgParseContent(document()));
      case EsgFragmentType::kScheduleEvent: return store_.Add(EsgParseScheduleEvent(document()));
      case EsgFragmentType::kService: return store_.Add(EsgParseService(document()));
      case EsgFragmentType::kServiceBundle: return store_.Add(EsgParseServiceBundle(document()));
      case EsgFragmentType::kPurchase: return store_.Add(EsgParsePurchase(document()));
      case EsgFragmentType::kPurchaseChannel: return store_.Add(EsgParsePurchaseChannel(document()));
      case EsgFragmentType::kAcquisition:
        return EsgStoreAcquisition(EsgParseAcquisition(document()), store_, folder_);
    }
  }

  EsgContainerState& state_;
  EsgFragmentStore& store_;
  const StoreFolder& folder_;
  // Each fragment's own budget draws on this one, so many modest fragments can still exhaust it.
  Budget budget_{kMaxContainerNodes, kMaxContainerYield};
  XmlParser xml_parser_;
  std::vector<EsgFmiEntry> entries_;
  std::vector<std::string_view> file_strings_;
  ByteSpan bim_strings_;
};

}  // namespace

void DecodeEsgContainer(ByteSpan container, EsgContainerState& state, EsgFragmentStore& store,
                        const StoreFolder& folder) {
  const std::vector<Structure> structures = ReadStructures(container);
  ContainerDecoder decoder(state, store, folder);
  // One pass per type. Structures of the same type keep their header order, so the last init
  // message, partition or entry table is the one in force.
  for (const StructureType type : kDecodingOrder) {
    for (const Structure& structure : structures) {
      if (structure.type == type) decoder.DecodeContainerStructure(structure);
    }
  }
}

}  // namespace zvmp::esg
