#!/bin/sh
# Every key that the README's key tables name is in the editor's manual page,
# as the page reads once formatted: each comma- or semicolon-separated entry
# of a table's Keys column appears whole among the page's KEYS ("Del" is
# not found in "Shift+Del").
set -eu
readme=$1
page=$2
keys=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -rLL=300n -rHY=0 -P-c -P-b -P-u "$page" 2>/dev/null |
       sed -n '/^KEYS/,/^[A-Z]/p' | tr -s ' \n' ' ')
entries=$(sed -n '/^\*\*Keys\.\*\*/,/^## /p' "$readme" |
          awk -F'|' 'NF >= 4 && $3 !~ /^ *-+ *$/ && $3 !~ /^ *Keys? *$/ { print $3 }' |
          tr ',;' '\n\n' | sed 's/^ *//; s/ *$//' | grep -v '^$')
[ -n "$entries" ] || { echo "no key tables found in $readme"; exit 1; }
missing=0
echo "$entries" | {
  while IFS= read -r entry; do
    case " $keys " in
      *" $entry,"* | *" $entry "*) ;;
      *) echo "not in the manual page: $entry"; missing=1 ;;
    esac
  done
  exit $missing
}
