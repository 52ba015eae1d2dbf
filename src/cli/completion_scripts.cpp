// The completion scripts. Each is kept here as the text it is, with
// placeholders that CompletionScript fills in: @PROGRAM@ the command name,
// @FUNC@ the name as part of function names, @REQUEST@ the name of the
// completion request, and the directive bits by name (@NOSPACE@, @NOFILES@,
// @EXTENSIONS@, @DIRECTORIES@), so scripts and request cannot disagree.
#include "cli/completion_scripts.h"

#include <string>
#include <utility>

#include "cli/candidates.h"
#include "cli/completion.h"

namespace quillet::cli {
namespace {

// bash: one function registered with `complete -F`. It rebuilds the words
// bash split at "=" and ":", asks the program, and completes file names with
// bash-completion's _filedir when that is loaded, with compgen otherwise.
constexpr char kBashScript[] = R"SCRIPT(# bash completion for @PROGRAM@
#
# Load it into the current shell with
#     source <(@PROGRAM@ completion bash)
# or save it where bash-completion looks for completions. It works with and
# without the bash-completion package.

# The words of the command line before the cursor, joined again where bash
# split them at a character of COMP_WORDBREAKS such as "=" or ":", in the
# array __@FUNC@_words; the last is the word being completed. Fails when the
# words do not match the line.
__@FUNC@_line_words() {
    local line=${COMP_LINE:0:COMP_POINT} word i glued
    __@FUNC@_words=()
    for ((i = 0; i <= COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        glued=1
        if [[ $line =~ ^[[:space:]]+ ]]; then
            glued=0
            line=${line:${#BASH_REMATCH[0]}}
        fi
        if ((i == COMP_CWORD)); then
            word=$line
        elif [[ $line == "$word"* ]]; then
            line=${line:${#word}}
        else
            return 1
        fi
        if ((glued && i > 0)); then
            __@FUNC@_words[-1]+=$word
        else
            __@FUNC@_words+=("$word")
        fi
    done
}

# A word typed before the cursor as the program will receive it, in REPLY:
# quotes around the whole word and a leading "~/" are undone; other forms
# stay as typed.
__@FUNC@_unquote() {
    REPLY=$1
    case $REPLY in
    \'*\') [[ ${REPLY:1:-1} == *\'* ]] || REPLY=${REPLY:1:-1} ;;
    \"*\") [[ ${REPLY:1:-1} == *[\"\$\`\\]* ]] || REPLY=${REPLY:1:-1} ;;
    \~/*) REPLY=$HOME/${REPLY:2} ;;
    esac
}

# The part of candidate $1 that replaces the word being completed, in REPLY:
# readline replaces only what follows the last word-break character of $cur,
# so what stands before it is dropped.
__@FUNC@_replacement() {
    local tail=${cur##*[$COMP_WORDBREAKS]}
    REPLY=${1#"${cur%"$tail"}"}
}

# Whether file $1 ends in one of the extensions $2...; a directory does.
__@FUNC@_has_extension() {
    local name=$1 ext
    shift
    [[ $name == \~/* ]] && name=$HOME/${name:2}
    [[ -d $name ]] && return 0
    for ext; do
        [[ $name == *."$ext" ]] && return 0
    done
    return 1
}

# The file names that complete $1 into the array `found`: $2 is "dirs" for
# directories only, "ext" for directories and names ending in one of the
# extensions $3..., "any" for all.
__@FUNC@_find_files() {
    local cur=$1 kind=$2 pattern
    shift 2
    if declare -F _filedir >/dev/null; then
        # bash-completion's helper quotes, expands "~" and marks directories.
        local -a COMPREPLY=()
        if [[ $kind == dirs ]]; then
            _filedir -d
        elif [[ $kind == ext ]]; then
            printf -v pattern '%s|' "$@"
            _filedir "${pattern%|}"
        else
            _filedir
        fi
        found=("${COMPREPLY[@]}")
    else
        if [[ $kind == dirs ]]; then
            mapfile -t found < <(compgen -d -- "$cur")
        else
            mapfile -t found < <(compgen -f -- "$cur")
        fi
        compopt -o filenames 2>/dev/null
    fi
}

# Adds to COMPREPLY the file names for $cur, or for the part after its first
# "=" when it is a flag written with its value; $1... as for _find_files.
__@FUNC@_files() {
    local prefix= value=$cur name
    local -a found=()
    if [[ $cur == -*=* ]]; then
        prefix=${cur%%=*}=
        value=${cur#*=}
    fi
    __@FUNC@_find_files "$value" "$@"
    shift
    for name in "${found[@]}"; do
        # The helper also takes extensions in upper case, which the program
        # does not read.
        if (($#)) && ! __@FUNC@_has_extension "$name" "$@"; then
            continue
        fi
        __@FUNC@_replacement "$prefix$name"
        COMPREPLY+=("$REPLY")
    done
}

# Candidates "text<TAB>description" in COMPREPLY, written for the list bash
# shows: the texts in a column, each description beside its text.
__@FUNC@_show_descriptions() {
    local width=0 entry text columns=${COLUMNS:-80}
    local -a shown=()
    for entry in "${COMPREPLY[@]}"; do
        text=${entry%%$'\t'*}
        ((${#text} > width)) && width=${#text}
    done
    for entry in "${COMPREPLY[@]}"; do
        if [[ $entry == *$'\t'* ]]; then
            printf -v entry '%-*s  (%s)' "$width" "${entry%%$'\t'*}" "${entry#*$'\t'}"
        fi
        ((${#entry} < columns)) || entry=${entry:0:columns-1}
        shown+=("$entry")
    done
    COMPREPLY=("${shown[@]}")
}

__@FUNC@_complete() {
    local cur program out directive line text i
    local -a args=() lines=() __@FUNC@_words=()
    COMPREPLY=()
    __@FUNC@_line_words || __@FUNC@_words=("${COMP_WORDS[@]:0:COMP_CWORD+1}")
    cur=${__@FUNC@_words[-1]}
    for ((i = 1; i < ${#__@FUNC@_words[@]} - 1; i++)); do
        __@FUNC@_unquote "${__@FUNC@_words[i]}"
        args+=("$REPLY")
    done
    # The program typed by its path is asked itself; a bare name is the
    # one on PATH.
    program=@PROGRAM@
    if [[ ${__@FUNC@_words[0]} == */* ]]; then
        __@FUNC@_unquote "${__@FUNC@_words[0]}"
        program=$REPLY
    fi
    out=$("$program" @REQUEST@ "${args[@]}" "$cur" 2>/dev/null </dev/null) || return 0
    mapfile -t lines <<<"$out"
    directive=${lines[-1]}
    [[ $directive =~ ^:[0-9]+$ ]] || return 0
    directive=${directive:1}
    unset 'lines[-1]'

    if ((directive & @DIRECTORIES@)); then
        __@FUNC@_files dirs
    elif ((directive & @EXTENSIONS@)); then
        __@FUNC@_files ext "${lines[@]}"
    elif ((${#lines[@]} == 0)); then
        ((directive & @NOFILES@)) || __@FUNC@_files any
    else
        for line in "${lines[@]}"; do
            __@FUNC@_replacement "${line%%$'\t'*}"
            [[ $REPLY ]] || continue
            printf -v text '%q' "$REPLY"
            [[ $line == *$'\t'* ]] && text+=$'\t'${line#*$'\t'}
            COMPREPLY+=("$text")
        done
        # Descriptions only when bash lists the candidates, never where one
        # is put on the line.
        if ((${#COMPREPLY[@]} > 1 && COMP_TYPE == 63)); then
            __@FUNC@_show_descriptions
        else
            COMPREPLY=("${COMPREPLY[@]%%$'\t'*}")
        fi
    fi
    ((directive & @NOSPACE@)) && compopt -o nospace 2>/dev/null
    return 0
}

complete -F __@FUNC@_complete @PROGRAM@
)SCRIPT";

// zsh: a #compdef function that works both from $fpath and when sourced;
// candidates with descriptions go through _describe, file names through
// _files.
constexpr char kZshScript[] = R"SCRIPT(#compdef @PROGRAM@
# zsh completion for @PROGRAM@
#
# Load it into the current shell with
#     source <(@PROGRAM@ completion zsh)
# after compinit, or save it as _@PROGRAM@ in a directory of $fpath.

# A word typed before the cursor as the program will receive it, in REPLY:
# one level of quoting is removed and a leading "~/" expanded.
__@FUNC@_unquote() {
    REPLY=${(Q)1}
    [[ $REPLY == '~/'* ]] && REPLY=$HOME/${REPLY#'~/'}
}

_@FUNC@() {
    emulate -L zsh
    setopt extended_glob
    local program out directive line name i REPLY
    local -a args lines candidates nospace
    for ((i = 2; i < CURRENT; i++)); do
        __@FUNC@_unquote $words[i]
        args+=("$REPLY")
    done
    # The program typed by its path is asked itself; a bare name is the one
    # on PATH.
    program=@PROGRAM@
    if [[ $words[1] == */* ]]; then
        __@FUNC@_unquote $words[1]
        program=$REPLY
    fi
    out=$($program @REQUEST@ "${args[@]}" "$PREFIX" 2>/dev/null </dev/null) || return 1
    lines=(${(f)out})
    directive=$lines[-1]
    [[ $directive == :<-> ]] || return 1
    directive=${directive#:}
    lines[-1]=()

    if (( directive & (@DIRECTORIES@ | @EXTENSIONS@) || ($#lines == 0 && !(directive & @NOFILES@)) )); then
        # A flag written with its value: file names for the part after "=".
        [[ $PREFIX == -*=* ]] && compset -P '[^=]#='
        if (( directive & @DIRECTORIES@ )); then
            _files -/
        elif (( directive & @EXTENSIONS@ && $#lines )); then
            # The qualifier (-.) keeps plain files, and keeps a one-name group
            # such as (json) from being read as a qualifier itself.
            _files -g "*.(${(j:|:)${(@b)lines}})(-.)"
        else
            _files
        fi
        return
    fi
    (( $#lines )) || return 1
    for line in $lines; do
        # _describe reads "name:description", so a colon in a name is escaped.
        name=${${line%%$'\t'*}//:/\\:}
        if [[ $line == *$'\t'* ]]; then
            candidates+=("$name:${line#*$'\t'}")
        else
            candidates+=("$name")
        fi
    done
    (( directive & @NOSPACE@ )) && nospace=(-S '')
    _describe -t @FUNC@ '@PROGRAM@ completions' candidates "${nospace[@]}"
}

if [[ $funcstack[1] == _@FUNC@ ]]; then
    # Loaded from $fpath by the completion system: complete now.
    _@FUNC@ "$@"
elif (( $+functions[compdef] )); then
    compdef _@FUNC@ @PROGRAM@
else
    print -u2 "@PROGRAM@ completion: run 'autoload -U compinit; compinit' first"
fi
)SCRIPT";

// fish: a function that prints the candidates for `complete -a`, file names
// included, since the registration turns fish's own file names off.
constexpr char kFishScript[] = R"SCRIPT(# fish completion for @PROGRAM@
#
# Load it into the current shell with
#     @PROGRAM@ completion fish | source
# or save it as ~/.config/fish/completions/@PROGRAM@.fish

# The file names that complete the word $argv[1], or the part after its
# first "=" when it is a flag written with its value: $argv[2] is "dirs" for
# directories only, "ext" for directories and names ending in one of the
# extensions $argv[3..], "any" for all.
function __@FUNC@_files --argument-names word kind
    set -l extensions $argv[3..-1]
    set -l prefix
    set -l value $word
    if string match -q -- '-*=*' $word
        set prefix (string replace -r -- '=.*' '=' $word)
        set value (string replace -r -- '^[^=]*=' '' $word)
    end
    # fish's own file names, as for a command it knows nothing about.
    for name in (complete -C"__@FUNC@_no_such_command $value")
        set name (string replace -r -- '\t.*' '' $name)
        if not string match -q -- '*/' $name
            test $kind = dirs; and continue
            if test $kind = ext; and set -q extensions[1]
                string match -q -r -- '\.('(string join '|' (string escape --style=regex -- $extensions))')$' $name
                or continue
            end
        end
        printf '%s%s\n' $prefix $name
    end
end

function __@FUNC@_candidates
    # The words before the cursor as the program will receive them, and the
    # word being completed as typed so far.
    set -l args (commandline -opc)
    set -l word (commandline -ct)
    set -l program @PROGRAM@
    # The program typed by its path is asked itself; a bare name is the one
    # on PATH.
    string match -q -- '*/*' $args[1]; and set program $args[1]
    set -e args[1]
    for i in (seq (count $args))
        string match -q -- '~/*' $args[$i]; and set args[$i] $HOME/(string sub -s 3 -- $args[$i])
    end
    string match -q -- '~/*' $program; and set program $HOME/(string sub -s 3 -- $program)
    set -l lines (command $program @REQUEST@ $args "$word" 2>/dev/null </dev/null); or return
    string match -q -r -- '^:[0-9]+$' $lines[-1]; or return
    set -l directive (string sub -s 2 -- $lines[-1])
    set -e lines[-1]

    if test (math "bitand($directive, @DIRECTORIES@)") -ne 0
        __@FUNC@_files $word dirs
    else if test (math "bitand($directive, @EXTENSIONS@)") -ne 0
        __@FUNC@_files $word ext $lines
    else if not set -q lines[1]
        test (math "bitand($directive, @NOFILES@)") -ne 0; or __@FUNC@_files $word any
    else if test (count $lines) -eq 1; and test (math "bitand($directive, @NOSPACE@)") -ne 0
        # fish puts a blank after a sole candidate; with a second one that
        # only adds to it, the line gets the common part, without a blank.
        set -l text (string replace -r -- '\t.*' '' $lines[1])
        printf '%s\n' $lines[1] $text.
    else
        printf '%s\n' $lines
    end
end

complete -c @PROGRAM@ -e
complete -c @PROGRAM@ -f -a '(__@FUNC@_candidates)'
)SCRIPT";

// PowerShell: a native argument completer that turns the request's lines into
// CompletionResults.
constexpr char kPowershellScript[] = R"SCRIPT(# powershell completion for @PROGRAM@
#
# Load it into the current session with
#     @PROGRAM@ completion powershell | Out-String | Invoke-Expression
# or add that line to your PowerShell profile.

Register-ArgumentCompleter -Native -CommandName '@PROGRAM@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # The words after the program name that stand before the cursor, as the
    # program will receive them; the word being completed is the last, an
    # empty one when a blank stands before the cursor.
    $words = @()
    $lastEnd = $CommandAst.CommandElements[0].Extent.EndOffset
    foreach ($element in ($CommandAst.CommandElements | Select-Object -Skip 1)) {
        if ($element.Extent.StartOffset -ge $CursorPosition) { break }
        if ($element -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
            $words += $element.Value
        } else {
            $words += $element.Extent.Text
        }
        $lastEnd = $element.Extent.EndOffset
    }
    if ($words.Count -eq 0 -or $lastEnd -lt $CursorPosition) {
        $words += ''
    } else {
        $words[-1] = $WordToComplete
    }
    $word = $words[-1]

    # Before PowerShell 7.3, and in its legacy mode, an empty argument does
    # not reach a native program unless written as a pair of quotes.
    if ($PSVersionTable.PSVersion -lt [version]'7.3' -or $PSNativeCommandArgumentPassing -eq 'Legacy') {
        $words = @($words | ForEach-Object { if ($_ -eq '') { '""' } else { $_ } })
    }
    $lines = @(& '@PROGRAM@' '@REQUEST@' @words 2>$null)
    if ($lines.Count -eq 0 -or $lines[-1] -notmatch '^:(\d+)$') { return }
    $directive = [int]$Matches[1]
    $candidates = @()
    if ($lines.Count -gt 1) { $candidates = $lines[0..($lines.Count - 2)] }

    $files = ($directive -band (@DIRECTORIES@ -bor @EXTENSIONS@)) -or
        ($candidates.Count -eq 0 -and -not ($directive -band @NOFILES@))
    if ($files) {
        # A flag written with its value: file names for the part after "=".
        $prefix = ''
        $value = $word
        if ($word -match '^(-[^=]*=)(.*)$') {
            $prefix = $Matches[1]
            $value = $Matches[2]
        }
        $extensions = @()
        if ($directive -band @EXTENSIONS@) { $extensions = @($candidates | ForEach-Object { '.' + $_ }) }
        [System.Management.Automation.CompletionCompleters]::CompleteFilename($value) | Where-Object {
            $_.ResultType -eq 'ProviderContainer' -or (-not ($directive -band @DIRECTORIES@) -and
                ($extensions.Count -eq 0 -or $extensions -ccontains [System.IO.Path]::GetExtension($_.ListItemText)))
        } | ForEach-Object {
            [System.Management.Automation.CompletionResult]::new(
                $prefix + $_.CompletionText, $_.ListItemText, $_.ResultType, $_.ToolTip)
        }
        return
    }
    if ($candidates.Count -eq 0) {
        # Something must be offered, or PowerShell falls back on file names.
        $same = if ($word -ne '') { $word } else { ' ' }
        return [System.Management.Automation.CompletionResult]::new($same, ' ', 'ParameterValue', ' ')
    }
    # PowerShell puts no blank after a completion, so "no space" holds by itself.
    foreach ($line in $candidates) {
        $text, $description = $line -split "`t", 2
        if (-not $description) { $description = $text }
        $insert = $text
        if ($insert -match '[\s''"`$;,(){}|&<>@#]') { $insert = "'" + ($insert -replace "'", "''") + "'" }
        [System.Management.Automation.CompletionResult]::new($insert, $text, 'ParameterValue', $description)
    }
}
)SCRIPT";

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

const char* scriptText(Shell shell) {
  switch (shell) {
    case Shell::kBash:
      return kBashScript;
    case Shell::kZsh:
      return kZshScript;
    case Shell::kFish:
      return kFishScript;
    case Shell::kPowershell:
      return kPowershellScript;
  }
  return "";
}

}  // namespace

std::string ScriptIdentifier(std::string_view program) {
  std::string identifier(program);
  for (char& c : identifier) {
    bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!keep) c = '_';
  }
  return identifier;
}

std::string CompletionScript(Shell shell, std::string_view program, bool descriptions) {
  const std::pair<std::string_view, std::string> fills[] = {
      {"@PROGRAM@", std::string(program)},
      {"@FUNC@", ScriptIdentifier(program)},
      {"@REQUEST@", std::string(descriptions ? kCompleteName : kCompleteNoDescName)},
      {"@NOSPACE@", std::to_string(kDirectiveNoSpace)},
      {"@NOFILES@", std::to_string(kDirectiveNoFiles)},
      {"@EXTENSIONS@", std::to_string(kDirectiveFileExtensions)},
      {"@DIRECTORIES@", std::to_string(kDirectiveDirectories)},
  };
  std::string script = scriptText(shell);
  for (const auto& [placeholder, value] : fills) {
    script = replaceAll(std::move(script), placeholder, value);
  }
  return script;
}

}  // namespace quillet::cli
