// Fixtures shared by tests: temporary directories with files, environment
// variables set or removed for the life of a scope, and environments of a
// test's own for code that takes its environment as a value, and the
// escaping that writes any text as a properties key or value.
#ifndef QUILLET_TESTS_TEST_SUPPORT_H_
#define QUILLET_TESTS_TEST_SUPPORT_H_

#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/environment.h"

namespace quillet::testing {

// Sets or removes an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    value ? setenv(name_.c_str(), value->c_str(), 1) : unsetenv(name_.c_str());
  }
  ~ScopedVariable() { old_ ? setenv(name_.c_str(), old_->c_str(), 1) : unsetenv(name_.c_str()); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The variables of one test case, apart from the process environment. The
// lookup reads them at each call, so a case may change them between calls;
// it must not outlive the object.
class FakeEnvironment {
 public:
  FakeEnvironment(std::initializer_list<std::pair<const std::string, std::string>> variables = {})
      : variables_(variables) {}
  FakeEnvironment(const FakeEnvironment&) = delete;
  FakeEnvironment& operator=(const FakeEnvironment&) = delete;

  void Set(const std::string& name, std::string value) { variables_[name] = std::move(value); }
  void Unset(const std::string& name) { variables_.erase(name); }

  base::EnvironmentLookup Lookup() const {
    return [this](std::string_view name) -> std::optional<std::string_view> {
      auto it = variables_.find(name);
      if (it == variables_.end()) return std::nullopt;
      return std::string_view(it->second);
    };
  }

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

// An environment in which no variable is set.
inline base::EnvironmentLookup NoVariables() {
  return [](std::string_view) -> std::optional<std::string_view> { return std::nullopt; };
}

// A fresh temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "quillet-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `content` to `name` below the directory and returns the full path.
  std::string Write(const std::string& name, const std::string& content) const {
    std::string full = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }
  std::string Mkdir(const std::string& name) const {
    std::filesystem::create_directories(path_ + "/" + name);
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

// `text` as a JSON string literal: quotes and backslashes escaped, control
// characters as \u escapes, every other byte as it is.
inline std::string JsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The bytes of a file, or empty text if it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      bytes.append(buffer, got);
    }
    std::fclose(file);
  }
  return bytes;
}

// Names parameterized test cases after the `name` member of their parameter.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

// A properties key or value that reads back as `text`: NUL as \u0000, line
// breaks, tabs and form feeds as escapes, and every other ASCII character but
// letters and digits after a backslash, so none of them is a separator,
// comment or blank to skip.
inline std::string PropertiesText(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '\0':
        out += "\\u0000";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x80 && !std::isalnum(c)) out += '\\';
        out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_TEST_SUPPORT_H_
