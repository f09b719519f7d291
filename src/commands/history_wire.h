#pragma once
// How a history row is described and written on the wire.
#include "commands/wire_traits.h"
#include "history/history_entry.h"

namespace murmel::commands {

template <>
struct NamedWire<history::HistoryEntry> {
  static constexpr std::string_view kName = "HistoryEntry";
  static NamedTypeDescription define(TypeRegistry& r);
  static Json encode(const history::HistoryEntry& v);
};

}  // namespace murmel::commands
