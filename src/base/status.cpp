// Status helpers.
#include "base/status.h"

#include <cstring>

namespace quillet::base {

Status OsError(std::string_view operation, std::string_view subject, int error) {
  std::string reason = std::strerror(error);
  // Lowers just the first letter, and only an ASCII capital: "No such file" becomes "no such
  // file".
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return Status::Error(std::string(operation) + " " + std::string(subject) + ": " + reason);
}

}  // namespace quillet::base
