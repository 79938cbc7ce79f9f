// The files that fragments leave in their session's folder.
#pragma once

#include "esg/fragment/fragment_store.h"
#include "esg/store_folder.h"

namespace zvmp::esg {

/// Writes the first component's session description beside the store, then keeps the acquisition, whether it came
/// as XML or as BiM: a description that names its SDP file but carries the text would be lost otherwise. An inline
/// SDP is written anew each time; a referenced SDP and NSC data only when their file is absent. A reference that
/// names no file is given a name here.
void EsgStoreAcquisition(EsgAcquisitionRecord acquisition, EsgFragmentStore& store, const StoreFolder& folder);

/// The file that an SDP reference names, whether FLUTE delivered it or `EsgStoreAcquisition` made it.
std::optional<Bytes> ReadSdpFile(const EsgSdpRef& reference, const StoreFolder& folder);

/// Writes a picture or the like under the name that its location and its content type give it.
void EsgWriteAuxiliaryData(std::string_view location, std::string_view content_type, ByteSpan data,
                           const StoreFolder& folder);

}  // namespace zvmp::esg
