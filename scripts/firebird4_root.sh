# shellcheck shell=bash disable=SC2154  # the k_ values come from lib.sh
# The minimal Debian 13 root that the Firebird 4.0 server of the tests runs in
# (Debian 12 has no 4.0 package): its layout, the commands that run inside
# it, and making it once with debootstrap from the archive this machine's apt
# already uses. Sourced after lib.sh by firebird4_server.sh, not run.

root=$k_firebird4_root
suite=trixie
# -examples: 4.0's own employee.sql.gz (the 3.0 one does not load in 4.0).
packages=(firebird4.0-server firebird4.0-utils firebird4.0-examples)
# shellcheck disable=SC2034  # used by the scripts that source this file
employee_sql=/usr/share/doc/firebird4.0-common-doc/examples/employee.sql.gz
fb_home=/usr/lib/x86_64-linux-gnu/firebird/4.0
server_bin=$fb_home/bin/firebird
conf_dir=/etc/firebird/4.0
security_db=/var/lib/firebird/4.0/system/security4.fdb
# Written last by a build that finished; its text changes when the recipe does.
ready_marker=$root/etc/kestrune-root-ready
ready_text="$suite minbase ${packages[*]} $k_firebird4_server v1"
run_dir=/run/kestrune
system_mounts=(proc dev sys)
build_seconds=1200

# The archive of this machine's Debian release, from its own apt sources
# (one-line and deb822 forms); it serves the next release too.
archive_uri() {
  local codename uri
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  uri=$(
    {
      sed -e 's/\[[^]]*\]//g' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk -v c="$codename" '$1 == "deb" && $3 == c { print $2 }'
      cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk -v c="$codename" 'BEGIN { RS = ""; FS = "\n" }
          {
            types = uris = suites = ""
            for (i = 1; i <= NF; i++) {
              if ($i ~ /^Types:/) types = " " substr($i, 7) " "
              if ($i ~ /^URIs:/) uris = substr($i, 6)
              if ($i ~ /^Suites:/) suites = " " substr($i, 8) " "
            }
            gsub(/[ \t]+/, " ", types); gsub(/[ \t]+/, " ", suites)
            split(uris, u, " ")
            if (types ~ / deb / && suites ~ " " c " ") print u[1]
          }'
    } | head -n1
  )
  [[ -n $uri ]] || die "no Debian archive for '$codename' in this machine's apt sources"
  printf '%s\n' "$uri"
}

mount_system() {
  local name
  for name in "${system_mounts[@]}"; do
    mountpoint -q "$root/$name" && continue
    case $name in
      proc) mount -t proc proc "$root/proc" ;;
      *) mount --bind "/$name" "$root/$name" ;;
    esac
  done
}

unmount_system() {
  local name status=0
  for name in "${system_mounts[@]}"; do
    if mountpoint -q "$root/$name"; then umount "$root/$name" || status=1; fi
  done
  return "$status"
}

# Anything still mounted below the root (none may be when it is removed).
mounts_inside_root() {
  awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/mounts
}

# Commands run inside the root with a clean environment: as its root user
# (installing) and as its firebird user (everything Firebird).
root_command=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin
  FIREBIRD="$fb_home" DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8)

# The "uid:gid" of the root's firebird user.
firebird_ids() {
  local ids
  ids=$(awk -F: '$1 == "firebird" { print $3 ":" $4 }' "$root/etc/passwd")
  [[ -n $ids ]] || die "no user 'firebird' in $root"
  printf '%s\n' "$ids"
}

# Sets the array named by $1 to the words that run a command inside the root
# as its firebird user.
firebird_command() {
  local -n firebird_command_words=$1
  local ids
  ids=$(firebird_ids) || exit 1
  # shellcheck disable=SC2034  # the caller's array
  firebird_command_words=(chroot --userspec="$ids" "$root" /usr/bin/env -i PATH=/usr/bin:/bin
    FIREBIRD="$fb_home" LC_ALL=C.UTF-8 HOME=/var/lib/firebird)
}

root_is_ready() {
  [[ -f $ready_marker && $(<"$ready_marker") == "$ready_text" && -x $root$server_bin ]]
}

set_option() {
  local file=$1 name=$2 value=$3
  sed -i -E "/^[[:space:]]*${name}[[:space:]]*=/d" "$file"
  echo "$name = $value" >>"$file"
}

configure_root() {
  local conf=$root$conf_dir
  local -a as_firebird
  set_option "$conf/firebird.conf" RemoteBindAddress "${k_firebird4_server%/*}"
  set_option "$conf/service-port.conf" RemoteServicePort "${k_firebird4_server#*/}"
  # Debian's 4.0 maps the name employee.fdb to the shipped example; the
  # example SQL must make its own in the current folder, as with 3.0.
  sed -i -E '/^[[:space:]]*employee(\.fdb)?[[:space:]]*=/d' "$conf/databases.conf"
  # How Debian sets the password: through isql as the server's user, while
  # no server runs.
  firebird_command as_firebird
  echo "create or alter user SYSDBA password '$k_server_password' using plugin Srp; commit;" |
    fb_run 60 "${as_firebird[@]}" isql-fb -q -b -user SYSDBA "$security_db" ||
    die "could not set the SYSDBA password in $root$security_db"
}

remove_root() {
  [[ -e $root ]] || return 0
  unmount_system || true
  local left
  left=$(mounts_inside_root)
  [[ -z $left ]] || die "still mounted inside $root, not removing it: $left"
  rm -rf --one-file-system "$root"
}

build_root() {
  local uri
  uri=$(archive_uri)
  command -v debootstrap >/dev/null || die "debootstrap is missing (scripts/install_deps.sh installs it)"
  echo "firebird4_server: making the Debian $suite root in $root from $uri"
  remove_root
  mkdir -p "$(dirname "$root")" "$run_dir"
  fb_run "$build_seconds" debootstrap --variant=minbase "$suite" "$root" "$uri" >"$run_dir/debootstrap.log" 2>&1 ||
    die "debootstrap failed (see $run_dir/debootstrap.log)"
  # Installing must not start anything.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 0755 "$root/usr/sbin/policy-rc.d"
  mount_system
  fb_run "$build_seconds" "${root_command[@]}" apt-get -q update >>"$run_dir/debootstrap.log" 2>&1 ||
    die "apt-get update failed in $root (see $run_dir/debootstrap.log)"
  fb_run "$build_seconds" "${root_command[@]}" apt-get -q install -y --no-install-recommends "${packages[@]}" \
    >>"$run_dir/debootstrap.log" 2>&1 ||
    die "installing ${packages[*]} failed in $root (see $run_dir/debootstrap.log)"
  "${root_command[@]}" apt-get clean
  configure_root
  printf '%s\n' "$ready_text" >"$ready_marker"
  echo "firebird4_server: root ready"
}

# Makes the root when it is missing or its build did not finish.
ensure_root() {
  root_is_ready || build_root
}
