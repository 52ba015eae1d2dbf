// Reading and writing one comma-separated record.
#include "cli/record.h"

#include "base/position.h"

namespace quillet::cli {
namespace {

constexpr std::string_view kBareQuote = "bare \" in non-quoted-field";
constexpr std::string_view kBadQuote = "extraneous or missing \" in quoted-field";
constexpr std::string_view kTextAfterLineBreak =
    "a line break ends the list; separate values with commas";

// The error for a fault found at byte `index` of `text`, or just past the last
// byte of its line when `past_end` is set (a quote that is never closed).
base::Status faultAt(std::string_view text, size_t index, bool past_end, std::string_view fault) {
  base::TextPosition at = base::PositionOf(text, index);
  size_t column = at.column + (past_end ? 1 : 0);
  return base::Status::Error("parse error on line " + std::to_string(at.line) + ", column " +
                             std::to_string(column) + ": " + std::string(fault));
}

// Whether a line break that ends the record starts at `pos`.
bool lineBreakAt(std::string_view text, size_t pos) {
  if (pos >= text.size()) return false;
  if (text[pos] == '\n') return true;
  return text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n';
}

// Where an unquoted field that starts at `pos` ends: at a comma, a line break
// or the end of the text.
size_t unquotedEnd(std::string_view text, size_t pos) {
  while (pos < text.size() && text[pos] != ',' && !lineBreakAt(text, pos)) ++pos;
  return pos;
}

// Reads the quoted field whose opening quote is at *pos. On success *pos is
// just past the closing quote, which is followed by a comma, a line break or
// the end of the text.
base::Status readQuoted(std::string_view text, size_t* pos, std::string* field) {
  size_t at = *pos + 1;
  while (true) {
    size_t quote = text.find('"', at);
    if (quote == std::string_view::npos) return faultAt(text, text.size() - 1, true, kBadQuote);
    field->append(text.substr(at, quote - at));
    at = quote + 1;
    if (at < text.size() && text[at] == '"') {
      field->push_back('"');
      ++at;
      continue;
    }
    if (at == text.size() || text[at] == ',' || lineBreakAt(text, at)) break;
    return faultAt(text, quote, false, kBadQuote);
  }
  *pos = at;
  return base::Status::Ok();
}

// The record has ended at `pos`: at the end of the text or at a line break.
// Only blanks and line breaks may follow; anything else would be dropped in
// silence (`-c "$(ls *.json)"` would read the first file only), so it is a
// fault where it begins.
base::Status checkNothingFollows(std::string_view text, size_t pos) {
  size_t rest = text.find_first_not_of(" \t\r\n", pos);
  if (rest == std::string_view::npos) return base::Status::Ok();
  return faultAt(text, rest, false, kTextAfterLineBreak);
}

bool needsQuotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

base::Status ReadRecord(std::string_view text, std::vector<std::string>* fields) {
  fields->clear();
  if (text.empty()) return base::Status::Ok();
  size_t pos = 0;
  while (true) {
    std::string field;
    if (pos < text.size() && text[pos] == '"') {
      base::Status status = readQuoted(text, &pos, &field);
      if (!status.ok()) {
        fields->clear();
        return status;
      }
    } else {
      size_t end = unquotedEnd(text, pos);
      field.assign(text.substr(pos, end - pos));
      if (size_t quote = field.find('"'); quote != std::string::npos) {
        fields->clear();
        return faultAt(text, pos + quote, false, kBareQuote);
      }
      pos = end;
    }
    fields->push_back(std::move(field));
    if (pos >= text.size() || text[pos] != ',') {
      base::Status status = checkNothingFollows(text, pos);
      if (!status.ok()) fields->clear();
      return status;
    }
    ++pos;  // past the comma: another field follows, perhaps an empty one
  }
}

std::string WriteRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    const std::string& field = fields[i];
    if (!needsQuotes(field)) {
      out += field;
      continue;
    }
    out.push_back('"');
    for (char c : field) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

}  // namespace quillet::cli
