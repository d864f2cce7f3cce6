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
  # Only absolute paths are another clone's; relative ones (GCC's, from a build folder beside the
  # sources) already name this clone. A path is cut where the rest names a file of this clone: a
  # source, a header under cmake/, or a file of the build folder (generated tables, and the
  # precompiled headers under each target's CMakeFiles, whichever name the other clone's build
  # folder had).
  SOURCE_DIR=$source_dir BUILD_DIR=$(pwd) perl -pi -e '
    BEGIN {
      sub ours {
        my ($path) = @_;
        for my $rule (["$ENV{SOURCE_DIR}", qr{/(?=(?:app|tests|tools|engine|plugins|bench|cmake)/)}],
                      ["$ENV{BUILD_DIR}", qr{/(?=(?:generated|app|tests|tools|bench)/)}]) {
          my ($root, $cut) = @$rule;
          while ($path =~ m{$cut}g) {
            my $prefix = substr($path, 0, pos($path) - 1);
            last if $prefix eq $root;
            my $rest = substr($path, pos($path));
            return "$root/$rest" if -e "$root/$rest";
          }
        }
        return $path;
      }
    }
    s{(?<!\S)(/[^\s:\\]+)}{ours($1)}ge;' "$depfile"
fi
exit "$status"
