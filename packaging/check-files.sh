#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The files installed beside the programs, read by the tools that read them
# on a user's desktop: the desktop entry (desktop-file-validate), the
# AppStream metainfo (appstreamcli), the manual pages (man, with groff's
# warnings), the bash completion (bash, with the completion it offers).
#   packaging/check-files.sh PACKAGING_DIR BUILD_PACKAGING_DIR
set -euo pipefail
src=$1 out=$2
id=org.zorread.zorread
fail=0
check() {
  local what=$1; shift
  local log
  if log=$("$@" 2>&1); then echo "ok: $what"; else echo "FAILED: $what"; echo "$log"; fail=1; fi
}
check "desktop entry" desktop-file-validate "$src/$id.desktop"
check "metainfo" appstreamcli validate --no-net --pedantic "$src/$id.metainfo.xml"
for page in ZOR_Read.1 zor-read-cli.1; do
  # man prints groff's warnings on standard error; any is a fault.
  check "manual page $page" bash -c "warn=\$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z '$out/$page.gz' 2>&1 >/dev/null); [ -z \"\$warn\" ] || { echo \"\$warn\"; exit 1; }"
done
check "bash completion syntax" bash -n "$src/zor-read-cli.bash-completion"
# What the completion offers after "zor-read-cli list " and "zor-read-cli --p".
complete_words() {
  bash -c '
    _init_completion() { words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; cur=${words[cword]}; prev=${words[cword-1]}; }
    _filedir() { :; }
    zor-read-cli() { printf "commands:\n  list CATEGORY  x\n                 x continued\n  update  y\n\n"; }
    source "$1"
    COMP_WORDS=($2); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
    [[ "$2" == *" " ]] && { COMP_WORDS+=(""); COMP_CWORD=$(( COMP_CWORD + 1 )); }
    _zor_read_cli
    echo "${COMPREPLY[*]}"' _ "$src/zor-read-cli.bash-completion" "$1"
}
check "completion of commands" test "$(complete_words 'zor-read-cli ')" = "list update"
check "completion of categories" test "$(complete_words 'zor-read-cli --quiet list ')" = "mx profile sound config telemetry"
check "completion of options" test "$(complete_words 'zor-read-cli --p')" = "--port"
# Ports: only those that are there (none offered when no adapter is plugged in).
check "completion of ports" test "$(complete_words 'zor-read-cli --port ')" = "$(shopt -s nullglob; p=(/dev/ttyUSB* /dev/serial/by-id/*); echo "${p[*]}")"
# An option and its long form read "-v, --verbose", not "-v ,  --verbose".
check "options in the manual page" bash -c "text=\$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l -Tutf8 '$out/zor-read-cli.1.gz' 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g'); grep -q -- '-v, --verbose' <<<\"\$text\" && ! grep -q -- ' ,  ' <<<\"\$text\""
exit $fail
