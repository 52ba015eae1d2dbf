// The YAML reader: libfyaml's event loop feeding the composer. This is the
// one file that uses the library; its diagnostics are collected, never
// printed, and the first becomes the reader's message.
#include "configstore/yaml_reader.h"

#include <libfyaml.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_words.h"
#include "base/large_array.h"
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

// How many bytes of `text` are "\n", eight at a time: a run of released
// lines is counted this way, all of a large file in all.
size_t countLineFeeds(std::string_view text) {
  size_t count = 0;
  size_t at = 0;
  for (; text.size() - at >= sizeof(uint64_t); at += sizeof(uint64_t)) {
    const uint64_t word = base::LoadWord(text.data() + at);
    const uint64_t diff = word ^ (base::kByteOnes * '\n');
    // Exact per byte: the high bit of each byte of diff is cleared first,
    // so no subtraction borrows from its neighbour.
    const uint64_t zero =
        ~(((diff & ~base::kByteHighBits) + ~base::kByteHighBits) | diff) & base::kByteHighBits;
    // Each byte of zero >> 7 is 0 or 1; the product sums them in its top
    // byte. A popcount would be a library call in a build for any amd64.
    count += static_cast<size_t>(((zero >> 7) * base::kByteOnes) >> 56);
  }
  for (; at < text.size(); ++at) count += text[at] == '\n' ? 1 : 0;
  return count;
}

// The first position from `at` on, in steps of eight bytes, whose eight bytes
// are not all ASCII and non-zero, or the end: most YAML is ASCII, and this
// spares the byte-wise test below most of it.
size_t endOfPlainAscii(std::string_view text, size_t at) {
  while (text.size() - at >= sizeof(uint64_t)) {
    if (base::MarkZeroOrHigh(base::LoadWord(text.data() + at)) != 0) return at;
    at += sizeof(uint64_t);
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

// Where the reader is in a source whose memory it may hand back to the
// system as reading passes it (Tree::ReleaseSource), for a large file whose
// texts are all copied into the tree. Released bytes read as zero, so the
// lines released are counted first: a fault after them is still placed by
// line and column. Without release this is plain arithmetic on the source.
class SourcePositions {
 public:
  // `step`: release in steps of about this many bytes, and never the last
  // `step` bytes before the reader's position; 0 releases nothing.
  // `source` is the tree's source when `tree` is given.
  SourcePositions(std::string_view source, Tree* tree, size_t step)
      : source_(source), tree_(tree), step_(tree == nullptr ? 0 : step), next_release_(step_) {}

  bool releasing() const { return step_ != 0; }

  // The reader is at `offset`, and the library needs no byte more than
  // `step` before it again: the lines before that go back to the system,
  // up to a line start, so that columns are still counted from one.
  void Pass(size_t offset) {
    if (!Due(offset)) return;
    next_release_ = offset + step_;
    std::string_view behind = source_.substr(counted_, offset - step_ - counted_);
    size_t last_break = behind.rfind('\n');
    if (last_break == std::string_view::npos) return;
    behind = behind.substr(0, last_break + 1);
    size_t breaks = countLineFeeds(behind);
    line_feeds_ += breaks;
    library_lines_ += breaks + loneReturns(behind);
    counted_ += behind.size();
    tree_->ReleaseSource(counted_);
  }

  // Whether Pass(offset) would release some of the source.
  bool Due(size_t offset) const {
    return step_ != 0 && offset >= next_release_ && offset <= source_.size();
  }

  // Nothing more is released; what was stays so.
  void Stop() { step_ = 0; }

  // The reading is over: none of the source is needed any more.
  void PassAll() {
    if (step_ != 0) tree_->ReleaseSource(source_.size());
  }

  // The byte offset of a library position (line and column counted from 1,
  // the column in characters; lines end at "\n", "\r\n" or "\r"). A
  // position in released lines, which the library does not report, stands at
  // the first byte kept.
  size_t OffsetOf(int line, int column) const {
    if (line <= 0 || static_cast<size_t>(line) <= library_lines_) return counted_;
    int line_in_kept = line - static_cast<int>(library_lines_);
    return counted_ + offsetOf(source_.substr(counted_), line_in_kept, column);
  }

  // "LINE:COLUMN: what" for byte `offset` of the source (one in released
  // lines stands at the first byte kept).
  std::string FaultAt(size_t offset, std::string_view what) const {
    std::string_view kept = source_.substr(counted_);
    base::TextPosition at = base::PositionOf(kept, offset < counted_ ? 0 : offset - counted_);
    at.line += line_feeds_;
    return base::FaultAt(at, what);
  }

 private:
  // Line breaks that are a "\r" alone, which the library counts as lines.
  static size_t loneReturns(std::string_view text) {
    size_t count = 0;
    for (size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1)) {
      if (at + 1 == text.size() || text[at + 1] != '\n') ++count;
    }
    return count;
  }

  std::string_view source_;
  Tree* tree_;  // the source's owner, when releasing
  size_t step_;
  size_t next_release_;       // counted_ + step_ <= next_release_ - step_
  size_t counted_ = 0;        // bytes released or about to be: whole lines
  size_t line_feeds_ = 0;     // "\n" in them
  size_t library_lines_ = 0;  // lines in them as the library counts
};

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
  base::Status Fault(const SourcePositions& positions) {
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
  // `start` is fy_token_start_mark(token), which the caller needs too.
  bool Get(fy_token* token, const fy_mark* start, enum fy_scalar_style style,
           std::string_view* text) {
    if (Own(token, start, style, text)) return true;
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
  // blocks), which the library decodes. The library counts every line
  // break it passes, so a scalar whose marks stand on one line holds none,
  // and no byte of it need be looked at to know.
  bool Own(fy_token* token, const fy_mark* start, enum fy_scalar_style style,
           std::string_view* text) {
    const fy_mark* end = fy_token_end_mark(token);
    std::optional<std::string_view> bytes = between(start, end);
    if (!bytes || (unicode_breaks_ && hasUnicodeBreak(*bytes))) return false;
    if (style == FYSS_SINGLE_QUOTED) {
      // The library's own text is wrong where escaped quotes follow each
      // other ('x''''y' gives x''' in 0.7.12).
      *text = DecodeSingleQuoted(*bytes, &scratch_);
      return true;
    }
    if ((style == FYSS_PLAIN || style == FYSS_DOUBLE_QUOTED) && start->line == end->line) {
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
    return between(fy_token_start_mark(token), fy_token_end_mark(token));
  }

 private:
  // The source bytes between two marks, or nullopt when they do not fit.
  std::optional<std::string_view> between(const fy_mark* start, const fy_mark* end) const {
    if (start == nullptr || end == nullptr || start->input_pos > end->input_pos ||
        end->input_pos > source_.size()) {
      return std::nullopt;
    }
    return source_.substr(start->input_pos, end->input_pos - start->input_pos);
  }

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

  std::string_view source_;
  std::string scratch_;          // text decoded from the source
  std::string scalar_text_;      // the library's text of a scalar that is not in the source
  bool unicode_breaks_ = false;  // whether NEL, LS and PS break lines
  std::unique_ptr<fy_token_iter, TokenIterDeleter> iter_;
};

class YamlReader {
 public:
  // `release_step`: see SourcePositions; with it every text is copied.
  YamlReader(Tree* tree, bool fold_keys, size_t release_step = 0)
      : tree_(tree),
        positions_(tree->source(), tree, release_step),
        composer_(tree, fold_keys, positions_.releasing()),
        parser_(tree->source()),
        scalars_(tree->source()) {
    // Every text is copied: the tree takes about the source's size, in one
    // block of huge pages rather than thousands of small pages that each
    // fault in (the pages no copy reaches are never touched).
    if (positions_.releasing()) tree->ReserveArena(tree->source().size());
  }

  // Whether Read failed on a merge key while folding keys.
  bool merge_needs_keys_as_written() const { return composer_.merge_needs_keys_as_written(); }

  base::Status Read() {
    if (!scalars_.ok()) return base::Status::Error("1:1: cannot start the YAML parser");
    if (base::Status started = parser_.Start(); !started.ok()) return started;
    for (;;) {
      fy_event* event = parser_.Next();
      // A key's repeat is checked only now, after the parse of what follows
      // it, so that the lookup's cache miss overlaps that parse; its fault
      // still comes first.
      if (unsettled_key_ != nullptr) {
        if (base::Status settled = settleKey(); !settled.ok()) {
          if (event == nullptr) (void)parser_.Fault(positions_);  // keeps a corrupted parser
          if (event != nullptr) parser_.Free(event);
          return settled;
        }
      }
      if (event == nullptr) return parser_.Fault(positions_);
      // Where an event begins is found only where it is needed, as it takes
      // a few calls into the library: the start of each collection, for a
      // fault found when it ends, and the place of a fault.
      const enum fy_event_type type = event->type;
      if (type == FYET_SEQUENCE_START || type == FYET_MAPPING_START) {
        open_starts_.push_back(startOf(event));
      }
      bool finished = false;
      if (!handle(event, &finished)) {
        size_t offset = isCollectionEnd(type) ? open_starts_.back() : startOf(event);
        parser_.Free(event);
        std::string_view fault = fault_.empty() ? std::string_view(composer_.fault()) : fault_;
        return base::Status::Error(positions_.FaultAt(offset, fault));
      }
      // A scalar's start is its text's (fy_event_start_mark), found already.
      const fy_mark* mark = type == FYET_SCALAR ? scalar_start_
                            : isNodeStart(type) ? fy_event_start_mark(event)
                                                : nullptr;
      const size_t passed = mark != nullptr ? mark->input_pos : 0;  // the mark goes with the event
      if (isCollectionEnd(type)) open_starts_.pop_back();
      if (composer_.key_unsettled()) {
        unsettled_key_ = event;  // freed once settled, as its fault is placed at it
      } else {
        parser_.Free(event);
      }
      if (finished) {
        positions_.PassAll();
        return base::Status::Ok();
      }
      if (passed != 0) pass(passed);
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
        scalar_start_ = fy_token_start_mark(value);
        std::string_view text;
        if (!scalars_.Get(value, scalar_start_, style, &text)) {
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

  // Settles the key of unsettled_key_ and frees that event; a repeat's
  // fault is placed at the key.
  base::Status settleKey() {
    base::Status status = base::Status::Ok();
    if (!composer_.SettleKey()) {
      status = base::Status::Error(positions_.FaultAt(startOf(unsettled_key_), composer_.fault()));
    }
    parser_.Free(unsettled_key_);
    unsettled_key_ = nullptr;
    return status;
  }

  static bool isCollectionEnd(enum fy_event_type type) {
    return type == FYET_SEQUENCE_END || type == FYET_MAPPING_END;
  }

  // Releasing the source pays where the file holds many small nodes, whose
  // tree is large beside the source and whose texts are cheap to copy. A
  // file of fewer than one node in this many bytes (long texts) has a small
  // tree; it keeps its source and views its texts rather than copy them.
  static constexpr size_t kReleaseBytesPerNode = 256;

  // The reader has passed a node that begins at `offset`. At the first step
  // of the release, the nodes so far decide whether it goes on.
  void pass(size_t offset) {
    ++nodes_passed_;
    if (!release_decided_ && positions_.Due(offset)) {
      release_decided_ = true;
      if (nodes_passed_ * kReleaseBytesPerNode < offset) {
        positions_.Stop();
        composer_.KeepViews();
      }
    }
    positions_.Pass(offset);
  }

  // Events that begin a node, whose offsets follow the reading order.
  static bool isNodeStart(enum fy_event_type type) {
    return type == FYET_SCALAR || type == FYET_ALIAS || type == FYET_SEQUENCE_START ||
           type == FYET_MAPPING_START;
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
  SourcePositions positions_;
  YamlComposer composer_;
  std::string fault_;                      // the reader's own fault, where the composer has none
  std::vector<size_t> open_starts_;        // where each open collection begins
  const fy_mark* scalar_start_ = nullptr;  // of the scalar being handled
  fy_event* unsettled_key_ = nullptr;      // the event of a key the composer has not settled
  size_t nodes_passed_ = 0;
  bool release_decided_ = false;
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

base::Status ReadYaml(Tree* tree, YamlKeys keys, size_t release_from) {
  std::string_view source = tree->source();
  const bool writes_merge = source.find("<<") != std::string_view::npos;
  // A released source cannot be read again, nor can a fault be placed at
  // the start of a mapping long passed: only merge keys need either, and a
  // merge key is written "<<" or tagged (with a "!").
  size_t release_step = 0;
  if (source.size() >= release_from && !writes_merge &&
      source.find('!') == std::string_view::npos) {
    release_step = std::clamp<size_t>(release_from / 16, 4096, base::kHugePage / 4);
  }
  // Folding while building saves the store a second copy of every map whose
  // keys change. It is exact unless a merge key is met: a file that writes
  // "<<" is read as written at once, and one that merges through a tag is
  // read again as written.
  if (keys == YamlKeys::kFoldedUnlessMerging && !writes_merge) {
    YamlReader folding(tree, true, release_step);
    base::Status status = folding.Read();
    if (status.ok() || !folding.merge_needs_keys_as_written()) return status;
  }
  base::Status status = YamlReader(tree, false, release_step).Read();
  if (status.ok() && keys == YamlKeys::kFoldedUnlessMerging) {
    FoldKeys(tree, &tree->root(), FoldInto::kListsToo);
  }
  return status;
}

}  // namespace quillet::configstore
