// ScalarText: the text of each YAML scalar, taken the cheapest way. The
// reader's own decoders (yaml_resolver.h) take the common forms straight
// from the source; the rest is put together from the library's chunks.
// What the reader's event loop calls for every scalar is defined here,
// inline; the library's way, taken for the rarer forms, is a call of its own
// (inlined into the loop it made the loop slower). CompareScalarDecoders
// (yaml_reader.h), defined in yaml_scalars.cpp, checks the two ways against
// each other.
#ifndef QUILLET_CONFIGSTORE_YAML_SCALARS_H_
#define QUILLET_CONFIGSTORE_YAML_SCALARS_H_

#include <libfyaml.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "configstore/yaml_library.h"
#include "configstore/yaml_resolver.h"

namespace quillet::configstore {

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
  bool Library(fy_token* token, std::string_view* text);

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

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_YAML_SCALARS_H_
