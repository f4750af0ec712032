#!/bin/bash
# The next release, made by its recipe in a scratch copy of the project:
# its two images made with orv-mkimage and put in firmware/, the old ones
# removed, and firmware/release.json given the new numbers and their table
# row. Then the Linux suite runs against it, and the headless walk-through
# must bring the typical device to the new release. Prints how long each
# part took.
#   nextrelease.sh SOURCE_DIR ORV_MKIMAGE [SCRATCH_DIR]
set -euo pipefail
source=$(cd "$1" && pwd)
mkimage=$(realpath "$2")
scratch=${3:-}
if [ -z "$scratch" ]; then
    scratch=$(mktemp -d)
    # Kept for a look when something failed.
    trap '[ $? -ne 0 ] || rm -rf "$scratch"' EXIT
fi
start=$SECONDS
step() { echo "=== $* ($((SECONDS - start)) s)"; }

step "copying the project to $scratch"
mkdir -p "$scratch"
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z -co --exclude-standard |
        tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$scratch"
else
    (cd "$source" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$scratch"
fi
cd "$scratch"

# The release now, and the next: both numbers one up, a row of their own.
cat >"$scratch/next.cmake" <<'CMAKE'
file(READ firmware/release.json json)
string(JSON fx3 GET "${json}" fx3)
string(JSON fpga GET "${json}" fpga)
math(EXPR next_fx3 "${fx3} + 1")
math(EXPR next_fpga "${fpga} + 1")
string(JSON rows LENGTH "${json}" table)
string(JSON json SET "${json}" fx3 ${next_fx3})
string(JSON json SET "${json}" fpga ${next_fpga})
string(JSON json SET "${json}" table ${rows} "[${next_fx3}, ${next_fpga}]")
file(WRITE firmware/release.json.next "${json}\n")
message("${fx3} ${fpga} ${next_fx3} ${next_fpga}")
CMAKE
read -r fx3 fpga next_fx3 next_fpga < <(cmake -P next.cmake 2>&1)
rm next.cmake
step "the release FX3 $fx3 / FPGA $fpga becomes FX3 $next_fx3 / FPGA $next_fpga"

# The recipe's three changes.
"$mkimage" fx3 "$next_fx3" "firmware/ORV-Cypress-v$next_fx3.img"
"$mkimage" fpga "$next_fpga" "firmware/ORV-FPGA-v$next_fpga.rbf"
rm "firmware/ORV-Cypress-v$fx3.img" "firmware/ORV-FPGA-v$fpga.rbf"
mv firmware/release.json.next firmware/release.json
cat firmware/release.json

step "building"
make build BUILD_TYPE=${BUILD_TYPE:-Debug} >build.log 2>&1 || { tail -n 50 build.log; exit 1; }
grep "The release: " build.log

# The Linux suite; the maker's library check builds the program once more
# and reads no release.
step "the Linux suite"
(cd build && ctest --output-on-failure -j "$(nproc)" -E '^maker_library$')

step "the headless walk-through"
release="$next_fx3.$next_fx3.$next_fpga"
# Its records, not the developer's; its simulated device is the one the
# walk-through keeps in the build.
export XDG_DATA_HOME=$scratch/data
env -u DISPLAY -u WAYLAND_DISPLAY make run BUILD_TYPE=${BUILD_TYPE:-Debug} 2>&1 | tee walkthrough.log | tail -n 5
export ORV_SIM_STATE=$PWD/build/walkthrough/device.json
build/bin/orv-sim show | grep -E "FX3 store: +version $next_fx3 " >/dev/null &&
    build/bin/orv-sim show | grep -E "FPGA store: +version $next_fpga$" >/dev/null ||
    { echo "the walk-through did not bring the device to $release"; build/bin/orv-sim show; exit 1; }
grep -q "Updates ORV to firmware version $release" walkthrough.log ||
    { echo "the walk-through's window did not offer $release"; exit 1; }
step "the simulated device is at $release: done"
