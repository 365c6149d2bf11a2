# Fetches the upstream tarball of a Debian source package for the Windows cross build, checked
# against a pinned SHA-256. Sourced by the scripts that build a library for Windows; needs
# common.sh first.
#
# The source comes through apt with a private deb-src list derived from this machine's own
# package sources and a private state and cache folder, so the machine's apt setup is never
# changed. Only the upstream tarball is used.

deb_source_fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

deb_source_state="$VELMORA_CACHE/apt-src"

# One deb-src entry for every deb entry of the machine's sources, in both formats apt reads.
deb_source_write_lists() {
  mkdir -p "$deb_source_state/sources.list.d" "$deb_source_state/lists/partial" \
           "$deb_source_state/cache/archives/partial" "$deb_source_state/state"
  local out="$deb_source_state/sources.list"
  : >"$out"
  rm -f "$deb_source_state/sources.list.d/"*
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$file" >>"$out"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # deb822 stanzas: keep each stanza whose Types name "deb", and ask for its sources instead.
    awk '
      BEGIN { RS = ""; ORS = "\n\n" }
      {
        n = split($0, lines, "\n"); keep = 0; text = ""
        for (i = 1; i <= n; i++) {
          line = lines[i]
          if (line ~ /^Types:/) {
            if (line ~ /[[:space:]]deb([[:space:]]|$)/) keep = 1
            line = "Types: deb-src"
          }
          if (line ~ /^Enabled:[[:space:]]*no/) keep = 0
          text = text line "\n"
        }
        if (keep) print text
      }' "$file" >"$deb_source_state/sources.list.d/$(basename "$file")"
  done
  [ -s "$out" ] || ls "$deb_source_state/sources.list.d/"*.sources >/dev/null 2>&1 \
    || deb_source_fail "no Debian package sources found in /etc/apt to fetch sources from"
}

deb_source_apt() {
  apt-get -q \
    -o Dir::Etc::SourceList="$deb_source_state/sources.list" \
    -o Dir::Etc::SourceParts="$deb_source_state/sources.list.d" \
    -o Dir::State="$deb_source_state/state" \
    -o Dir::State::Lists="$deb_source_state/lists" \
    -o Dir::State::status=/var/lib/dpkg/status \
    -o Dir::Cache="$deb_source_state/cache" \
    -o Debug::NoLocking=1 \
    -o APT::Sandbox::User="$(id -un)" \
    "$@"
}

# fetch_orig_tarball PACKAGE ORIG_FILE SHA256 WORK_FOLDER: leaves WORK_FOLDER/ORIG_FILE, checked.
fetch_orig_tarball() {
  local package="$1" orig="$2" sha256="$3" work="$4"
  mkdir -p "$work"
  if [ -f "$work/$orig" ] && echo "$sha256  $work/$orig" | sha256sum -c --status; then
    return 0
  fi
  deb_source_write_lists
  echo "== Fetching the $package source package through apt (private deb-src list)" >&2
  # A source that offers no deb-src index is reported but does not stop the others.
  deb_source_apt update >&2 || echo "(some package sources could not be updated; trying the others)" >&2
  # Only the upstream tarball is needed: a Debian patch tarball that cannot be fetched is
  # no reason to stop.
  (cd "$work" && deb_source_apt source --download-only "$package" >&2) || true
  [ -f "$work/$orig" ] \
    || deb_source_fail "could not fetch $orig with apt-get source (are Debian's package sources reachable?)"
  echo "$sha256  $work/$orig" | sha256sum -c --status \
    || deb_source_fail "$orig has an unexpected SHA-256 ($(sha256sum "$work/$orig" | cut -d' ' -f1)); refusing to build it"
}
