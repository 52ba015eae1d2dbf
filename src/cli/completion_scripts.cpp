// The completion scripts. Each is kept here as the text it is, with
// placeholders that CompletionScript fills in: @PROGRAM@ the command name,
// @FUNC@ the name as part of function names, @REQUEST@ the name of the
// completion request, and the directive bits by name (@NOSPACE@, @NOFILES@,
// @EXTENSIONS@, @DIRECTORIES@, @AFTERCOMMA@), so scripts and request cannot
// disagree.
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
// It reads no variable that may be unset, so it also works in a shell
// with `set -u` on.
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

# Word $1 read the way bash reads it, in REPLY: backslashes and quotes
# ('...', "...", $'...') are removed, and a quote still open at the end is
# taken as closed; with $2 = home, a leading "~" or "~/" stands for $HOME.
# Expansions ($name, $(...), patterns) stay as typed: completion runs nothing.
# Sets __@FUNC@_kept to the part of REPLY that readline keeps when it puts a
# completion in the word: up to its last unquoted character of
# COMP_WORDBREAKS, or up to the quote still open; and __@FUNC@_open to that
# quote (', " or $ for $'), empty without one.
__@FUNC@_read_word() {
    local word=$1 out= c quote= kept= quote_kept= i=0
    local escape='^(x[0-9a-fA-F]{1,2}|u[0-9a-fA-F]{1,4}|U[0-9a-fA-F]{1,8}|[0-7]{1,3}|[abeEfnrtv])'
    if [[ ${2-} == home && ($word == '~' || $word == '~/'*) ]]; then
        out=$HOME
        i=1
    fi
    while ((i < ${#word})); do
        c=${word:i:1}
        ((i++))
        case $quote in
        "'")
            if [[ $c == "'" ]]; then quote=; else out+=$c; fi
            ;;
        '"')
            if [[ $c == '"' ]]; then
                quote=
            elif [[ $c == '\' && ${word:i:1} == [\$\`\"\\$'\n'] ]]; then
                [[ ${word:i:1} == $'\n' ]] || out+=${word:i:1}
                ((i++))
            else
                out+=$c
            fi
            ;;
        '$')
            if [[ $c == "'" ]]; then
                quote=
            elif [[ $c == '\' && ${word:i} =~ $escape ]]; then
                printf -v c "\\${BASH_REMATCH[1]}"
                out+=$c
                ((i += ${#BASH_REMATCH[1]}))
            elif [[ $c == '\' && -n ${word:i:1} ]]; then
                # \\, \', \" and \? stand for the character itself.
                out+=${word:i:1}
                ((i++))
            else
                out+=$c
            fi
            ;;
        *)
            case $c in
            "'" | '"')
                quote=$c
                quote_kept=$out
                ;;
            '\')
                [[ ${word:i:1} == $'\n' ]] || out+=${word:i:1}
                ((i++))
                ;;
            '$')
                if [[ ${word:i:1} == ["'"'"'] ]]; then
                    quote=${word:i:1}
                    [[ $quote == "'" ]] && quote='$'
                    quote_kept=$out
                    ((i++))
                else
                    out+=$c
                fi
                ;;
            *)
                out+=$c
                [[ $COMP_WORDBREAKS == *"$c"* ]] && kept=$out
                ;;
            esac
            ;;
        esac
    done
    REPLY=$out
    __@FUNC@_open=$quote
    if [[ $quote ]]; then __@FUNC@_kept=$quote_kept; else __@FUNC@_kept=$kept; fi
}

# Text $1 written so that bash reads it back as it is, in REPLY, to go on
# the line after the quote $2 that is open there (', " or $ for $'; empty
# for none). With $3 = start the text begins a word, where "~" and "#" are
# special too. Commas stay as they are: without a "{" before them, which is
# escaped, they are plain characters.
__@FUNC@_quote() {
    local text=$1 c i
    REPLY=
    case $2 in
    "'")
        REPLY=${text//"'"/"'\\''"}
        return
        ;;
    '$')
        text=${text//'\'/'\\'}
        REPLY=${text//"'"/"\\'"}
        return
        ;;
    esac
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        if [[ $2 == '"' ]]; then
            case $c in
            [\"\$\`\\]) REPLY+=\\$c ;;
            # History expansion would see "!" even between double quotes.
            '!') REPLY+=\"\'!\'\" ;;
            *) REPLY+=$c ;;
            esac
            continue
        fi
        case $c in
        [[:alnum:]_./:=,@%+-]) REPLY+=$c ;;
        [[:cntrl:]])
            printf -v c %q "$c"
            REPLY+=$c
            ;;
        '~' | '#')
            if ((i == 0)) && [[ $3 == start ]]; then REPLY+=\\$c; else REPLY+=$c; fi
            ;;
        *) REPLY+=\\$c ;;
        esac
    done
}

# Whether file $1 is a directory, "~/" read as $HOME/.
__@FUNC@_is_directory() {
    local name=$1
    [[ $name == \~/* ]] && name=$HOME/${name:2}
    [[ -d $name ]]
}

# Whether file $1 ends in one of the extensions $2...; a directory does.
__@FUNC@_has_extension() {
    local name=$1 ext
    shift
    __@FUNC@_is_directory "$name" && return 0
    for ext; do
        [[ $name == *."$ext" ]] && return 0
    done
    return 1
}

# The file names that complete $1 into the array `found`: directories only
# when $2 is "dirs", else all.
__@FUNC@_find_files() {
    local cur=$1 kind=$2
    shift 2
    if declare -F _filedir >/dev/null; then
        # bash-completion's helper quotes, expands "~" and marks directories.
        # It is given no extensions: with them it misses the directories
        # after an escaped blank. The caller keeps the names that fit.
        local -a COMPREPLY=()
        if [[ $kind == dirs ]]; then
            _filedir -d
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

# Adds to COMPREPLY the file names for $cur: with the directive $1 saying so,
# for the part after its last comma; else for the part after its first "="
# when it is a flag written with its value; else for the whole word. $2 is
# "dirs" for directories only, "ext" for directories and names ending in one
# of the extensions $3..., "any" for all. Readline quotes the names it puts
# on the line, except after a comma, which its quoting would escape: those
# are quoted here.
__@FUNC@_files() {
    local directive=$1 prefix= value=$cur name after_comma=
    local -a found=()
    shift
    if ((directive & @AFTERCOMMA@)) && [[ $cur == *,* ]]; then
        prefix=${cur%,*},
        value=${cur##*,}
        after_comma=1
    elif [[ $cur == -*=* ]]; then
        prefix=${cur%%=*}=
        value=${cur#*=}
    fi
    __@FUNC@_read_word "$prefix"
    prefix=$REPLY
    # A quote left open before the comma goes on into the file name.
    case $__@FUNC@_open in
    "'" | '"') value=$__@FUNC@_open$value ;;
    '$') value="'"$value ;;
    esac
    __@FUNC@_find_files "$value" "$1"
    shift
    for name in "${found[@]}"; do
        if (($#)) && ! __@FUNC@_has_extension "$name" "$@"; then
            continue
        fi
        # Readline marks a directory only when the whole text names it.
        [[ $after_comma ]] && __@FUNC@_is_directory "$name" && name+=/
        name=$prefix$name
        [[ $name == "$kept"?* ]] || continue
        if [[ $after_comma ]]; then
            __@FUNC@_quote "${name:${#kept}}" "$open" "$start"
            COMPREPLY+=("$REPLY")
        else
            COMPREPLY+=("${name:${#kept}}")
        fi
    done
    if [[ $after_comma ]]; then
        compopt +o filenames 2>/dev/null
        [[ ${#COMPREPLY[@]} == 1 && $COMPREPLY == */ ]] && compopt -o nospace 2>/dev/null
    fi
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
    local cur word kept open start= program out directive line text i
    local -a args=() lines=() __@FUNC@_words=()
    local __@FUNC@_kept __@FUNC@_open
    COMPREPLY=()
    __@FUNC@_line_words || __@FUNC@_words=("${COMP_WORDS[@]:0:COMP_CWORD+1}")
    cur=${__@FUNC@_words[-1]}
    for ((i = 1; i < ${#__@FUNC@_words[@]} - 1; i++)); do
        __@FUNC@_read_word "${__@FUNC@_words[i]}" home
        args+=("$REPLY")
    done
    # The program typed by its path is asked itself; a bare name is the
    # one on PATH.
    program=@PROGRAM@
    if [[ ${__@FUNC@_words[0]} == */* ]]; then
        __@FUNC@_read_word "${__@FUNC@_words[0]}" home
        program=$REPLY
    fi
    # The word being completed; a "~" in it is left to the file names.
    __@FUNC@_read_word "$cur"
    word=$REPLY
    kept=$__@FUNC@_kept
    open=$__@FUNC@_open
    [[ -z $kept && -z $open ]] && start=start
    out=$("$program" @REQUEST@ "${args[@]}" "$word" 2>/dev/null </dev/null) || return 0
    mapfile -t lines <<<"$out"
    directive=${lines[-1]}
    [[ $directive =~ ^:[0-9]+$ ]] || return 0
    directive=${directive:1}
    unset 'lines[-1]'

    if ((directive & @DIRECTORIES@)); then
        __@FUNC@_files "$directive" dirs
    elif ((directive & @EXTENSIONS@)); then
        __@FUNC@_files "$directive" ext "${lines[@]}"
    elif ((${#lines[@]} == 0)); then
        ((directive & @NOFILES@)) || __@FUNC@_files "$directive" any
    else
        for line in "${lines[@]}"; do
            # A candidate is the whole word as the program reads it; readline
            # replaces only what follows the part it keeps.
            text=${line%%$'\t'*}
            [[ $text == "$kept"?* ]] || continue
            __@FUNC@_quote "${text:${#kept}}" "$open" "$start"
            text=$REPLY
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
# one level of quoting is removed, and a leading "~" or "~/" that is not
# quoted stands for $HOME.
__@FUNC@_unquote() {
    REPLY=${(Q)1}
    [[ $1 == '~' || $1 == '~/'* ]] && REPLY=$HOME${REPLY#'~'}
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
    # $PREFIX holds the word before the cursor quoted with backslashes, as
    # the candidates are compared with it.
    out=$($program @REQUEST@ "${args[@]}" "${(Q)PREFIX}" 2>/dev/null </dev/null) || return 1
    lines=(${(f)out})
    directive=$lines[-1]
    [[ $directive == :<-> ]] || return 1
    directive=${directive#:}
    lines[-1]=()

    if (( directive & (@DIRECTORIES@ | @EXTENSIONS@) || ($#lines == 0 && !(directive & @NOFILES@)) )); then
        # File names for the part after the last comma of a list value, or
        # after the "=" of a flag written with its value.
        if (( directive & @AFTERCOMMA@ )); then
            compset -P '*,'
        elif [[ $PREFIX == -*=* ]]; then
            compset -P '[^=]#='
        fi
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

# The file names that complete the word being completed, $argv[1] as typed
# and $argv[2] as fish reads it: with $argv[3] = comma, for the part after
# its last comma; else for the part after its first "=" when it is a flag
# written with its value; else for the whole word. $argv[4] is "dirs" for
# directories only, "ext" for directories and names ending in one of the
# extensions $argv[5..], "any" for all. fish compares what is printed with
# the word as it reads it.
function __@FUNC@_files --argument-names token word split kind
    set -l extensions $argv[5..-1]
    set -l prefix
    set -l value $token
    if test $split = comma; and string match -q -- '*,*' $word
        set prefix (string replace -r -- '[^,]*$' '' $word)
        # The part after the comma written again on its own, since a quote
        # may have begun before it.
        set value (string replace -r -- '^.*,' '' $word)
        test -n "$value"; and set value (string escape -- $value)
    else if string match -q -- '-*=*' $token
        set prefix (string replace -r -- '=.*' '=' $token)
        set value (string replace -r -- '^[^=]*=' '' $token)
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

# Word $argv[1] as fish reads it, with a leading "~" or "~/" read as $HOME
# unless $argv[2], the word as typed, shows that "~" quoted.
function __@FUNC@_home --argument-names word typed
    if not string match -q -r -- '^~(/|$)' $word
        printf '%s\n' $word
        return
    end
    if test -n "$typed"; and not string match -q -- '~*' $typed
        set -l read (string unescape -- $typed)
        if test "$read" = "$word"
            printf '%s\n' $word
            return
        end
    end
    string replace -- '~' $HOME $word
end

function __@FUNC@_candidates
    # The words before the cursor as the program will receive them, the same
    # words as typed where they can be told apart, and the word being
    # completed, as typed and as fish reads it.
    set -l args (commandline -opc)
    set -l typed (string match -ra -- '(?:[^\s\'"\\\\]|\\\\.|\'(?:[^\'\\\\]|\\\\.)*\'?|"(?:[^"\\\\]|\\\\.)*"?)+' (commandline -pc))
    set -l token (commandline -ct)
    set -l word (string unescape -- "$token"); or set word $token
    for i in (seq (count $args))
        set args[$i] (__@FUNC@_home $args[$i] "$typed[$i]")
    end
    set -l program @PROGRAM@
    # The program typed by its path is asked itself; a bare name is the one
    # on PATH.
    string match -q -- '*/*' $args[1]; and set program $args[1]
    set -e args[1]
    set -l lines (command $program @REQUEST@ $args "$word" 2>/dev/null </dev/null); or return
    string match -q -r -- '^:[0-9]+$' $lines[-1]; or return
    set -l directive (string sub -s 2 -- $lines[-1])
    set -e lines[-1]
    set -l split none
    test (math "bitand($directive, @AFTERCOMMA@)") -ne 0; and set split comma

    if test (math "bitand($directive, @DIRECTORIES@)") -ne 0
        __@FUNC@_files "$token" "$word" $split dirs
    else if test (math "bitand($directive, @EXTENSIONS@)") -ne 0
        __@FUNC@_files "$token" "$word" $split ext $lines
    else if not set -q lines[1]
        test (math "bitand($directive, @NOFILES@)") -ne 0; or __@FUNC@_files "$token" "$word" $split any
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
    # File names only for a whole word: in PowerShell a comma is an operator,
    # and the part after one is offered nothing.
    if ($directive -band @AFTERCOMMA@) {
        $files = $false
        $candidates = @()
    }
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
        # The typographic quotes U+2018 to U+201E are quotes to PowerShell too,
        # and the single ones end a single-quoted string: each is doubled.
        if ($insert -match '[\s''"`$;,(){}|&<>@#\u2018-\u201E]') {
            $insert = "'" + ($insert -replace '[''\u2018-\u201B]', '$0$0') + "'"
        }
        [System.Management.Automation.CompletionResult]::new($insert, $text, 'ParameterValue', $description)
    }
}
)SCRIPT";

// Finds each `from` in `text` left to right and puts `to` in its place. `text` is taken by value,
// so the caller decides whether it is copied or moved in, and the edits are made in that one
// buffer. `from` must not be empty: an empty pattern matches at each position, and as `to` goes in
// before the character found, the search would meet the same spot again and the loop would not
// end. `from` and `to` are views, so what they point to must outlive the call.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes just behind the inserted text, so a `to` that contains `from` is not
  // expanded again and the loop ends. Example: with "@FUNC@" to "xy" in "a@FUNC@b@FUNC@", the
  // first match is at 1 and gives "axyb@FUNC@"; the search goes on from 1 + 2 = 3, finds the
  // second match at 4 and gives "axybxy"; the next search starts at 6, the end of the text, which
  // `find` accepts and answers with npos.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    // `replace` takes out from.size() characters and moves the tail when `to` has another length,
    // so a position found before this call no longer fits the text. That is why the loop works out
    // its next start from to.size() and not from from.size().
    text.replace(at, from.size(), to);
  }
  // Returning a by-value parameter moves it, so the buffer goes back to the caller without a copy.
  // A text without a match comes back as it was.
  return text;
}

// Picks the raw template for a shell, its placeholders still in it; the text is usable only after
// CompletionScript has filled them. The pointer refers to a constant that lives as long as the
// program, so nobody frees it. The templates are raw literals: a \t or \n in them stays two
// characters for the shell to interpret, and the SCRIPT delimiter is needed because script text
// may itself contain a closing parenthesis followed by a quote, as the _files -g line of the zsh
// script does.
const char* scriptText(Shell shell) {
  // There is no default label, so a compiler that checks switches over enumerations can point out
  // a shell added to the enumeration without a template here.
  switch (shell) {
    // The bash script takes the last line of the answer as the directive and offers nothing unless
    // it is ":" and digits. For an answer of "build", a tab, "Build it", then ":2", the directive
    // is 2 and one line is left; bits 8 and 4 are clear, so the line goes through the candidate
    // loop and "build" is offered. With no line left, the same 2 has the no-files bit set, so no
    // file names are offered either. The script quotes its candidates itself, since it turns on
    // readline's filename handling for file names alone.
    case Shell::kBash:
      return kBashScript;
    // The literal has to start with "#compdef" right after its opening parenthesis: zsh's
    // completion system looks for that tag on the first line of a file in $fpath, and a line break
    // before it would hide it. After the directive is split off, an answer of ":0" without
    // candidates leads to _files, since no lines are left and the no-files bit is clear; ":2"
    // without candidates makes the function return 1, with nothing offered.
    case Shell::kZsh:
      return kZshScript;
    // The fish script prints its candidates and has no option to leave out the blank after one, so
    // it handles the no-space bit by printing a second candidate. For the sole line "key=" with
    // directive 3 (1 for no space, 2 for no files) it prints "key=" and "key=.", and fish puts in
    // only the common part "key=". With two or more candidates the lines are printed unchanged.
    // File names come from fish itself and are filtered in the script by directory or extension.
    case Shell::kFish:
      return kFishScript;
    // The PowerShell script is the one template without @FUNC@ and @NOSPACE@: it registers a
    // script block and defines no named functions, so those two fills find nothing to replace in
    // it. The after-comma bit wins over the file bits here. For directive 20 (16 for after comma,
    // 4 for extensions), 20 -band 12 first turns $files on, then the test of 16 turns it off and
    // empties the candidates, so the word typed is offered back in place of file names.
    case Shell::kPowershell:
      return kPowershellScript;
  }
  // Reached only when `shell` holds a value that is none of the four cases, for instance one made
  // by a cast. The return is needed all the same: flowing off the end of a function that returns a
  // value is undefined behaviour.
  return "";
}

}  // namespace

// Turns a program name into text that can be part of a function or variable name, by changing
// bytes and never adding or removing one. "quillet" stays as it is and "my-tool" becomes
// "my_tool". The mapping is not reversible: "my-tool" and "my.tool" give the same identifier, so
// their scripts would define functions of the same names in one shell. A leading digit is kept,
// which is enough for the templates because they put at least one underscore before @FUNC@
// wherever it names a function or variable: "7z" gives "__7z_complete".
std::string ScriptIdentifier(std::string_view program) {
  // A copy is needed because the view is read-only and the caller still uses the unchanged name:
  // CompletionScript fills @PROGRAM@ with it.
  std::string identifier(program);
  // Goes by bytes, not by characters, and through a reference so that the assignment below changes
  // the string itself. A character that takes two bytes in UTF-8 therefore becomes two
  // underscores.
  for (char& c : identifier) {
    // The ranges are spelled out so that the result does not depend on the locale, as isalnum
    // would. They also hold whether `char` is signed or not: a byte from 0x80 up compares as
    // negative or as above 127, and is outside the ranges both ways. The bytes kept are the ones
    // that IsVariableNameByte in base/text.h accepts.
    bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    // "@" is among the bytes replaced, so an identifier can never contain a placeholder that a
    // later fill would expand.
    if (!keep) c = '_';
  }
  // Has the same length in bytes as `program`. Passing the result in again gives it back
  // unchanged, since each byte is by now one that is kept.
  return identifier;
}

// Builds the script by taking the shell's template and running one replaceAll over it for each
// placeholder. `program` goes in exactly as given, and in places without quotes, such as the last
// line of the bash script, so it must be a name that the shells read as one plain word. For
// "my-tool" that line becomes "complete -F __my_tool_complete my-tool": the function gets the
// identifier, the registration the real name. `descriptions` changes nothing but the name of the
// request; the scripts handle lines with and without a tab alike.
std::string CompletionScript(Shell shell, std::string_view program, bool descriptions) {
  // The values are owned strings because the results of std::to_string and ScriptIdentifier are
  // temporaries: a view of them would dangle once the table is built. The placeholders can be
  // views, since they point to literals. The bits come out as the decimals 1, 2, 4, 8 and 16, so
  // "((directive & @AFTERCOMMA@))" in the bash script becomes "((directive & 16))". A new
  // placeholder needs a row here, and a new directive bit needs a row, handling in each template
  // and an entry in DirectiveWording.
  const std::pair<std::string_view, std::string> fills[] = {
      {"@PROGRAM@", std::string(program)},
      {"@FUNC@", ScriptIdentifier(program)},
      {"@REQUEST@", std::string(descriptions ? kCompleteName : kCompleteNoDescName)},
      {"@NOSPACE@", std::to_string(kDirectiveNoSpace)},
      {"@NOFILES@", std::to_string(kDirectiveNoFiles)},
      {"@EXTENSIONS@", std::to_string(kDirectiveFileExtensions)},
      {"@DIRECTORIES@", std::to_string(kDirectiveDirectories)},
      {"@AFTERCOMMA@", std::to_string(kDirectiveFilesAfterComma)},
  };
  // Copies the template, so the constant keeps its placeholders and the next call can fill it for
  // another program or request name. The copy is made from a C string and stops at the first NUL
  // character, so a template must not contain one.
  std::string script = scriptText(shell);
  // Each pass scans the whole script, including what earlier passes put in, so the order of the
  // rows would matter if a value contained a later placeholder. The identifier, the request names
  // and the decimals contain no "@"; `program` is the one value taken from the caller unchanged. A
  // placeholder that the template does not use is passed over, and one that has no row stays in
  // the script as it is, without an error.
  for (const auto& [placeholder, value] : fills) {
    // The move hands the buffer to replaceAll and the assignment takes it back, so the script is
    // not copied again for each of the eight rows. `script` has no reliable content between the
    // two, which does no harm because the same statement sets it again.
    script = replaceAll(std::move(script), placeholder, value);
  }
  // The text ends with a line break, as each template does, so it can be written to a file or a
  // pipe as it is.
  return script;
}

}  // namespace quillet::cli
