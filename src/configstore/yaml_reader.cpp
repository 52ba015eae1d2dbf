// The YAML reader: libfyaml's event loop feeding the composer. This is the
// one file that uses the library; its diagnostics are collected, never
// printed, and the first becomes the reader's message.
#include "configstore/yaml_reader.h"

#include <libfyaml.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/position.h"
#include "base/text.h"
#include "configstore/fold.h"
#include "configstore/yaml_composer.h"
#include "configstore/yaml_resolver.h"

namespace quillet::configstore {
namespace {

struct DiagDeleter {
  void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};
struct ParserDeleter {
  void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};
struct TokenIterDeleter {
  void operator()(fy_token_iter* iter) const { fy_token_iter_destroy(iter); }
};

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

std::string_view tokenText(fy_token* token) {
  if (token == nullptr) return {};
  size_t length = 0;
  const char* text = fy_token_get_text(token, &length);
  return text == nullptr ? std::string_view() : std::string_view(text, length);
}

// The byte offset of a library position: line and column counted from 1,
// the column in characters; lines end at "\n", "\r\n" or "\r".
size_t offsetOf(std::string_view text, int line, int column) {
  size_t at = 0;
  for (int current = 1; current < line && at < text.size();) {
    char c = text[at++];
    if (c == '\r' && at < text.size() && text[at] == '\n') ++at;
    if (c == '\n' || c == '\r') ++current;
  }
  for (int current = 1; current < column && at < text.size(); ++current) {
    if (text[at] == '\n' || text[at] == '\r') break;
    size_t length = 1;
    base::DecodeRune(text.substr(at), &length);
    at += length;
  }
  return at;
}

// The first position from `at` on, in steps of eight bytes, whose eight bytes
// are not all ASCII and non-zero, or the end: most YAML is ASCII, and this
// spares the byte-wise test below most of it.
size_t endOfPlainAscii(std::string_view text, size_t at) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  while (text.size() - at >= sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof(word));
    // A zero byte borrows into its high bit; a byte of 0x80 or more has it.
    if (((word - kOnes) | word) & kHighBits) return at;
    at += sizeof(word);
  }
  return at;
}

// Where the source first holds a byte the library cannot be given, with
// what is wrong there, or npos. libfyaml 0.7.12 loops forever on invalid
// UTF-8 in a directive and silently ends the input at a NUL byte, so both
// are refused before it sees them (YAML text is Unicode and has no NUL).
// This also refuses UTF-16 and UTF-32 text, which the library reads as an
// empty stream.
size_t firstForbidden(std::string_view text, const char** what) {
  for (size_t at = 0; at < text.size();) {
    at = endOfPlainAscii(text, at);
    if (at == text.size()) break;
    auto c = static_cast<unsigned char>(text[at]);
    if (c == 0) {
      *what = "a NUL character is not allowed in YAML";
      return at;
    }
    if (c < 0x80) {
      ++at;
      continue;
    }
    size_t length = 1;
    if (base::DecodeRune(text.substr(at), &length) < 0) {
      *what = "invalid UTF-8";
      return at;
    }
    at += length;
  }
  return std::string_view::npos;
}

// libfyaml 0.7.12 takes time quadratic in the number of %TAG directives of
// a document: 40,000 take seconds. Real files have a handful, so a document
// with more than this many fails before the library sees it.
constexpr size_t kMaxTagDirectives = 100;

bool isTagDirective(std::string_view line) {
  return line.starts_with("%TAG") && (line.size() == 4 || line[4] == ' ' || line[4] == '\t');
}

// libfyaml 0.7.12 also takes time quadratic in the length of a directive
// line (it finds each character from the line's start): one of 80,000
// bytes takes 15 s. Real directives are short, so a longer one fails before
// the library sees it.
constexpr size_t kMaxDirectiveLength = 1024;

// Where the first directive the library must not be given begins, or npos,
// with what is wrong with it: one past kMaxTagDirectives %TAG directives,
// or longer than kMaxDirectiveLength. The directives the library reads are
// those of the first document: lines that start with "%", among blank and
// comment lines, up to the first other line (its "---" or its content). It
// never reaches those of later documents, since only the first is read.
size_t excessDirective(std::string_view text, std::string* what) {
  size_t directives = 0;
  for (size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; at < text.size();) {
    size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (line.starts_with('%')) {
      if (line.size() > kMaxDirectiveLength) {
        *what = "a directive longer than " + std::to_string(kMaxDirectiveLength) + " bytes";
        return at;
      }
      if (isTagDirective(line) && ++directives > kMaxTagDirectives) {
        *what =
            "more than " + std::to_string(kMaxTagDirectives) + " %TAG directives in one document";
        return at;
      }
    } else if (size_t first = line.find_first_not_of(" \t");
               first != std::string_view::npos && line[first] != '#') {
      return std::string_view::npos;
    }
    at = end + 1;
  }
  return std::string_view::npos;
}

// The library's event parser over one source, configured as the reader needs
// it. `source` must outlive the parser.
class LibraryParser {
 public:
  explicit LibraryParser(std::string_view source) : source_(source) {}

  // Refuses what the library cannot be given, else starts the parser.
  base::Status Start() {
    const char* what = nullptr;
    if (size_t at = firstForbidden(source_, &what); at != std::string_view::npos) {
      return base::Status::Error(base::FaultAt(source_, at, what));
    }
    std::string excess;
    if (size_t at = excessDirective(source_, &excess); at != std::string_view::npos) {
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

  // The next event, to be given back to Free; null on a syntax error.
  fy_event* Next() { return fy_parser_parse(parser_.get()); }
  void Free(fy_event* event) { fy_parser_event_free(parser_.get(), event); }

  // The library's first collected error, placed in the source.
  base::Status Fault() {
    fy_diag_error* error = firstError();
    std::string what = error != nullptr && error->msg != nullptr ? error->msg : output_;
    while (!what.empty() && base::IsUnicodeSpace(static_cast<unsigned char>(what.back()))) {
      what.pop_back();
    }
    if (what.empty()) what = "invalid YAML";
    if (what == kCorruptingFault) keepCorruptParser(&parser_);
    size_t offset =
        error != nullptr ? offsetOf(source_, error->line, error->column) : source_.size();
    return base::Status::Error(base::FaultAt(source_, offset, what));
  }

 private:
  // The first collected diagnostic that is an error: warnings are collected
  // too ("Unsupported directive" for a directive of an unknown name) and
  // may come before it.
  fy_diag_error* firstError() {
    void* iterator = nullptr;
    fy_diag_error* first = nullptr;
    for (fy_diag_error* error; (error = fy_diag_errors_iterate(diag_.get(), &iterator));) {
      if (error->type >= FYET_ERROR) return error;
      if (first == nullptr) first = error;
    }
    return first;
  }

  std::string_view source_;
  std::string output_;
  std::unique_ptr<fy_diag, DiagDeleter> diag_;
  std::unique_ptr<fy_parser, ParserDeleter> parser_;
};

// The text of scalars: decoded from the source by the reader's own decoders
// where they take the form, else by the library. `source` must outlive this;
// a text returned stays valid until the next call.
class ScalarText {
 public:
  explicit ScalarText(std::string_view source)
      : source_(source), iter_(fy_token_iter_create(nullptr)) {}

  bool ok() const { return iter_ != nullptr; }

  // Under YAML 1.1 (a "%YAML 1.1" directive) NEL, LS and PS break lines
  // too, which the reader's own decoders do not know: from a document start
  // on, scalars holding one are left to the library in such a document.
  void StartDocument(fy_event* event) {
    const fy_version* version = fy_document_state_version(event->document_start.document_state);
    unicode_breaks_ = version != nullptr && version->major == 1 && version->minor <= 1;
  }

  // The text of a scalar, the cheapest way; false when it cannot be decoded.
  bool Get(fy_token* token, enum fy_scalar_style style, std::string_view* text) {
    if (Own(token, style, text)) return true;
    if (IsBlankBlockAtEnd(token, style)) {
      *text = {};
      return true;
    }
    return Library(token, text);
  }

  // The text as the reader's own decoders give it: a plain scalar on one
  // line, or a double-quoted one on one line without escapes, is its source
  // bytes, which spares the library's formatting (it copies such text when
  // it holds blanks) and the tree a copy; other one-line double-quoted
  // scalars, single-quoted ones and literal blocks of the common form are
  // decoded from their source. False for the rest (folded lines, folded
  // blocks), which the library decodes.
  bool Own(fy_token* token, enum fy_scalar_style style, std::string_view* text) {
    std::optional<std::string_view> bytes = Raw(token);
    if (!bytes || (unicode_breaks_ && hasUnicodeBreak(*bytes))) return false;
    if (style == FYSS_SINGLE_QUOTED) {
      // The library's own text is wrong where escaped quotes follow each
      // other ('x''''y' gives x''' in 0.7.12).
      *text = DecodeSingleQuoted(*bytes, &scratch_);
      return true;
    }
    if ((style == FYSS_PLAIN || style == FYSS_DOUBLE_QUOTED) && isOneLine(*bytes)) {
      if (style == FYSS_PLAIN || bytes->find('\\') == std::string_view::npos) {
        *text = *bytes;
        return true;
      }
      if (DecodeDoubleQuotedLine(*bytes, &scratch_)) {
        *text = scratch_;
        return true;
      }
    }
    // A block that ends the input without a line break is the library's:
    // whether its last blanks make a line is its call.
    if (style == FYSS_LITERAL && endsLine(*bytes) &&
        DecodeLiteralBlock(headerLine(*bytes), *bytes, &scratch_)) {
      *text = scratch_;
      return true;
    }
    return false;
  }

  // The text of a scalar as the library decodes it, put together from its
  // chunks: a view of the source where the text stands there unchanged, else
  // a copy in scalar_text_. fy_token_get_text is not used for scalars
  // because its length can count a byte it never wrote (a literal block
  // scalar as an explicit key, with unindented content, in 0.7.12 and 0.8);
  // the chunks are exactly the bytes the library writes. False when it
  // cannot decode.
  bool Library(fy_token* token, std::string_view* text) {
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

  // A literal or folded block scalar whose content is blanks without a line
  // break, at the end of the input ("a: |\n  "): its text is empty whatever
  // its chomping, since the content holds no line break. libfyaml 0.7.12
  // would append a line break it never chose (fy_atom_iter_format reads an
  // unset entry of its pending breaks), giving a line feed, a U+2028 or an
  // error by chance, so the library is not asked.
  bool IsBlankBlockAtEnd(fy_token* token, enum fy_scalar_style style) const {
    if (style != FYSS_LITERAL && style != FYSS_FOLDED) return false;
    std::optional<std::string_view> bytes = Raw(token);
    return bytes && bytes->data() + bytes->size() == source_.data() + source_.size() &&
           bytes->find_first_not_of(" \t") == std::string_view::npos;
  }

  // The source bytes of a token, or nullopt when its marks do not fit.
  std::optional<std::string_view> Raw(fy_token* token) const {
    const fy_mark* start = fy_token_start_mark(token);
    const fy_mark* end = fy_token_end_mark(token);
    if (start == nullptr || end == nullptr || start->input_pos > end->input_pos ||
        end->input_pos > source_.size()) {
      return std::nullopt;
    }
    return source_.substr(start->input_pos, end->input_pos - start->input_pos);
  }

 private:
  // The library copies some scalars that stand unchanged in the source; the
  // same bytes in the source spare the tree a copy.
  std::string_view inSource(fy_token* token, std::string_view text) const {
    std::optional<std::string_view> bytes = Raw(token);
    return bytes && *bytes == text ? *bytes : text;
  }

  bool inSourceBuffer(std::string_view bytes) const {
    std::less_equal<const char*> at_most;
    return at_most(source_.data(), bytes.data()) &&
           at_most(bytes.data() + bytes.size(), source_.data() + source_.size());
  }

  // Whether `bytes` (a view into the source) ends with a line break or is
  // followed by more source.
  bool endsLine(std::string_view bytes) const {
    return (!bytes.empty() && bytes.back() == '\n') ||
           bytes.data() + bytes.size() != source_.data() + source_.size();
  }

  // The source line before `content` (a view into the source), without its
  // line break; empty when `content` does not begin a line.
  std::string_view headerLine(std::string_view content) const {
    size_t start = static_cast<size_t>(content.data() - source_.data());
    if (start < 2 || source_[start - 1] != '\n') return {};
    size_t line_start = source_.rfind('\n', start - 2);
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    return source_.substr(line_start, start - 1 - line_start);
  }

  // Whether `bytes` holds NEL, LS or PS.
  static bool hasUnicodeBreak(std::string_view bytes) {
    return bytes.find("\xC2\x85") != std::string_view::npos ||
           bytes.find("\xE2\x80\xA8") != std::string_view::npos ||
           bytes.find("\xE2\x80\xA9") != std::string_view::npos;
  }

  // Most scalars are a few bytes, where a loop beats the calls of memchr.
  static bool isOneLine(std::string_view bytes) {
    constexpr size_t kShort = 32;
    if (bytes.size() < kShort) {
      for (char c : bytes) {
        if (c == '\n' || c == '\r') return false;
      }
      return true;
    }
    return std::memchr(bytes.data(), '\n', bytes.size()) == nullptr &&
           std::memchr(bytes.data(), '\r', bytes.size()) == nullptr;
  }

  std::string_view source_;
  std::string scratch_;          // text decoded from the source
  std::string scalar_text_;      // the library's text of a scalar that is not in the source
  bool unicode_breaks_ = false;  // whether NEL, LS and PS break lines
  std::unique_ptr<fy_token_iter, TokenIterDeleter> iter_;
};

class YamlReader {
 public:
  YamlReader(Tree* tree, bool fold_keys)
      : tree_(tree),
        composer_(tree, fold_keys),
        parser_(tree->source()),
        scalars_(tree->source()) {}

  // Whether Read failed on a merge key while folding keys.
  bool merge_needs_keys_as_written() const { return composer_.merge_needs_keys_as_written(); }

  base::Status Read() {
    if (!scalars_.ok()) return base::Status::Error("1:1: cannot start the YAML parser");
    if (base::Status started = parser_.Start(); !started.ok()) return started;
    for (;;) {
      fy_event* event = parser_.Next();
      if (event == nullptr) return parser_.Fault();
      size_t offset = startOf(event);
      // A fault found when a collection ends is placed at its start.
      if (event->type == FYET_SEQUENCE_START || event->type == FYET_MAPPING_START) {
        open_starts_.push_back(offset);
      } else if (event->type == FYET_SEQUENCE_END || event->type == FYET_MAPPING_END) {
        offset = open_starts_.back();
        open_starts_.pop_back();
      }
      bool finished = false;
      bool ok = handle(event, &finished);
      parser_.Free(event);
      if (!ok) {
        std::string_view fault = fault_.empty() ? std::string_view(composer_.fault()) : fault_;
        return base::Status::Error(base::FaultAt(tree_->source(), offset, fault));
      }
      if (finished) return base::Status::Ok();
    }
  }

 private:
  // Feeds one event to the composer; *finished once the first document (or
  // an empty stream) has ended.
  bool handle(fy_event* event, bool* finished) {
    switch (event->type) {
      case FYET_SCALAR: {
        fy_token* value = event->scalar.value;
        enum fy_scalar_style style = fy_token_scalar_style(value);
        std::string_view text;
        if (!scalars_.Get(value, style, &text)) {
          fault_ = "the YAML library cannot decode this scalar";
          return false;
        }
        return composer_.Scalar(text, style == FYSS_PLAIN, tagOf(event->scalar.tag),
                                tokenText(event->scalar.anchor));
      }
      case FYET_ALIAS:
        return composer_.Alias(tokenText(event->alias.anchor));
      case FYET_SEQUENCE_START:
        return composer_.BeginCollection(false, isFlow(event), tagOf(event->sequence_start.tag),
                                         tokenText(event->sequence_start.anchor));
      case FYET_MAPPING_START:
        return composer_.BeginCollection(true, isFlow(event), tagOf(event->mapping_start.tag),
                                         tokenText(event->mapping_start.anchor));
      case FYET_SEQUENCE_END:
      case FYET_MAPPING_END:
        return composer_.EndCollection();
      case FYET_DOCUMENT_END:
        *finished = true;
        return composer_.Finish();
      case FYET_STREAM_END:
        *finished = true;
        return true;
      case FYET_DOCUMENT_START:
        scalars_.StartDocument(event);
        return true;
      default:
        return true;
    }
  }

  static bool isFlow(fy_event* event) { return fy_event_get_node_style(event) == FYNS_FLOW; }

  static YamlTag tagOf(fy_token* tag) { return TagFromName(tokenText(tag)); }

  // Where the node of an event begins in the source: at its tag or anchor
  // if it has one, at the opening quote of a quoted scalar and at the "*" of
  // an alias (the library marks the text after them). Events without a
  // place of their own (an implicit document end) stand at the end.
  size_t startOf(fy_event* event) const {
    const fy_mark* mark = fy_event_start_mark(event);
    if (mark == nullptr || mark->line < 0) return tree_->source().size();
    size_t offset = mark->input_pos;
    bool quoted = false;
    if (event->type == FYET_SCALAR) {
      enum fy_scalar_style style = fy_token_scalar_style(event->scalar.value);
      quoted = style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED;
    }
    if ((quoted || event->type == FYET_ALIAS) && offset > 0) --offset;
    if (fy_token* tag = fy_event_get_tag_token(event)) offset = std::min(offset, tokenStart(tag));
    if (fy_token* anchor = fy_event_get_anchor_token(event)) {
      offset = std::min(offset, tokenStart(anchor) - 1);  // before the "&"
    }
    return offset;
  }

  size_t tokenStart(fy_token* token) const {
    const fy_mark* mark = fy_token_start_mark(token);
    return mark != nullptr && mark->input_pos > 0 ? mark->input_pos : 1;
  }

  Tree* tree_;
  YamlComposer composer_;
  std::string fault_;                // the reader's own fault, where the composer has none
  std::vector<size_t> open_starts_;  // where each open collection begins
  LibraryParser parser_;
  ScalarText scalars_;
};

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
    if (token && scalars.Own(token, style, &own) && !libraryKnownWrong(scalars, token, style)) {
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
  (void)parser.Fault();  // keeps a parser the library corrupted
  return {};
}

base::Status ReadYaml(Tree* tree, YamlKeys keys) {
  // Folding while building saves the store a second copy of every map whose
  // keys change. It is exact unless a merge key is met: a file that writes
  // "<<" is read as written at once, and one that merges through a tag is
  // read again as written.
  if (keys == YamlKeys::kFoldedUnlessMerging &&
      tree->source().find("<<") == std::string_view::npos) {
    YamlReader folding(tree, true);
    base::Status status = folding.Read();
    if (status.ok() || !folding.merge_needs_keys_as_written()) return status;
  }
  base::Status status = YamlReader(tree, false).Read();
  if (status.ok() && keys == YamlKeys::kFoldedUnlessMerging) {
    FoldKeys(tree, &tree->root(), FoldInto::kListsToo);
  }
  return status;
}

}  // namespace quillet::configstore
