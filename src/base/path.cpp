// Lexical path cleaning.
#include "base/path.h"

#include <vector>

namespace quillet::base {

// Splits at "/" and uses `kept` as a stack of views into `path`, so nothing is copied until the
// join at the end.
std::string CleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> kept;
  size_t leading_dotdots = 0;  // ".." elements that must stay in a relative path
  size_t pos = 0;
  // `<=` admits the empty element after a trailing "/"; `pos = end + 1` then passes the size and
  // ends the loop.
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || element == ".") continue;
    if (element != "..") {
      kept.push_back(element);
    } else if (kept.size() > leading_dotdots) {
      // Only real names are popped: "../../a/.." drops "a" but keeps both leading "..", as
      // `leading_dotdots` is 2.
      kept.pop_back();
    } else if (!rooted) {
      kept.push_back(element);
      ++leading_dotdots;
    }
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  // Two empty sides give an empty string, not the "." that CleanPath would return.
  if (dir.empty()) return name.empty() ? std::string() : CleanPath(name);
  if (name.empty()) return CleanPath(dir);
  std::string joined(dir);
  joined.push_back('/');
  joined.append(name);
  return CleanPath(joined);
}

std::string DirName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Keeping the "/" makes "/app.json" yield "/"; without it the empty rest would become ".".
  return CleanPath(path.substr(0, slash + 1));
}

}  // namespace quillet::base
