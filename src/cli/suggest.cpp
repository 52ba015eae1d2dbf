// Edit distance and command suggestions.
#include "cli/suggest.h"

#include <algorithm>
#include <numeric>

#include "base/text.h"

namespace quillet::cli {
namespace {

constexpr size_t kMaxSuggestionDistance = 2;

// Whether the distance is small enough, without the full computation for
// texts whose lengths alone rule it out (a typed word may be huge).
bool withinDistance(std::string_view a, std::string_view b, size_t limit) {
  size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  return gap <= limit && EditDistance(a, b) <= limit;
}

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the dynamic-programming table: row[j] is the distance between
  // the prefix of `a` read so far and the first j bytes of `b`.
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      size_t substitute = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> SuggestCommands(const Command& command, std::string_view word) {
  std::string lowered_word = base::ToLower(word);
  std::vector<std::string> names;
  for (const auto& sub : command.commands()) {
    if (!sub->IsAvailable()) continue;
    std::string name = base::ToLower(sub->Name());
    if (name.starts_with(lowered_word) ||
        withinDistance(lowered_word, name, kMaxSuggestionDistance)) {
      names.emplace_back(sub->Name());
    }
  }
  return names;
}

std::string SuggestionBlock(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string block = "\n\nDid you mean this?\n";
  for (const std::string& name : names) block += "\t" + name + "\n";
  return block;
}

}  // namespace quillet::cli
