#!/usr/bin/env bash
# The summary of scripts/test.sh, over made-up reports and logs.
set -euo pipefail
source "$1/scripts/test-summary.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# CTest's JUnit report: one line per test case, with its status.
cat >"$scratch/one.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="4" failures="1" disabled="0" skipped="1">
	<testcase name="A.passes" classname="A.passes" time="0.1" status="run">
	</testcase>
	<testcase name="A.also" classname="A.also" time="0.1" status="run">
	</testcase>
	<testcase name="A.fails" classname="A.fails" time="0.1" status="fail">
		<failure message="Failed"/>
	</testcase>
	<testcase name="A.skips" classname="A.skips" time="0" status="notrun">
	</testcase>
</testsuite>
XML
cat >"$scratch/two.xml" <<'XML'
<testsuite name="(empty)" tests="2" failures="0" disabled="1" skipped="1">
	<testcase name="B.passes" classname="B.passes" time="0.1" status="run">
	</testcase>
	<testcase name="B.off" classname="B.off" time="0" status="disabled">
	</testcase>
</testsuite>
XML

check() {
    if [[ "$1" != "$2" ]]; then
        echo "expected '$2', got '$1'" >&2
        exit 1
    fi
}

# Both suites together; a suite whose build failed left no report.
check "$(tally_junit "$scratch/one.xml" "$scratch/two.xml" "$scratch/missing.xml")" \
    "3 passed, 1 failed, 2 skipped"
check "$(tally_junit "$scratch/missing.xml")" "0 passed, 0 failed, 0 skipped"

printf '%s\n' "INFO: Running with entropic power schedule" "#1024 pulse cov: 10" \
    "stat::number_of_executed_units: 123456" "stat::average_exec_per_sec:     2057" \
    "stat::new_units_added:          31" "stat::slowest_unit_time_sec:    0" \
    "stat::peak_rss_mb:              48" >"$scratch/fuzz.log"
check "$(fuzz_figures "scene load" "$scratch/fuzz.log")" \
    "fuzz scene load: 123456 runs, 2057 per second, 31 new inputs, peak 48 MB"
: >"$scratch/empty.log"
check "$(fuzz_figures "scene load" "$scratch/empty.log")" \
    "fuzz scene load: ? runs, ? per second, ? new inputs, peak ? MB"
echo "summary lines as expected"
