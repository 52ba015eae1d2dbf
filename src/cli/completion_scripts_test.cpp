#include "cli/completion_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillet::cli {
namespace {

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Whether `text` holds a placeholder: "@", capital letters, "@".
bool holdsPlaceholder(std::string_view text) {
  for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    size_t end = at + 1;
    while (end < text.size() && text[end] >= 'A' && text[end] <= 'Z') ++end;
    if (end > at + 1 && end < text.size() && text[end] == '@') return true;
  }
  return false;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(HoldsPlaceholderTest, FindsOnlyCapitalsBetweenAts) {
  EXPECT_TRUE(holdsPlaceholder("a @FUNC@ b"));
  EXPECT_FALSE(holdsPlaceholder("user@host, @ @@, @a@, $words[@]"));
}

TEST(ScriptIdentifierTest, KeepsOnlyIdentifierBytes) {
  EXPECT_EQ(ScriptIdentifier("quillet"), "quillet");
  EXPECT_EQ(ScriptIdentifier("my-tool.v2"), "my_tool_v2");
  EXPECT_EQ(ScriptIdentifier("x\xc3\xa9"), "x__");
}

struct ShellCase {
  const char* name;
  Shell shell;
  std::string registration;  // how the script hands its function to the shell
};

TEST(CompletionScriptTest, RegistersFunctionAndAsksTheRightRequest) {
  const ShellCase cases[] = {
      {"bash", Shell::kBash, "\ncomplete -F __my_tool_complete my-tool\n"},
      {"zsh", Shell::kZsh, "\n    compdef _my_tool my-tool\n"},
      {"fish", Shell::kFish, "\ncomplete -c my-tool -f -a '(__my_tool_candidates)'\n"},
      {"powershell", Shell::kPowershell,
       "\nRegister-ArgumentCompleter -Native -CommandName 'my-tool' -ScriptBlock {\n"},
  };
  for (const ShellCase& c : cases) {
    std::string with = CompletionScript(c.shell, "my-tool", true);
    std::string without = CompletionScript(c.shell, "my-tool", false);
    EXPECT_TRUE(holds(with, c.registration)) << c.name;
    EXPECT_TRUE(with.starts_with("#")) << c.name;
    EXPECT_TRUE(with.ends_with("\n")) << c.name;
    // Every placeholder is filled in.
    EXPECT_FALSE(holdsPlaceholder(with)) << c.name;
    EXPECT_TRUE(holds(with, "__complete")) << c.name;
    EXPECT_FALSE(holds(with, "__completeNoDesc")) << c.name;
    EXPECT_TRUE(holds(without, "__completeNoDesc")) << c.name;
    EXPECT_EQ(replaceAll(without, "__completeNoDesc", "__complete"), with) << c.name;
  }
}

TEST(CompletionScriptTest, ZshScriptIsACompdefFile) {
  std::string script = CompletionScript(Shell::kZsh, "quillet", true);
  EXPECT_TRUE(script.starts_with("#compdef quillet\n"));
}

// PowerShell is not packaged for the test machines, so its script is checked
// as text: the request it runs, the words it passes, and the silenced errors.
TEST(CompletionScriptTest, PowershellScriptRunsTheRequest) {
  std::string script = CompletionScript(Shell::kPowershell, "quillet", false);
  EXPECT_TRUE(holds(script, "$lines = @(& 'quillet' '__completeNoDesc' @words 2>$null)\n"));
  // An empty word is passed as such, also where PowerShell would drop it.
  EXPECT_TRUE(holds(script, "$words += ''\n"));
  EXPECT_TRUE(holds(script, "if ($_ -eq '') { '\"\"' } else { $_ }"));
  // Only the request's own lines are read: the directive last.
  EXPECT_TRUE(holds(script, "$lines[-1] -notmatch '^:(\\d+)$'"));
  EXPECT_TRUE(holds(script, "$candidates = $lines[0..($lines.Count - 2)]"));
  EXPECT_TRUE(holds(script, "$directive -band (8 -bor 4)"));
  // No file names for the part of a list after a comma.
  EXPECT_TRUE(holds(script, "if ($directive -band 16) {\n        $files = $false\n"));
}

// A candidate was put on the line in single quotes with only the ASCII one
// doubled, but by PowerShell's quoting rules U+2018 to U+201B end a
// single-quoted string too: a section named x\u2019;cmd;\u2019 in a
// configuration file would run cmd once the completed line was entered, and
// one with a lone typographic quote could leave the line unclosed. Every
// quote character now makes a candidate quoted, and every single one is
// doubled.
TEST(CompletionScriptTest, PowershellQuotesCandidatesWithTypographicQuotes) {
  std::string script = CompletionScript(Shell::kPowershell, "quillet", true);
  EXPECT_TRUE(holds(script, "if ($insert -match '[\\s''\"`$;,(){}|&<>@#\\u2018-\\u201E]') {"));
  EXPECT_TRUE(
      holds(script, "$insert = \"'\" + ($insert -replace '[''\\u2018-\\u201B]', '$0$0') + \"'\""));
}

}  // namespace
}  // namespace quillet::cli
