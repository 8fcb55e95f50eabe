#!/usr/bin/env bash
# Runs check_includes.sh on a small tree with one include at a time and
# compares its verdict with the expected one.
set -uo pipefail
check=$(dirname "$0")/check_includes.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

for header in shell/shell.h documents/documents.h editing/editing.h filesearch/filesearch.h \
              common/globals.h platform/pmwin.h platform/testhooks/pmscript.h platform/dos/dosinternal.h \
              platform/qt/windowinternals.h platform/mle/view/mleclass.h platform/init/benchhooks.h \
              mle/codepages/codepages.h mle/model/textdoc.h mle/editor/editor.h; do
  mkdir -p "$tree/src/${header%/*}"
  : > "$tree/src/$header"
done

# verdict  file  include
cases=(
  "pass documents/a.cpp  #include \"documents.h\""
  "pass documents/a.cpp  #include \"common/globals.h\""
  "pass documents/a.cpp  #include \"pmwin.h\""
  "pass documents/a.cpp  #include <vector>"
  "pass shell/a.cpp      #include \"../documents/documents.h\""
  "fail documents/a.cpp  #include \"../shell/shell.h\""
  "fail documents/a.cpp  #include <shell/shell.h>"
  "fail documents/a.cpp  #include \"../filesearch/filesearch.h\""
  "fail common/a.cpp     #include \"editing/editing.h\""
  "fail documents/a.cpp  #include \"qt/windowinternals.h\""
  "pass platform/qt/a.cpp        #include \"../pmwin.h\""
  "pass platform/qt/a.cpp        #include \"windowinternals.h\""
  "pass platform/qt/a.cpp        #include \"testhooks/pmscript.h\""
  "pass platform/mle/view/a.cpp  #include \"qt/windowinternals.h\""
  "pass platform/init/a.cpp      #include \"mle/view/mleclass.h\""
  "fail platform/qt/a.cpp        #include \"mle/view/mleclass.h\""
  "fail platform/testhooks/a.cpp #include \"qt/windowinternals.h\""
  "fail platform/dos/a.cpp       #include \"../qt/windowinternals.h\""
  "fail platform/mle/view/a.cpp  #include \"../../init/benchhooks.h\""
  "fail platform/a.h             #include \"qt/windowinternals.h\""
  "fail platform/qt/a.cpp        #include \"../../shell/shell.h\""
  "fail platform/other/a.cpp     #include \"../pmwin.h\""
  "pass mle/editor/a.cpp         #include \"mle/model/textdoc.h\""
  "pass mle/editor/a.cpp         #include \"codepages.h\""
  "pass mle/model/a.cpp          #include \"textdoc.h\""
  "pass platform/mle/view/a.cpp  #include \"mle/editor/editor.h\""
  "pass platform/dos/a.cpp       #include \"mle/model/textdoc.h\""
  "pass documents/a.cpp          #include \"codepages.h\""
  "pass shell/a.cpp              #include \"mle/editor/editor.h\""
  "fail mle/model/a.cpp          #include \"mle/editor/editor.h\""
  "fail mle/codepages/a.cpp      #include \"mle/model/textdoc.h\""
  "fail mle/model/a.cpp          #include \"pmwin.h\""
  "fail mle/editor/a.cpp         #include \"mle/view/mleclass.h\""
  "fail mle/editor/a.cpp         #include \"../../shell/shell.h\""
  "fail mle/a.h                  #include \"mle/model/textdoc.h\""
  "fail mle/other/a.cpp          #include \"codepages.h\""
)

status=0
for entry in "${cases[@]}"; do
  read -r expected file include <<< "$entry"
  mkdir -p "$tree/src/${file%/*}"
  printf '// a case\n%s\n' "$include" > "$tree/src/$file"
  if output=$("$check" "$tree/src" 2>&1); then verdict=pass; else verdict=fail; fi
  rm "$tree/src/$file"
  if [ "$verdict" != "$expected" ]; then
    echo "$file: $include: expected $expected, got $verdict"
    [ -n "$output" ] && echo "  $output"
    status=1
  fi
done
exit $status
