#!/bin/bash
# Two builds of the benches in turn, A B A B, one round of each bench per run
# (ETK_BENCH_ROUNDS=1), each run's figures as JSON in OUT; the load average
# before each run in OUT/load.txt. bench/ab-summary.py OUT prints the medians.
#   bench/ab.sh OUT ROUNDS BUILD_A BUILD_B
# BUILD_A and BUILD_B are build folders holding bench/bench_tables and
# bench/bench_maintenance (Release builds). Pinning: bench_tables on core
# ETK_BENCH_CPU_TABLES (default 12), bench_maintenance on ETK_BENCH_CPU_MAINT
# (default 12-14: its syncs run in threads of their own).
set -eu
out=$1
rounds=$2
builds=("$3" "$4")
names=(a b)
tablesFilter=${ETK_BENCH_TABLES:-'BM_Seek/5/1000000|BM_DBPack'}
maintFilter=${ETK_BENCH_MAINT:-'BM_Import/|BM_Reorganisation'}
mkdir -p "$out"
export ETK_BENCH_ROUNDS=1
for i in $(seq 1 "$rounds"); do
    for what in tables maint; do
        for k in 0 1; do
            echo "$i ${names[$k]} $what $(date +%T) $(cut -d' ' -f1-3 /proc/loadavg)" >>"$out/load.txt"
            if [ "$what" = tables ]; then
                taskset -c "${ETK_BENCH_CPU_TABLES:-12}" "${builds[$k]}/bench/bench_tables" \
                    --benchmark_filter="$tablesFilter" --benchmark_format=json >"$out/r$i-${names[$k]}-$what.json"
            else
                taskset -c "${ETK_BENCH_CPU_MAINT:-12-14}" "${builds[$k]}/bench/bench_maintenance" \
                    --benchmark_filter="$maintFilter" --benchmark_format=json >"$out/r$i-${names[$k]}-$what.json"
            fi
        done
    done
done
