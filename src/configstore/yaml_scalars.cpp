// The library's text of a scalar (ScalarText::Library), and
// CompareScalarDecoders: the reader's own scalar decoders checked against
// that text, scalar by scalar, leaving out the cases where the library's
// text is known to be wrong.
#include "configstore/yaml_scalars.h"

#include "base/position.h"
#include "base/text.h"
#include "configstore/yaml_positions.h"
#include "configstore/yaml_reader.h"

namespace quillet::configstore {

bool ScalarText::Library(fy_token* token, std::string_view* text) {
  fy_token_iter_start(token, iter_.get());
  int error = 0;
  size_t chunks = 0;
  std::string_view first;
  scalar_text_.clear();
  for (const fy_iter_chunk* chunk = nullptr;
       (chunk = fy_token_iter_chunk_next(iter_.get(), chunk, &error)) != nullptr; ++chunks) {
    std::string_view piece(chunk->str, chunk->len);
    if (chunks == 0) {
      first = piece;
      continue;
    }
    if (chunks == 1) scalar_text_.assign(first);
    scalar_text_.append(piece);
  }
  // A lone chunk outside the source lives in the iterator: copied before
  // the iterator moves on.
  if (chunks == 1 && !inSourceBuffer(first)) scalar_text_.assign(first);
  fy_token_iter_finish(iter_.get());
  if (error != 0) return false;
  *text = chunks == 1 && inSourceBuffer(first) ? first : inSource(token, scalar_text_);
  return true;
}

namespace {

// Whether single-quoted source ends in line breaks and blanks among which is
// a "\r\n": there libfyaml 0.7.12 writes a line feed too many ('a\r\n '
// gives "a\n", where 'a\n ' gives "a "; 'a\n\r\n' gives "a\n\n", where
// 'a\n\n' gives "a\n").
bool endsInBreaksWithCrlf(std::string_view bytes) {
  size_t last = bytes.find_last_not_of(" \t\r\n");
  std::string_view tail = bytes.substr(last == std::string_view::npos ? 0 : last + 1);
  return tail.find("\r\n") != std::string_view::npos;
}

// Where libfyaml 0.7.12's text is known to be wrong, so a difference is no
// fault of the reader's: a blank block at the end of the input, and in
// single quotes escaped quotes in a row ('x''''y' gives x''') and the end
// above.
bool libraryKnownWrong(const ScalarText& scalars, fy_token* token, enum fy_scalar_style style) {
  if (scalars.IsBlankBlockAtEnd(token, style)) return true;
  std::optional<std::string_view> bytes = scalars.Raw(token);
  return style == FYSS_SINGLE_QUOTED && bytes &&
         (bytes->find("''''") != std::string_view::npos || endsInBreaksWithCrlf(*bytes));
}

// "LINE:COLUMN: what" about the scalar `bytes` (a view into `source`).
std::string mismatchAt(std::string_view source, std::string_view bytes, std::string_view ours,
                       std::string_view library) {
  return base::FaultAt(
      source, static_cast<size_t>(bytes.data() - source.data()),
      "the reader decodes " + base::Quote(ours) + ", the library " + base::Quote(library));
}

}  // namespace

std::string CompareScalarDecoders(std::string_view source) {
  LibraryParser parser(source);
  ScalarText scalars(source);
  if (!scalars.ok() || !parser.Start().ok()) return {};
  for (fy_event* event; (event = parser.Next()) != nullptr;) {
    if (event->type == FYET_DOCUMENT_START) scalars.StartDocument(event);
    std::string mismatch;
    fy_token* token = event->type == FYET_SCALAR ? event->scalar.value : nullptr;
    enum fy_scalar_style style = token ? fy_token_scalar_style(token) : FYSS_ANY;
    std::string_view own;
    std::string_view library;
    if (token && scalars.Own(token, fy_token_start_mark(token), style, &own) &&
        !libraryKnownWrong(scalars, token, style)) {
      std::string ours(own);  // the library may reuse what `own` views
      if (!scalars.Library(token, &library)) library = "(nothing: it cannot decode this)";
      if (ours != library) mismatch = mismatchAt(source, *scalars.Raw(token), ours, library);
    }
    // Only the first document is read, and the library's limits are checked
    // on it alone.
    bool ended = event->type == FYET_DOCUMENT_END || event->type == FYET_STREAM_END;
    parser.Free(event);
    if (!mismatch.empty() || ended) return mismatch;
  }
  (void)parser.Fault(SourcePositions(source, nullptr, 0));  // keeps a parser the library corrupted
  return {};
}

}  // namespace quillet::configstore
