# Writes art with a SAUCE record for the command-line and terminal tests.
# sauce_record TITLE AUTHOR GROUP FLAGS [COMMENT...]: the comment block (if
# any comments), then the 128-byte record of an ANSi, on stdout: 80 x 25,
# or SAUCE_WIDTH columns wide.
pad() { printf "%-$2.$2s" "$1"; }
sauce_record() {
  local title="$1" author="$2" group="$3" flags="$4"
  shift 4
  if [ $# -gt 0 ]; then
    printf 'COMNT'
    for c in "$@"; do pad "$c" 64; done
  fi
  printf 'SAUCE00'
  pad "$title" 35
  pad "$author" 20
  pad "$group" 20
  printf '19940412'
  printf '\x10\x00\x00\x00'              # file size 16
  printf '\x01\x01'                      # character, ANSi
  local width="${SAUCE_WIDTH:-80}"
  printf "\\x$(printf %02x $((width & 255)))\\x$(printf %02x $((width >> 8)))"
  printf '\x19\x00\x00\x00\x00\x00'  # 25 rows
  printf "\\x$(printf %02x $#)"          # comment lines
  printf "\\x$(printf %02x "$flags")"
  printf '\0%.0s' $(seq 1 22)            # no font name
}
