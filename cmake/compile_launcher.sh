#!/bin/sh
# Runs one compile command of the build (usage: compile_launcher.sh <source dir> <command…>).
#
# Before: removes the precompiled header the command is about to write. Clang reads an existing
# X.pch wherever a command says `-include X`, also in the command that rebuilds X.pch, and stops
# there once that file is out of date.
#
# After: points the dependency list at this clone. A precompiled header that the compiler cache
# brought from another clone names that clone's files, and so does every object compiled with it;
# left so, the build would follow the other clone's edits (or their absence) instead of ours.
source_dir=$1
shift
previous=""
depfile=""
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then
    case "$argument" in *.pch) rm -f "$argument" ;; esac
  fi
  if [ "$previous" = "-MF" ]; then depfile=$argument; fi
  previous="$argument"
done
"$@"
status=$?
if [ "$status" -eq 0 ] && [ -n "$depfile" ] && [ -f "$depfile" ]; then
  SOURCE_DIR=$source_dir BUILD_DIR=$(pwd) perl -pi -e '
    s{(/[^\s:\\]+?)/((?:app|tests|tools|engine|plugins|bench)/[^\s:\\]+)}{
      ($1 ne $ENV{SOURCE_DIR} && -e "$ENV{SOURCE_DIR}/$2") ? "$ENV{SOURCE_DIR}/$2" : "$1/$2"
    }ge;
    s{(/[^\s:\\]+?)/(generated/[^\s:\\]+)}{
      ($1 ne $ENV{BUILD_DIR} && -e "$ENV{BUILD_DIR}/$2") ? "$ENV{BUILD_DIR}/$2" : "$1/$2"
    }ge;' "$depfile"
fi
exit "$status"
