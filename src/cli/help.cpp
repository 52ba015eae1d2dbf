// Help and usage text.
#include "cli/help.h"

#include <algorithm>

#include "base/text.h"

namespace quillet::cli {
namespace {

// Sub-command names are padded to at least this width in listings.
constexpr size_t kMinNameWidth = 11;

// Builds the left column of a flag line. Without a shorthand six blanks stand in for text such as
// "  -v, ", so the long names start in the same column. A boolean names no value type.
std::string leftPart(const Flag& flag) {
  std::string left = flag.shorthand() != '\0' ? std::string("  -") + flag.shorthand() + ", --"
                                              : std::string("      --");
  left += flag.name();
  if (flag.kind() == FlagKind::kText) left += " string";
  if (flag.kind() == FlagKind::kTextList) left += " strings";
  return left;
}

// Sorts borrowed pointers and leaves the command's own order alone. Names compare by byte, so
// upper case comes before lower case; equal names may come out in either order, as std::sort is
// not stable.
std::vector<const Command*> sortedByName(const Command& command) {
  std::vector<const Command*> subs;
  for (const auto& sub : command.commands()) subs.push_back(sub.get());
  std::sort(subs.begin(), subs.end(),
            [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  return subs;
}

// Measures every sub-command, listed or not, so the subtraction in writeCommandList cannot go
// below zero and wrap around.
size_t nameWidth(const Command& command) {
  size_t width = kMinNameWidth;
  for (const auto& sub : command.commands()) width = std::max(width, sub->Name().size());
  return width;
}

void writeCommandList(const Command& command, base::Output& out) {
  out << "\n\nAvailable Commands:";
  size_t width = nameWidth(command);
  for (const Command* sub : sortedByName(command)) {
    // The help command is listed although it never counts as available.
    if (!sub->IsAvailable() && !sub->IsHelpCommand()) continue;
    out << "\n  " << sub->Name() << std::string(width - sub->Name().size(), ' ') << ' '
        << sub->decl().short_description;
  }
}

}  // namespace

std::string_view TrimTrailingSpace(std::string_view text) {
  std::string_view trimmed = base::TrimUnicodeSpace(text);
  // Text of white space alone is answered here, before the trimmed view's position is used in a
  // pointer subtraction.
  if (trimmed.empty()) return text.substr(0, 0);
  // Keeps the leading space by measuring from the start of the text: for " a b \n" the trimmed
  // view begins at 1 and has 3 bytes, so the first 4 bytes stay.
  return text.substr(0, static_cast<size_t>(trimmed.data() - text.data()) + trimmed.size());
}

std::string UseLine(const Command& command) {
  std::string line = command.decl().use;
  // The use text already begins with the command's own name, so only the parent's path goes in
  // front.
  if (command.parent() != nullptr) line = command.parent()->CommandPath() + " " + line;
  if (command.decl().flags_in_use_line && !command.AcceptedFlags().flags().empty() &&
      line.find("[flags]") == std::string::npos) {
    line += " [flags]";
  }
  return line;
}

std::string FlagLines(const std::vector<const Flag*>& flags) {
  size_t widest = 0;
  for (const Flag* flag : flags) widest = std::max(widest, leftPart(*flag).size());
  std::string lines;
  for (const Flag* flag : flags) {
    std::string left = leftPart(*flag);
    // With a widest left part of 21 bytes, one of 15 gets 21 - 15 + 3 = 9 blanks.
    lines += left + std::string(widest - left.size() + 3, ' ') + flag->usage();
    if (std::string shown = flag->DefaultForHelp(); !shown.empty()) {
      lines += " (default " + shown + ")";
    }
    lines += '\n';
  }
  return std::string(TrimTrailingSpace(lines));
}

// The optional blocks bring their leading line breaks with them, so a block that is left out
// leaves no gap, and the last line break is written once at the end.
void WriteUsage(const Command& command, base::Output& out) {
  bool lists_commands = command.HasAvailableSubCommands();
  out << "Usage:";
  if (command.Runnable()) out << "\n  " << UseLine(command);
  if (lists_commands) out << "\n  " << command.CommandPath() << " [command]";
  if (lists_commands) writeCommandList(command, out);
  if (std::vector<const Flag*> local = command.LocalFlags(); !local.empty()) {
    out << "\n\nFlags:\n" << FlagLines(local);
  }
  if (std::vector<const Flag*> inherited = command.InheritedFlags(); !inherited.empty()) {
    out << "\n\nGlobal Flags:\n" << FlagLines(inherited);
  }
  if (lists_commands) {
    out << "\n\nUse \"" << command.CommandPath()
        << " [command] --help\" for more information about a command.";
  }
  out << '\n';
}

void WriteHelp(const Command& command, base::Output& out) {
  const CommandDecl& decl = command.decl();
  std::string_view text =
      decl.long_description.empty() ? decl.short_description : decl.long_description;
  if (!text.empty()) out << TrimTrailingSpace(text) << "\n\n";
  // Hidden sub-commands count here too, unlike in the command list.
  if (command.Runnable() || !command.commands().empty()) WriteUsage(command, out);
}

}  // namespace quillet::cli
