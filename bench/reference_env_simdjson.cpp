// Reference for the environment benchmarks: does what `quillet environment -c
// FILE -e STAGE -s SCOPES` does for one JSON file whose section and stage
// names are in lower case and whose member names stay unique in each object
// once folded to lower case (ASCII), on simdjson's DOM parser, and prints the
// same listing. Written the way a careful user of simdjson would: pairs are
// views into the parsed document where the text is already right, other text
// (folded keys, numbers, joined lists) lives in one pool, and the listing is
// written in blocks. Built only for benchmarking; never part of quillet.
#include <simdjson.h>

#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Owned text that views may point into; a deque never moves its elements.
class Pool {
 public:
  std::string_view Keep(std::string text) { return texts_.emplace_back(std::move(text)); }

 private:
  std::deque<std::string> texts_;
};

struct Scope {
  std::vector<std::string> comments;
  std::vector<std::pair<std::string_view, std::string_view>> pairs;  // folded key, value
  std::unordered_map<std::string_view, size_t> index;

  // The first set keeps its place; a later one replaces the value.
  void Set(std::string_view key, std::string_view value) {
    auto [it, added] = index.try_emplace(key, pairs.size());
    if (added) {
      pairs.emplace_back(key, value);
    } else {
      pairs[it->second].second = value;
    }
  }
};

std::string_view folded(std::string_view key, Pool& pool) {
  bool upper = false;
  for (char c : key) upper = upper || (c >= 'A' && c <= 'Z');
  if (!upper) return key;
  std::string lower(key);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return pool.Keep(std::move(lower));
}

void appendNumber(double value, std::string& out) {
  char buffer[400];
  int n = std::snprintf(buffer, sizeof buffer, "%.0f", value);
  out.append(buffer, static_cast<size_t>(n));
}

// The text of a scalar that the listing prints: a view for strings and
// booleans, pooled digits for numbers.
bool plainText(element value, Pool& pool, std::string_view* text) {
  std::string digits;
  switch (value.type()) {
    case element_type::STRING:
      *text = std::string_view(value);
      return true;
    case element_type::BOOL:
      *text = bool(value) ? "true" : "false";
      return true;
    case element_type::INT64:
      appendNumber(double(int64_t(value)), digits);
      break;
    case element_type::UINT64:
      appendNumber(double(uint64_t(value)), digits);
      break;
    case element_type::DOUBLE:
      appendNumber(double(value), digits);
      break;
    default:
      return false;
  }
  *text = pool.Keep(std::move(digits));
  return true;
}

// Lists of scalars join with ","; anything else in a list is not handled.
bool joined(simdjson::dom::array list, Pool& pool, std::string_view* text) {
  std::string out;
  bool first = true;
  for (element item : list) {
    std::string_view part;
    if (item.type() == element_type::ARRAY || item.type() == element_type::OBJECT ||
        !plainText(item, pool, &part)) {
      return false;
    }
    if (!first) out += ',';
    first = false;
    out += part;
  }
  *text = pool.Keep(std::move(out));
  return true;
}

void flatten(element map, Scope& scope, Pool& pool) {
  struct Frame {
    simdjson::dom::object::iterator at, end;
  };
  simdjson::dom::object object(map);
  std::vector<Frame> stack{{object.begin(), object.end()}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (!(frame.at != frame.end)) {
      stack.pop_back();
      continue;
    }
    auto field = *frame.at;
    ++frame.at;
    element value = field.value;
    std::string_view text;
    if (value.type() == element_type::OBJECT) {
      simdjson::dom::object inner(value);
      stack.push_back({inner.begin(), inner.end()});
    } else if (value.type() == element_type::ARRAY) {
      if (joined(simdjson::dom::array(value), pool, &text)) {
        scope.Set(folded(field.key, pool), text);
      } else {
        scope.comments.push_back("config key->value was not handled type []any");
      }
    } else if (plainText(value, pool, &text)) {
      scope.Set(folded(field.key, pool), text);
    } else {
      scope.comments.push_back("config key->value was not handled type <nil>");
    }
  }
}

// Output in blocks, as a program that may print more than it wants to hold.
class Out {
 public:
  Out() { buffer_.reserve(2 * kBlock); }
  ~Out() { Flush(); }
  void Append(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kBlock) Flush();
  }
  void Flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
  }
  std::string& buffer() { return buffer_; }

 private:
  static constexpr size_t kBlock = 1 << 16;
  std::string buffer_;
};

void request(element root, const std::string& key, const std::string& target,
             const std::string& stage, const std::string& file,
             std::unordered_map<std::string, Scope>& scopes, Pool& pool, Out& out) {
  Scope& scope = scopes[target];
  element section;
  if (root[key].get(section) != simdjson::SUCCESS || section.type() != element_type::OBJECT ||
      simdjson::dom::object(section).size() == 0) {
    scope.comments.push_back("# No scope <" + key + "> set in config - " + file);
    return;
  }
  scope.comments.push_back("# Scope is set to <" + key + "> stage is <" + stage + "> ");
  element entry;
  if (section[stage].get(entry) != simdjson::SUCCESS) return;
  std::string_view text;
  if (entry.type() == element_type::OBJECT) {
    flatten(entry, scope, pool);
  } else if (entry.type() == element_type::STRING || entry.type() == element_type::BOOL) {
    plainText(entry, pool, &text);
    scope.Set(stage, text);
  } else {
    out.Append("# default type switch error\n");
  }
}

bool validName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool isEscaped(char c) { return c == '\\' || c == '"' || c == '$' || c == '`'; }

// Whether the byte of 0x80 or above at value[i] takes "" after it: before a
// digit, a NUL or an escaped byte, and after EUC-TW's 0x8E 0xA1-0xB0 when no
// byte of 0x80 or above follows the pair.
bool needsBoundaryAfter(std::string_view value, size_t i) {
  if (i + 1 == value.size()) return false;
  const char next = value[i + 1];
  if ((next >= '0' && next <= '9') || next == '\0' || isEscaped(next)) return true;
  const auto second = static_cast<unsigned char>(next);
  return static_cast<unsigned char>(value[i]) == 0x8E && second >= 0xA1 && second <= 0xB0 &&
         (i + 2 == value.size() || static_cast<unsigned char>(value[i + 2]) < 0x80);
}

void list(const Scope& scope, std::string_view prefix, Out& out) {
  for (const std::string& comment : scope.comments) {
    if (comment[0] != '#') out.Append("# ");
    out.Append(comment);
    out.Append("\n");
  }
  std::string name;
  for (const auto& [key, value] : scope.pairs) {
    name.assign(prefix).append(key);
    if (!validName(name)) continue;
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    std::string& buffer = out.buffer();
    buffer += "export ";
    buffer += name;
    buffer += "=\"";
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
      char c = value[i];
      if (static_cast<unsigned char>(c) >= 0x80) {
        // After a byte of 0x80 or above the quotes are closed and reopened
        // where quillet does so for shells in multibyte locales.
        if (!needsBoundaryAfter(value, i)) continue;
        buffer.append(value.substr(start, i + 1 - start));
        buffer += "\"\"";
        start = i + 1;
        continue;
      }
      if (!isEscaped(c)) continue;
      buffer.append(value.substr(start, i - start));
      buffer += '\\';
      buffer += c;
      start = i + 1;
    }
    buffer.append(value.substr(start));
    out.Append("\"\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: reference_env_simdjson FILE STAGE [SCOPE...]\n");
    return 2;
  }
  std::string file = argv[1], stage = argv[2];
  std::vector<std::string> named(argv + 3, argv + argc);
  simdjson::dom::parser parser;
  element root;
  if (parser.load(file).get(root) != simdjson::SUCCESS) return 1;
  std::unordered_map<std::string, Scope> scopes;
  Pool pool;
  Out out;
  scopes["defaults"].comments.push_back("config file - " + file);
  const std::pair<const char*, const char*> fixed[] = {{"defaults", "defaults"},
                                                       {"default", "defaults"},
                                                       {"environments", "environments"},
                                                       {"environment", "environments"}};
  for (const auto& [key, target] : fixed)
    request(root, key, target, stage, file, scopes, pool, out);
  for (const std::string& name : named) request(root, name, name, stage, file, scopes, pool, out);
  std::vector<std::string> order{"defaults", "environments"};
  order.insert(order.end(), named.begin(), named.end());
  for (const std::string& name : order) list(scopes[name], "", out);
  return 0;
}
