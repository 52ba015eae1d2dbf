// The YAML reader's hold on libfyaml: the library's handles with their
// deleters, and LibraryParser, its event parser set up as the reader needs
// it (its diagnostics collected rather than printed, the first becoming the
// reader's message; a parser the library corrupted kept, never destroyed).
// Only the YAML reader's files include this header, so the library stays
// behind the reader. The calls made for every event are defined here, inline.
#ifndef QUILLET_CONFIGSTORE_YAML_LIBRARY_H_
#define QUILLET_CONFIGSTORE_YAML_LIBRARY_H_

#include <libfyaml.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "configstore/yaml_positions.h"

namespace quillet::configstore {

struct DiagDeleter {
  void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};
struct ParserDeleter {
  void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};
struct TokenIterDeleter {
  void operator()(fy_token_iter* iter) const { fy_token_iter_destroy(iter); }
};

// The text of a token as the library holds it; empty for a null token.
inline std::string_view YamlTokenText(fy_token* token) {
  if (token == nullptr) return {};
  size_t length = 0;
  const char* text = fy_token_get_text(token, &length);
  return text == nullptr ? std::string_view() : std::string_view(text, length);
}

// The library's event parser over one source, configured as the reader needs
// it. `source` must outlive the parser.
class LibraryParser {
 public:
  explicit LibraryParser(std::string_view source) : source_(source) {}

  // Refuses what the library cannot be given (yaml_input_checks.h), else
  // starts the parser.
  base::Status Start();

  // The next event, to be given back to Free; null on a syntax error.
  fy_event* Next() { return fy_parser_parse(parser_.get()); }
  void Free(fy_event* event) { fy_parser_event_free(parser_.get(), event); }

  // The library's first collected error, placed in the source.
  base::Status Fault(const SourcePositions& positions);

 private:
  fy_diag_error* firstError();

  std::string_view source_;
  std::string output_;
  std::unique_ptr<fy_diag, DiagDeleter> diag_;
  std::unique_ptr<fy_parser, ParserDeleter> parser_;
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_YAML_LIBRARY_H_
