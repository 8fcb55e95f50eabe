#!/usr/bin/env bash
# Fails when an include runs against the program's layering:
#   shell -> documents, editing, filesearch -> common -> platform,
# and the platform knows nothing of the program above it.
set -uo pipefail
src=${1:?usage: check_includes.sh SRC_DIR}
status=0

# forbid FOLDER PATTERN REASON: no file under FOLDER may include PATTERN.
forbid() {
  local folder=$1 pattern=$2 reason=$3 hits
  [ -d "$src/$folder" ] || return 0
  hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($pattern)" "$src/$folder" || true)
  if [ -n "$hits" ]; then
    echo "$reason:"; echo "$hits"; status=1
  fi
}

app='shell|documents|editing|filesearch|common|resources|textutil|tools'
forbid platform "($app)/" "the platform includes the program"
for lower in documents editing filesearch; do
  forbid "$lower" "shell/" "$lower/ includes the shell"
done
forbid common "(shell|documents|editing|filesearch)/" "common/ includes a folder above it"
exit $status
