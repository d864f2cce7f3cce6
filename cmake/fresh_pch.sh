#!/bin/sh
# Runs a compile command after removing the precompiled header it is about to write. Clang reads an
# existing X.pch wherever a command says `-include X`, also in the command that rebuilds X.pch, and
# stops there once that file is out of date.
previous=""
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then
    case "$argument" in *.pch) rm -f "$argument" ;; esac
  fi
  previous="$argument"
done
exec "$@"
