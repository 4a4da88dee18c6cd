#!/bin/sh
# Checks of what is shipped beside the program.
#   check_package.sh manual PAGE     the manual page renders without a warning
#   check_package.sh install BUILD   an install into a fresh prefix holds the
#                                    binary, the manual page and the bash
#                                    completion, which offers the commands
#   check_package.sh lintian BUILD   the Debian package that cpack makes
#                                    passes lintian without an error (skipped,
#                                    status 77, without lintian)
set -eu
case "$1" in
  manual)
    warnings=$(groff -ww -man -z "$2" 2>&1)
    if [ -n "$warnings" ]; then
      echo "$warnings"
      exit 1
    fi
    ;;
  install)
    prefix=$(mktemp -d)
    trap 'rm -rf "$prefix"' EXIT
    cmake --install "$2" --prefix "$prefix" >/dev/null
    test -x "$prefix/bin/stationedit" || { echo "no bin/stationedit"; exit 1; }
    test -f "$prefix/share/man/man1/stationedit.1.gz" ||
      { echo "no share/man/man1/stationedit.1.gz"; exit 1; }
    completion="$prefix/share/bash-completion/completions/stationedit"
    test -f "$completion" || { echo "no bash completion"; exit 1; }
    printf 'E' | "$prefix/bin/stationedit" | grep -q '^Exiting Program$'
    # The completion offers the commands, and options after a dash.
    if [ -f /usr/share/bash-completion/bash_completion ]; then
      words=$(bash -c '. /usr/share/bash-completion/bash_completion
        . "$1"
        for line in "stationedit " "stationedit --v"; do
          COMP_LINE=$line; COMP_POINT=${#line}; COMP_CWORD=1
          read -ra COMP_WORDS <<<"$line"; COMP_WORDS[1]=${COMP_WORDS[1]-}
          _stationedit
          printf "%s " "${COMPREPLY[@]}"
        done' _ "$completion")
      [ "$words" = "check diff export import history undo restore --version " ] ||
        { echo "completion offers: $words"; exit 1; }
      # After a command, the sheet files of the folder: .csv and .xlsx.
      files=$(mktemp -d)
      touch "$files/STATIONS.csv" "$files/STATIONS.xlsx" "$files/OLD.XLSX" \
        "$files/STATIONS.DB" "$files/notes.txt"
      mkdir "$files/North"
      # After history and restore, the numbers of the versions kept.
      mkdir -p "$files/North/STATIONS.history"
      touch "$files/North/STATIONS.history/0009.txt" \
        "$files/North/STATIONS.history/0009.DB" \
        "$files/North/STATIONS.history/0010.txt" \
        "$files/North/STATIONS.history/sheet-0001-STATIONS.csv"
      words=$(cd "$files" && bash -c '. /usr/share/bash-completion/bash_completion
        . "$1"
        for line in "stationedit import " "stationedit -C North check S" \
                    "stationedit -C North restore " "stationedit history 1" \
                    "stationedit import --" "stationedit import --as-is S"; do
          COMP_LINE=$line; COMP_POINT=${#line}
          read -ra COMP_WORDS <<<"$line"
          [[ $line == *" " ]] && COMP_WORDS+=("")
          COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
          _stationedit
          printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
          printf "| "
        done' _ "$completion")
      rm -rf "$files"
      [ "$words" = "North OLD.XLSX STATIONS.csv STATIONS.xlsx | STATIONS.csv STATIONS.xlsx | 10 9 |  | --as-is --confirm | STATIONS.csv STATIONS.xlsx | " ] ||
        { echo "completion after a command offers: $words"; exit 1; }
    fi
    ;;
  lintian)
    command -v lintian >/dev/null || { echo "lintian is not installed"; exit 77; }
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
    (cd "$2" && cpack -G DEB -B "$out" >/dev/null)
    # Errors fail; warnings and notes are shown.
    lintian --fail-on error "$out"/*.deb
    ;;
  *)
    echo "usage: $0 manual PAGE | install BUILD | lintian BUILD" >&2
    exit 2
    ;;
esac
