#!/usr/bin/env bash
# Renders one picture as a Slurm job array, a part a task, and joins the parts when all are
# done; the file is byte for byte the one a single vemblo-render run writes.
#
#   scripts/slurm-parts.sh submit N OUTPUT [OPTIONS] [SCENE]
#       submits an array of N tasks (numbered 0 to N - 1) and a join that waits for them all
#   scripts/slurm-parts.sh part OUTPUT [OPTIONS] [SCENE]
#       what each task runs: part $SLURM_ARRAY_TASK_ID of $SLURM_ARRAY_TASK_COUNT
#   scripts/slurm-parts.sh join OUTPUT
#       the last step: joins the parts into OUTPUT (.png or .ppm), then removes them
#
# For example: scripts/slurm-parts.sh submit 16 poster.png --scale 16 --samples 4 scene.vsc
# The parts go to OUTPUT.parts/, which must be on a file system every node sees. Each task
# renders on the cores Slurm gives it (--cpus-per-task); VEMBLO_RENDER names the renderer
# (default: vemblo-render on the PATH). The tests run the part and join steps as plain
# processes, with the two variables set by hand.
#SBATCH --job-name=vemblo-render
#SBATCH --output=vemblo-render-%A_%a.log
set -euo pipefail

render=${VEMBLO_RENDER:-vemblo-render}

usage() {
    sed -n '5,12p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

[[ $# -ge 2 ]] || usage
step=$1
shift
case "$step" in
submit)
    [[ $# -ge 2 && $1 =~ ^[1-9][0-9]*$ ]] || usage
    count=$1
    output=$2
    shift 2
    mkdir -p "$output.parts"
    array=$(sbatch --parsable --array="0-$((count - 1))" "$0" part "$output" "$@")
    sbatch --dependency="afterok:${array%%;*}" --job-name=vemblo-join "$0" join "$output"
    ;;
part)
    output=$1
    shift
    : "${SLURM_ARRAY_TASK_ID:?not set: run this as a task of a Slurm job array}"
    : "${SLURM_ARRAY_TASK_COUNT:?not set: run this as a task of a Slurm job array}"
    mkdir -p "$output.parts"
    # Zero-padded numbers, so that the parts list in order (the join does not need them to).
    part=$(printf '%06d' "$SLURM_ARRAY_TASK_ID")
    exec "$render" --part "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" -q \
        -o "$output.parts/part-$part.vpart" "$@"
    ;;
join)
    [[ $# -eq 1 ]] || usage
    output=$1
    "$render" --join -o "$output" "$output.parts"/part-*.vpart
    rm -r -- "$output.parts"
    ;;
*)
    usage
    ;;
esac
