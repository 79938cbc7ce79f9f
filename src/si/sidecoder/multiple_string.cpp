#include "si/sidecoder/multiple_string.h"

#include "si/sidecoder/syntax.h"

namespace zvmp::si {
namespace {

SiStringSegment ReadSegment(BitReader& in) {
  return {.compression_type = in.U8(), .mode = in.U8(), .bytes = ReadBlock(in)};
}

SiMultipleStringEntry ReadString(BitReader& in) {
  return {.language = in.U24(), .segments = ReadCounted(in, in.U8(), ReadSegment)};
}

}  // namespace

SiMultipleString SiParseMultipleString(BitReader& in, size_t length) {
  BitReader structure = in.Sub(length);
  SiMultipleString strings = ReadCounted(structure, structure.U8(), ReadString);
  if (!structure.Ok()) strings.clear();
  return strings;
}

}  // namespace zvmp::si
