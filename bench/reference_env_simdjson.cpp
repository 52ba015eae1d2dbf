// Reference for the environment benchmark: does what `quillet environment -c
// FILE -e STAGE -s SCOPES` does for one JSON file whose section names are in
// lower case, on simdjson's DOM parser, and prints the same listing. Built
// only for benchmarking; never part of quillet.
#include <simdjson.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

struct Scope {
  std::vector<std::string> comments;
  std::vector<std::pair<std::string, std::string>> pairs;  // folded key, value
  std::unordered_map<std::string, size_t> index;
  void set(std::string key, std::string value) {
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto [it, added] = index.try_emplace(key, pairs.size());
    if (added) {
      pairs.emplace_back(std::move(key), std::move(value));
    } else {
      pairs[it->second].second = std::move(value);
    }
  }
};

std::string number(double value) {
  char buffer[400];
  int n = std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return std::string(buffer, static_cast<size_t>(n));
}

bool plainText(element value, std::string* text) {
  switch (value.type()) {
    case element_type::STRING: *text = std::string(std::string_view(value)); return true;
    case element_type::BOOL: *text = bool(value) ? "true" : "false"; return true;
    case element_type::INT64: *text = number(double(int64_t(value))); return true;
    case element_type::UINT64: *text = number(double(uint64_t(value))); return true;
    case element_type::DOUBLE: *text = number(double(value)); return true;
    default: return false;
  }
}

void flatten(element map, Scope& scope) {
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
    std::string text;
    if (value.type() == element_type::OBJECT) {
      simdjson::dom::object inner(value);
      stack.push_back({inner.begin(), inner.end()});
    } else if (value.type() == element_type::ARRAY) {
      std::string joined;
      bool first = true, plain = true;
      for (element item : simdjson::dom::array(value)) {
        if (item.type() == element_type::ARRAY || item.type() == element_type::OBJECT ||
            !plainText(item, &text)) {
          plain = false;
          break;
        }
        if (!first) joined += ',';
        first = false;
        joined += text;
      }
      if (plain) {
        scope.set(std::string(field.key), joined);
      } else {
        scope.comments.push_back("config key->value was not handled type []any");
      }
    } else if (plainText(value, &text)) {
      scope.set(std::string(field.key), text);
    } else {
      scope.comments.push_back("config key->value was not handled type <nil>");
    }
  }
}

void request(element root, const std::string& key, const std::string& target,
             const std::string& stage, const std::string& file,
             std::unordered_map<std::string, Scope>& scopes, std::string& out) {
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
  if (entry.type() == element_type::OBJECT) {
    flatten(entry, scope);
  } else if (entry.type() == element_type::STRING || entry.type() == element_type::BOOL) {
    std::string text;
    plainText(entry, &text);
    scope.set(stage, text);
  } else {
    out += "# default type switch error\n";
  }
}

bool validName(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

void list(const Scope& scope, const std::string& prefix, std::string& out) {
  for (const std::string& comment : scope.comments) {
    if (comment[0] != '#') out += "# ";
    out += comment;
    out += '\n';
  }
  for (const auto& [key, value] : scope.pairs) {
    std::string name = prefix + key;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!validName(name)) continue;
    out += "export " + name + "=\"";
    for (char c : value) {
      if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
      out += c;
    }
    out += "\"\n";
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
  std::string out;
  scopes["defaults"].comments.push_back("config file - " + file);
  const std::pair<const char*, const char*> fixed[] = {
      {"defaults", "defaults"}, {"default", "defaults"},
      {"environments", "environments"}, {"environment", "environments"}};
  for (const auto& [key, target] : fixed) request(root, key, target, stage, file, scopes, out);
  for (const std::string& name : named) request(root, name, name, stage, file, scopes, out);
  std::vector<std::string> order{"defaults", "environments"};
  order.insert(order.end(), named.begin(), named.end());
  for (const std::string& name : order) list(scopes[name], "", out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
