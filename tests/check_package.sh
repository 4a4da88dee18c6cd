#!/bin/sh
# Checks of what is shipped beside the program.
#   check_package.sh manual PAGE     the manual page renders without a warning
#   check_package.sh install BUILD   an install into a fresh prefix holds the
#                                    binary and the manual page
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
    test -f "$prefix/share/man/man1/stationedit.1" ||
      { echo "no share/man/man1/stationedit.1"; exit 1; }
    printf 'E' | "$prefix/bin/stationedit" | grep -q '^Exiting Program$'
    ;;
  *)
    echo "usage: $0 manual PAGE | install BUILD" >&2
    exit 2
    ;;
esac
