// Small aids for containers.
#pragma once

#include <algorithm>

namespace zvmp {

template <typename Range, typename Value>
constexpr bool ContainsValue(const Range& range, const Value& value) {
  return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

/// The first row of a table whose `member` is `key`, or null.
template <typename Table, typename Member, typename Key>
constexpr auto* FindRow(Table& table, Member member, const Key& key) {
  const auto row = std::ranges::find(table, key, member);
  return row != std::end(table) ? &*row : nullptr;
}

}  // namespace zvmp
