// The fragments of one ESG session.
#pragma once

#include <deque>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "esg/fragment/records.h"

namespace zvmp::esg {

/// Keeps records in the order they came. None is ever removed or superseded, except the ESGMain.
class EsgFragmentStore {
 public:
  EsgFragmentStore() = default;
  EsgFragmentStore(const EsgFragmentStore&) = delete;
  EsgFragmentStore& operator=(const EsgFragmentStore&) = delete;

  void Add(ESGMainRecord record) { main_ = std::move(record); }

  template <typename Record>
  void Add(Record record) {
    Index(std::get<std::deque<Record>>(lists_).emplace_back(std::move(record)));
  }

  const std::optional<ESGMainRecord>& ESGMain() const { return main_; }

  template <typename Record>
  const std::deque<Record>& All() const {
    return std::get<std::deque<Record>>(lists_);
  }

  /// The first Content of that identifier, or null.
  const EsgContentRecord* FindContent(std::string_view id) const { return Find(contents_, id); }
  /// The first Acquisition of that identifier that has a component, or null.
  const EsgAcquisitionRecord* FindAcquisition(std::string_view id) const { return Find(acquisitions_, id); }

 private:
  /// Keys and values point into the lists, whose records never move.
  template <typename Record>
  using ById = std::unordered_map<std::string_view, const Record*>;

  template <typename Record>
  static const Record* Find(const ById<Record>& index, std::string_view id) {
    const auto found = id.empty() ? index.end() : index.find(id);
    return found == index.end() ? nullptr : found->second;
  }

  void Index(const auto& /*record*/) {}
  void Index(const EsgContentRecord& record) { contents_.try_emplace(record.content_id, &record); }
  void Index(const EsgAcquisitionRecord& record) {
    if (!record.component_description.empty()) acquisitions_.try_emplace(record.acquisition_id, &record);
  }

  std::optional<ESGMainRecord> main_;
  std::tuple<std::deque<EsgContentRecord>, std::deque<EsgScheduleEventRecord>, std::deque<EsgServiceRecord>,
             std::deque<EsgServiceBundleRecord>, std::deque<EsgPurchaseRecord>,
             std::deque<EsgPurchaseChannelRecord>, std::deque<EsgAcquisitionRecord>>
      lists_;
  ById<EsgContentRecord> contents_;
  ById<EsgAcquisitionRecord> acquisitions_;
};

}  // namespace zvmp::esg
