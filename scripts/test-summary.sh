# shellcheck shell=bash
# The summary lines of scripts/test.sh, sourced by it: the tests of every suite counted
# together, and the figures of each fuzzer run.

# Counts the test cases of CTest's JUnit reports: "N passed, N failed, N skipped".
tally_junit() {
    local passed=0 failed=0 skipped=0 report
    for report in "$@"; do
        [[ -f "$report" ]] || continue
        passed=$((passed + $(grep -c '<testcase .*status="run"' "$report")))
        failed=$((failed + $(grep -c '<testcase .*status="fail"' "$report")))
        skipped=$((skipped + $(grep -Ec '<testcase .*status="(notrun|disabled)"' "$report")))
    done
    echo "${passed} passed, ${failed} failed, ${skipped} skipped"
}

# One line of a libFuzzer run's final figures, from its log.
fuzz_figures() {
    local name=$1 log=$2
    local runs speed added rss
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    added=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -1)
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
    echo "fuzz ${name}: ${runs:-?} runs, ${speed:-?} per second, ${added:-?} new inputs, peak ${rss:-?} MB"
}
