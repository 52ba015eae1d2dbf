// The help command.
#include "cli/help_command.h"

#include "base/text.h"
#include "cli/help.h"
#include "cli/resolve.h"

namespace quillet::cli {
namespace {

bool isControl(int32_t rune) { return rune < 0x20 || (rune >= 0x7F && rune <= 0x9F); }

// Decodes the word rune by rune and stops at the first one that rules backquotes out. A negative
// rune marks bytes that do not decode. An empty word passes and is shown as two backquotes.
bool canBackquote(std::string_view word) {
  while (!word.empty()) {
    size_t length = 0;
    int32_t rune = base::DecodeRune(word, &length);
    if (rune < 0 || rune == '`' || rune == 0xFEFF) return false;
    if (isControl(rune) && rune != '\t') return false;
    word.remove_prefix(length);
  }
  return true;
}

base::Status runHelp(Command& self, const std::vector<std::string>& words, Context& context) {
  Command& root = self.Root();
  // The search starts at the root and not at the help command, so the words are read as a path
  // from the top.
  Resolution found = Resolve(root, words);
  if (!found.status.ok()) {
    context.err << "Unknown help topic " << QuoteWordList(words) << '\n';
    WriteUsage(root, context.err);
    return base::Status::Ok();
  }
  // Must come before WriteHelp, which takes the command as const and lists just the flags it
  // already has.
  found.command->AttachHelpFlag();
  WriteHelp(*found.command, context.out);
  return base::Status::Ok();
}

}  // namespace

std::string QuoteWordList(const std::vector<std::string>& words) {
  std::string list = "[";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) list += ' ';
    list += canBackquote(words[i]) ? "`" + words[i] + "`" : base::Quote(words[i]);
  }
  return list + "]";
}

std::unique_ptr<Command> NewHelpCommand(std::string_view root_name) {
  CommandDecl decl;
  decl.use = "help [command]";
  decl.short_description = "Help about any command";
  // The name is copied into the description, so the view need not outlive this call.
  decl.long_description = "Help provides help for any command in the application.\nSimply type " +
                          std::string(root_name) + " help [path to command] for full details.";
  decl.run = runHelp;
  return std::make_unique<Command>(std::move(decl));
}

}  // namespace quillet::cli
