#!/usr/bin/env bash
# Checks the Debian package as a lab's administrator meets it: on a fresh, minimal Debian 12
# (a debootstrap chroot), apt-get install ./the.deb must pull the Qt libraries and what they need
# and nothing else, sdtfit must print the report of the packaged example, both windows must start
# (under an Xvfb display of this machine, with the chroot's libraries), and apt-get remove must
# leave no file of the package behind (autoremove then takes back everything the install pulled).
#
#   scripts/check-package.sh [PACKAGE.deb]
#
# Run as root (chroot and mounts need it); without an argument it takes the newest
# build/release/*.deb (cmake --build --preset release --target package). It is not part of the
# tests. The base system's packages are downloaded once into build/debian12-minbase.tgz
# (SDT_CHROOT_CACHE) and reused; the mirror is this machine's Debian mirror (SDT_DEBIAN_MIRROR).
# Prints the package size, installed size, dependencies and what the install pulled; ends with
# "package check passed" or the first failure, and its exit status says which.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "$(id -u)" -eq 0 ] || { echo "check-package.sh: run as root (debootstrap, chroot, mount)" >&2; exit 2; }
deb=${1:-$(ls -t build/release/*.deb 2> /dev/null | head -n 1)}
[ -n "$deb" ] && [ -f "$deb" ] || { echo "check-package.sh: no package; build it with: cmake --build --preset release --target package" >&2; exit 2; }
deb=$(realpath "$deb")
package=$(dpkg-deb -f "$deb" Package)

# The machine's own Debian mirror, as its apt sources name it.
mirror=${SDT_DEBIAN_MIRROR:-$(sed -n 's|^URIs: *\(https\?://[^ ]*/debian\)/\?$|\1|p' /etc/apt/sources.list.d/*.sources 2> /dev/null | head -n 1)}
mirror=${mirror:-$(sed -n 's|^deb \(https\?://[^ ]*/debian\)/\? bookworm .*|\1|p' /etc/apt/sources.list 2> /dev/null | head -n 1)}
mirror=${mirror:-http://deb.debian.org/debian}
cache=$(realpath -m "${SDT_CHROOT_CACHE:-build/debian12-minbase.tgz}")

needed=()
command -v debootstrap > /dev/null || needed+=(debootstrap)
command -v Xvfb > /dev/null || needed+=(xvfb)
command -v import > /dev/null || needed+=(imagemagick)
if [ ${#needed[@]} -gt 0 ]; then
    echo "== installing on this machine: ${needed[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${needed[@]}" > /dev/null
fi

root=$(mktemp -d /var/tmp/sdt-package-check.XXXXXX)
chmod 0755 "$root" # apt downloads as the _apt user, who must reach the chroot
shots=build/check-package
mkdir -p "$shots"
xvfb_pid=
cleanup()
{
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
    for mount in tmp/.X11-unix dev/pts dev proc; do
        mountpoint -q "$root/$mount" && umount "$root/$mount"
    done
    # Remove the chroot only when nothing of this machine is mounted in it any more.
    if findmnt -rn -o TARGET | grep -q "^$root/"; then
        echo "check-package.sh: $root still has mounts; left in place" >&2
    else
        rm -rf "$root"
    fi
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== package: $(basename "$deb")"
echo "package size:   $(du -k "$deb" | cut -f1) KiB ($(stat -c %s "$deb") bytes)"
echo "installed size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "depends:        $(dpkg-deb -f "$deb" Depends)"

echo "== fresh Debian 12 (debootstrap --variant=minbase bookworm, $mirror)"
if [ ! -s "$cache" ]; then
    mkdir -p "$(dirname "$cache")"
    scratch=$(mktemp -d /var/tmp/sdt-debootstrap.XXXXXX)
    debootstrap --variant=minbase --make-tarball="$cache" bookworm "$scratch" "$mirror" > /dev/null
    rm -rf "$scratch"
fi
debootstrap --variant=minbase --unpack-tarball="$cache" bookworm "$root" "$mirror" > "$root.log" 2>&1 \
    || { cat "$root.log"; rm -f "$root.log"; fail "debootstrap"; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
in_root apt-get update -qq
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package}\n' | sort > "$root/tmp/before"
echo "base system: $(wc -l < "$root/tmp/before") packages"

echo "== apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
# What a lab that installs without recommended packages would get, for comparison.
in_root apt-get install -s --no-install-recommends "./tmp/$(basename "$deb")" > "$root/tmp/plain.log" 2>&1 \
    || { cat "$root/tmp/plain.log"; fail "apt-get install --simulate --no-install-recommends"; }
plain=$(grep '^Inst ' "$root/tmp/plain.log" | awk '{print $2}' | grep -vx "$package" | sort)
echo "without recommended packages it would pull $(wc -l <<< "$plain") packages besides $package:"
fmt -w 100 <<< "$plain" | sed 's/^/    /'
in_root apt-get install -y "./tmp/$(basename "$deb")" > "$root/tmp/install.log" 2>&1 \
    || { cat "$root/tmp/install.log"; fail "apt-get install"; }
grep -E '^(Need to get|After this operation)' "$root/tmp/install.log" || true
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package}\n' | sort > "$root/tmp/after"
comm -13 "$root/tmp/before" "$root/tmp/after" | grep -vx "$package" > "$root/tmp/pulled" || true
echo "pulled $(wc -l < "$root/tmp/pulled") packages besides $package:"
fmt -w 100 "$root/tmp/pulled" | sed 's/^/    /'

# Everything pulled must be a Qt library the package depends on (or libcsv3, which reads trial
# files), or what those need: the
# recursive dependencies (and recommendations, which apt installs) of the Qt packages it names.
qt=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -E '^(libqt6|qt6-|libcsv)' | sort -u)
[ -n "$qt" ] || fail "the package depends on no Qt library"
# shellcheck disable=SC2086
in_root apt-cache depends --recurse --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances $qt | sed -n 's/^ *\(Pre\)\?Depends: <\?\([^ >]*\)>\?$/\2/p; s/^ *Recommends: <\?\([^ >]*\)>\?$/\1/p; /^[a-z0-9]/p' \
    | sort -u > "$root/tmp/qt-closure"
extra=$(comm -23 "$root/tmp/pulled" "$root/tmp/qt-closure")
[ -z "$extra" ] || fail "the install pulled packages that the Qt libraries do not need: $extra"
echo "every package pulled is a Qt library or one they need"

echo "== sdtfit rating /usr/share/doc/$package/examples/rating-example.in"
in_root sdtfit --version
in_root sdtfit rating "/usr/share/doc/$package/examples/rating-example.in" > "$root/tmp/report" \
    || fail "sdtfit exited with $?"
cat "$root/tmp/report"
grep -q "Convergence achieved in 41 iterations" "$root/tmp/report" || fail "the report is not the example's"
in_root sh -c "cat /usr/share/doc/$package/examples/rating-example.in | sdtfit rating -" \
    | cmp -s - "$root/tmp/report" || fail "sdtfit rating - read from a pipe differs"

echo "== the windows under Xvfb"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
mkdir -p "$root/tmp/.X11-unix"
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mkdir -p -m 0700 "$root/tmp/runtime"
for program in ordavin borvane; do
    case $program in
        ordavin) example=rating-example.in ;;
        borvane) example=conditions-example.in ;;
    esac
    # Started with the example as a file manager starts it; still running after 8 s means it
    # came up (timeout then stops it with 124).
    status=0
    in_root env DISPLAY="$display" XDG_RUNTIME_DIR=/tmp/runtime \
        timeout 8 "$program" "/usr/share/doc/$package/examples/$example" > "$root/tmp/$program.log" 2>&1 &
    run=$!
    sleep 6
    import -display "$display" -window root "$shots/$program.png" 2> /dev/null || true
    wait "$run" || status=$?
    [ "$status" -eq 124 ] || { cat "$root/tmp/$program.log"; fail "$program did not stay up (exit status $status)"; }
    echo "$program started and showed its window (screenshot $shots/$program.png)"
    [ -s "$root/tmp/$program.log" ] && sed 's/^/    stderr: /' "$root/tmp/$program.log"
done
umount "$root/tmp/.X11-unix"
kill "$xvfb_pid" 2> /dev/null || true
xvfb_pid=

echo "== apt-get remove $package"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' > "$root/tmp/files"
in_root apt-get remove -y "$package" > "$root/tmp/remove.log" 2>&1 \
    || { cat "$root/tmp/remove.log"; fail "apt-get remove"; }
state=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}' "$package" 2> /dev/null || true)
[ -z "$state" ] || [ "${state:0:2}" = "un" ] || fail "$package is still known to dpkg as '$state'"
left=
while read -r path; do
    # Folders that another package owns too (/usr/share/man/man1, ...) stay; anything else goes.
    if [ -d "$root$path" ] && [ ! -L "$root$path" ]; then
        in_root dpkg-query -S "$path" > /dev/null 2>&1 || left+=" $path"
    elif [ -e "$root$path" ] || [ -L "$root$path" ]; then
        left+=" $path"
    fi
done < "$root/tmp/files"
[ -z "$left" ] || fail "left behind:$left"
if grep -q 'x-sdt-' "$root/usr/share/mime/globs2" 2> /dev/null; then
    fail "the data-file types are still in the MIME database"
fi
echo "no file of $package is left"
in_root apt-get autoremove --purge -y > "$root/tmp/autoremove.log" 2>&1 \
    || { cat "$root/tmp/autoremove.log"; fail "apt-get autoremove"; }
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package}\n' | sort > "$root/tmp/end"
cmp -s "$root/tmp/before" "$root/tmp/end" \
    || fail "after autoremove the packages differ from the base system: $(diff "$root/tmp/before" "$root/tmp/end" | grep '^[<>]' | xargs)"
echo "autoremove took back all $(wc -l < "$root/tmp/pulled") packages the install pulled"
echo "package check passed"
