#!/usr/bin/env bash
# Fails when an include runs against the program's layering:
#   shell -> documents, editing, filesearch -> common -> platform -> mle,
# where the program sees only the platform's interface (the headers at its
# root), the platform's own folders depend one way, in the order of
# platform_order below, and the edit control's core (mle/, without Qt) is
# at the very bottom: its folders, in the order of mle_order, include only
# each other, and anything above may include them. Each include is resolved
# as the compiler resolves it: a quoted name first beside the including
# file, then on the include path (src/, src/platform/ and the code pages'
# folder); a name that resolves to no file of the tree is a system or
# library header and is not checked.
set -uo pipefail
src=${1:?usage: check_includes.sh SRC_DIR}
src=$(cd "$src" && pwd) || exit 2
roots=("$src" "$src/platform" "$src/mle/codepages")

# The platform's folders from the bottom up; each may include only itself
# and the folders before it. "platform" is the root: the interface headers.
platform_order=(platform platform/testhooks platform/dos platform/qt platform/mle/view platform/init)

# The edit control's core from the bottom up, likewise.
mle_order=(mle/codepages mle/model mle/editor)

# What each folder of the program may include besides itself.
declare -A may_include=(
  [shell]="documents editing filesearch common resources textutil platform"
  [tools]="documents editing filesearch common resources textutil platform"
  [documents]="common resources textutil platform"
  [editing]="common resources textutil platform"
  [filesearch]="common resources textutil platform"
  [common]="resources textutil platform"
  [resources]="platform"
  [textutil]="platform"
)

# Sets $normalized to path $1 with "." and ".." folded away.
normalize() {
  local part parts out=()
  IFS=/ read -ra parts <<< "$1"
  for part in "${parts[@]}"; do
    case $part in
      '' | .) ;;
      ..) [ ${#out[@]} -gt 0 ] && unset 'out[-1]' ;;
      *) out+=("$part") ;;
    esac
  done
  normalized="/$(IFS=/; echo "${out[*]}")"
}

# Sets $unit to the layering unit of path $1 (relative to src): a program
# folder, a folder of the platform, or one of the edit control's core.
unit_of() {
  local rel=$1 dir rest
  if [[ $rel == mle/* ]]; then
    dir=${rel%/*}
    rest=${dir#mle}
    rest=${rest#/}
    unit=mle/${rest%%/*}
    return
  fi
  if [[ $rel != platform/* ]]; then
    unit=${rel%%/*}
    return
  fi
  dir=${rel%/*}
  rest=${dir#platform/}
  if [ "$dir" = platform ]; then
    unit=platform
  elif [[ $rest == mle/* ]]; then
    rest=${rest#mle/}
    unit=platform/mle/${rest%%/*}
  else
    unit=platform/${rest%%/*}
  fi
}

# Sets $rank to the place of unit $1 in the order named $2.
rank_in() {
  local -n order=$2
  local i
  for i in "${!order[@]}"; do
    [ "${order[$i]}" = "$1" ] && { rank=$i; return 0; }
  done
  return 1
}

# Sets $why to the reason unit $1 may not include unit $2; empty when it may.
judge() {
  local from=$1 to=$2 from_rank to_rank
  why=""
  [ "$from" = "$to" ] && return
  if [[ $from == mle/* ]]; then
    if [[ $to != mle/* ]]; then
      why="the edit control's core includes $to/, which is above it"
    elif ! rank_in "$from" mle_order; then
      why="$from/ has no place in the edit control's core (check_includes.sh)"
    else
      from_rank=$rank
      if rank_in "$to" mle_order && [ "$rank" -gt "$from_rank" ]; then
        why="$from/ includes $to/, which comes after it in the edit control's core"
      fi
    fi
  elif [[ $to == mle/* ]]; then
    # Everything above may use the edit control's core.
    return
  elif [[ $from == platform* ]]; then
    if [[ $to != platform* ]]; then
      why="the platform includes the program"
    elif ! rank_in "$from" platform_order; then
      why="$from/ has no place in the platform's order (check_includes.sh)"
    else
      from_rank=$rank
      if rank_in "$to" platform_order && [ "$rank" -gt "$from_rank" ]; then
        why="$from/ includes $to/, which comes after it in the platform's order"
      fi
    fi
  elif [[ $to == platform/* ]]; then
    why="$from/ reaches inside the platform; only its root headers are its interface"
  elif [ -z "${may_include[$from]+set}" ]; then
    why="$from/ has no place in the program's layering (check_includes.sh)"
  elif [[ " ${may_include[$from]} " != *" $to "* ]]; then
    why="$from/ includes $to/, which is not below it"
  fi
}

status=0
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^">]+)([">])'
while IFS= read -r -d '' file; do
  unit_of "${file#"$src"/}"
  from=$unit
  lineno=0
  while IFS= read -r line || [ -n "$line" ]; do
    lineno=$((lineno + 1))
    [[ $line =~ $pattern ]] || continue
    name=${BASH_REMATCH[2]}
    candidates=()
    [ "${BASH_REMATCH[1]}" = '"' ] && candidates+=("${file%/*}/$name")
    for root in "${roots[@]}"; do candidates+=("$root/$name"); done
    target=""
    for candidate in "${candidates[@]}"; do
      if [ -f "$candidate" ]; then target=$candidate; break; fi
    done
    [ -n "$target" ] || continue
    normalize "$target"
    [[ $normalized == "$src"/* ]] || continue
    unit_of "${normalized#"$src"/}"
    judge "$from" "$unit"
    if [ -n "$why" ]; then
      echo "${file#"$src"/}:$lineno: #include ${BASH_REMATCH[1]}$name${BASH_REMATCH[3]} -> ${normalized#"$src"/}: $why"
      status=1
    fi
  done < "$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
exit $status
