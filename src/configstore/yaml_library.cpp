// Starting libfyaml's event parser for the YAML reader and turning its
// collected diagnostics into the reader's message.
#include "configstore/yaml_library.h"

#include <vector>

#include "base/position.h"
#include "base/text.h"
#include "configstore/yaml_input_checks.h"

namespace quillet::configstore {
namespace {

// libfyaml 0.7.12 puts a simple key on its free list twice when the check of
// the blanks after a ":" fails (fy_fetch_value recycles the key, then its
// error path recycles it again), so destroying such a parser frees that key
// twice. The check's only failure is this message. A parser that failed
// with it is never destroyed: it stays reachable from this list, so leak
// checkers do not count it. The process ends right after a failed load, so
// a run keeps at most one such parser for each file it names.
constexpr std::string_view kCorruptingFault = "cannot use tab for indentation of block entry";

void keepCorruptParser(std::unique_ptr<fy_parser, ParserDeleter>* parser) {
  static auto* kept = new std::vector<fy_parser*>();
  kept->push_back(parser->release());
}

// Whatever the library would print goes here instead of standard error.
void keepOutput(fy_diag*, void* user, const char* text, size_t length) {
  static_cast<std::string*>(user)->append(text, length);
}

}  // namespace

base::Status LibraryParser::Start() {
  const char* what = nullptr;
  if (size_t at = FirstForbiddenInYaml(source_, &what); at != std::string_view::npos) {
    return base::Status::Error(base::FaultAt(source_, at, what));
  }
  std::string excess;
  if (size_t at = ExcessYamlDirective(source_, &excess); at != std::string_view::npos) {
    return base::Status::Error(base::FaultAt(source_, at, excess));
  }
  fy_diag_cfg diag_config;
  fy_diag_cfg_default(&diag_config);
  diag_config.fp = nullptr;
  diag_config.output_fn = keepOutput;
  diag_config.user = &output_;
  diag_config.colorize = false;
  diag_.reset(fy_diag_create(&diag_config));
  if (diag_ == nullptr) return base::Status::Error("1:1: cannot start the YAML parser");
  fy_diag_set_collect_errors(diag_.get(), true);
  // The parser's depth limit guards the library's recursive document
  // builder, which is not used: the event parser keeps explicit stacks,
  // and the composer bounds the depth itself.
  fy_parse_cfg config{};
  config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 |
                                                 FYPCF_DISABLE_DEPTH_LIMIT | FYPCF_JSON_NONE);
  config.diag = diag_.get();
  parser_.reset(fy_parser_create(&config));
  if (parser_ == nullptr || fy_parser_set_string(parser_.get(), source_.data(), source_.size())) {
    return base::Status::Error("1:1: cannot start the YAML parser");
  }
  return base::Status::Ok();
}

base::Status LibraryParser::Fault(const SourcePositions& positions) {
  fy_diag_error* error = firstError();
  std::string what = error != nullptr && error->msg != nullptr ? error->msg : output_;
  while (!what.empty() && base::IsUnicodeSpace(static_cast<unsigned char>(what.back()))) {
    what.pop_back();
  }
  if (what.empty()) what = "invalid YAML";
  if (what == kCorruptingFault) keepCorruptParser(&parser_);
  size_t offset =
      error != nullptr ? positions.OffsetOf(error->line, error->column) : source_.size();
  return base::Status::Error(positions.FaultAt(offset, what));
}

// The first collected diagnostic that is an error: warnings are collected
// too ("Unsupported directive" for a directive of an unknown name) and may
// come before it.
fy_diag_error* LibraryParser::firstError() {
  void* iterator = nullptr;
  fy_diag_error* first = nullptr;
  for (fy_diag_error* error; (error = fy_diag_errors_iterate(diag_.get(), &iterator));) {
    if (error->type >= FYET_ERROR) return error;
    if (first == nullptr) first = error;
  }
  return first;
}

}  // namespace quillet::configstore
