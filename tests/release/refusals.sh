#!/bin/bash
# The build refuses a release stated by halves, with one line that names the
# file and the fault. Each row changes firmware/ in a scratch copy of the
# project and configures it; the last row, changing nothing, passes the
# release's checks.
#   refusals.sh SOURCE_DIR WORK_DIR
set -u
source=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

failed=0
n=0
# What is done in firmware/, and the one line expected (an extended regex).
while IFS='|' read -r name change expected; do
    n=$((n + 1))
    copy="$work/$n"
    mkdir -p "$copy"
    cp -r "$source/CMakeLists.txt" "$source/firmware" "$source/device" "$copy/"
    (cd "$copy/firmware" && eval "$change")
    output=$(cmake -S "$copy" -B "$copy/build" 2>&1)
    lines=$(echo "$output" | grep -cE "$expected")
    if [ "$lines" -eq 1 ]; then
        echo "ok: $name"
    else
        echo "FAIL: $name: expected one line matching: $expected"
        echo "$output" | sed 's/^/    /'
        failed=1
    fi
done <<'ROWS'
malformed|echo '{"fx3": ' >release.json|^ +.*/firmware/release\.json: does not parse: .+$
not an object|echo '[1, 2]' >release.json|^ +.*/firmware/release\.json: is not an object of "fx3", "fpga" and "table"$
a version that is no number|echo '{"fx3": 1, "fpga": "one", "table": [[1, 1]]}' >release.json|^ +.*/firmware/release\.json: "fpga" is not a version number \(a whole number from 1\)$
a table row that is no pair|echo '{"fx3": 1, "fpga": 1, "table": [[1]]}' >release.json|^ +.*/firmware/release\.json: table row 0 is not a \[firmware, FPGA\] pair$
FPGA image missing|rm ORV-FPGA-v*.rbf|^ +.*/firmware/release\.json: the release's image ORV-FPGA-v[0-9]+\.rbf is not in firmware/$
FX3 image missing|rm ORV-Cypress-v*.img|^ +.*/firmware/release\.json: the release's image ORV-Cypress-v[0-9]+\.img is not in firmware/$
an image of another release|cp ORV-Cypress-v*.img ORV-Cypress-v0.img|^ +.*/firmware/ORV-Cypress-v0\.img: not the release's: firmware/ holds only release\.json, ORV-Cypress-v[0-9]+\.img and ORV-FPGA-v[0-9]+\.rbf$
a checksum file of old|touch SHA256SUMS|^ +.*/firmware/SHA256SUMS: not the release's: firmware/ holds only
the release is no row of the table|echo '{"fx3": 1, "fpga": 2, "table": [[1, 1], [2, 2]]}' >release.json|^ +.*/firmware/release\.json: the release, FX3 1 and FPGA 2, disagrees with the table: it has no row \[1, 2\]$
the table falls back|echo '{"fx3": 1, "fpga": 1, "table": [[3, 3], [1, 1]]}' >release.json|^ +.*/firmware/release\.json: the table's firmware numbers do not rise: 1 after 3$
the release as it is|true|^-- The release: firmware ([0-9]+)\.\1\.[0-9]+ \(FX3 [0-9]+, FPGA [0-9]+\)$
ROWS
exit $failed
