// Lexical path handling: cleaning, joining and the directory part, all without
// touching the file system.
#ifndef QUILLET_BASE_PATH_H_
#define QUILLET_BASE_PATH_H_

#include <string>
#include <string_view>

namespace quillet::base {

// The shortest path equal to `path` by lexical rules: runs of "/" become one,
// "." elements go, ".." removes the element before it (".." at the start of a
// relative path stays, at the start of an absolute path goes), no trailing "/"
// except for "/" itself, and an empty result is ".".
std::string CleanPath(std::string_view path);
// `dir` and `name` joined by one "/" and cleaned; an empty side is left out.
std::string JoinPath(std::string_view dir, std::string_view name);
// Everything up to the last "/", cleaned: "." without a "/", "/" for a file in
// the root directory.
std::string DirName(std::string_view path);

}  // namespace quillet::base

#endif  // QUILLET_BASE_PATH_H_
