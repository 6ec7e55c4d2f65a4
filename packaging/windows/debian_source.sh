#!/usr/bin/env bash
# Unpacks Debian's source packages into DEST, through a private apt
# configuration whose one list is a deb-src entry for each archive this
# machine already installs from: the system's sources stay as they are.
# A package already unpacked there is not fetched again.
#   debian_source.sh DEST PACKAGE...
set -euo pipefail
dest=$1
shift
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
apt_dir=$dest/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"

# This machine's Debian release, and its archives for that release (the
# release itself, its updates and its security fixes), from the one-line
# and the deb822 forms alike.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || { echo "debian_source.sh: no VERSION_CODENAME in /etc/os-release" >&2; exit 1; }
sources=$apt_dir/sources.list
: >"$sources"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  # "deb [options] URI SUITE COMPONENTS..." with a suite of this release.
  sed -n -E "s/^[[:space:]]*deb[[:space:]]+((\[[^]]*\][[:space:]]+)?[^[:space:]]+[[:space:]]+${codename}(-[a-z]+)?([[:space:]].*)?)$/deb-src \1/p" "$f" >>"$sources"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # Each stanza whose types include deb becomes one deb-src line per URI
  # and suite of this release.
  awk -v codename="$codename" '
    function flush(   n, u, s, i, j, us, ss, line) {
      if (types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && enabled != "no") {
        n = split(uris, us, /[[:space:]]+/)
        m = split(suites, ss, /[[:space:]]+/)
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) {
          if (us[i] == "" || ss[j] == "") continue
          if (ss[j] != codename && index(ss[j], codename "-") != 1) continue
          line = "deb-src"
          if (signed != "") line = line " [signed-by=" signed "]"
          print line " " us[i] " " ss[j] " " comps
        }
      }
      types = uris = suites = comps = signed = enabled = ""
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    {
      key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^[[:space:]]+/, "")
      if (key == "types") types = $0
      else if (key == "uris") uris = $0
      else if (key == "suites") suites = $0
      else if (key == "components") comps = $0
      else if (key == "signed-by") signed = $0
      else if (key == "enabled") enabled = tolower($0)
    }
    END { flush() }' "$f" >>"$sources"
done
[ -s "$sources" ] || { echo "debian_source.sh: no archive for $codename in the system's apt sources" >&2; exit 1; }

apt_opts=(
  -o "Dir::Etc::SourceList=$sources"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "APT::Sandbox::User=$(id -un)"
  -o "Debug::NoLocking=1"
)
missing=()
for p in "$@"; do
  [ -e "$dest/$p.unpacked" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
apt-get "${apt_opts[@]}" update -q >&2
cd "$dest"
for p in "${missing[@]}"; do
  before=$(ls -d */ 2>/dev/null | sort)
  # The newest version first; a mirror may carry an archive's lists but not
  # all of its sources (security fixes, seen here), so older ones follow.
  versions=$(apt-cache "${apt_opts[@]}" showsrc "$p" | sed -n 's/^Version: //p' | sort -u |
    while read -r v; do echo "$v"; done | sort -r -V)
  got=
  for v in $versions; do
    if apt-get "${apt_opts[@]}" source -q "$p=$v" >&2; then got=$v; break; fi
    echo "debian_source.sh: $p $v could not be fetched; trying an older version" >&2
  done
  [ -n "$got" ] || { echo "debian_source.sh: no version of $p could be fetched" >&2; exit 1; }
  after=$(ls -d */ 2>/dev/null | sort)
  tree=$(comm -13 <(echo "$before") <(echo "$after") | grep -v '^apt/$' | head -1)
  [ -n "$tree" ] || { echo "debian_source.sh: apt-get source $p unpacked nothing" >&2; exit 1; }
  # Where the package's tree is, for the build to find.
  echo "$dest/${tree%/}" >"$dest/$p.unpacked"
done
