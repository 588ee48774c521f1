#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures marrowfen against the tools a user would otherwise reach for, on
# this machine, in one run, and prints every target with its ratio.
#
#   bench/run.sh BUILD_DIR        (scripts/dev bench builds and calls it)
#
# ROUNDS (default 21) sets how many interleaved rounds each process timing
# takes; medians are quoted. BASELINE=/path/to/marrowfen-check (another build,
# say of the last release) is measured beside this one where start-up counts,
# in the same run. Everything is served by bench_page_server on
# 127.0.0.1; marrowfen-check reaches it through http_proxy, curl through -x.
#
# Every row with a limit says "met" or "MISSED"; the run exits with status 1
# when any limit was missed, so that a script or CI can guard them.
set -euo pipefail

build=${1:?usage: bench/run.sh BUILD_DIR}
rounds=${ROUNDS:-21}
check=$build/cli/marrowfen-check
id=旺店乙   # on every page, at its very end
results=$build/bench/results.md

# --- the page server -----------------------------------------------------
coproc SERVER { exec "$build/bench/bench_page_server"; }
read -r port <&"${SERVER[0]}"
proxy=http://127.0.0.1:$port
stop_server() { exec {SERVER[1]}>&- 2>/dev/null || true; wait 2>/dev/null || true; }
trap stop_server EXIT
export http_proxy=$proxy
# No run writes to the history of whoever measures: where a row keeps its
# answers, they go to a history of the run's own, and elsewhere none is kept.
export MARROWFEN_NO_HISTORY=1
query_home=$(mktemp -d)
unset https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY ALL_PROXY all_proxy

# The address marrowfen-check builds for an item name; the server picks the
# page size by it.
address() { echo "http://s.taobao.com/search?initiative_id=staobaoz_&js=1&q=$1&stats_click=search_radio_all%3A1"; }

# --- the contenders --------------------------------------------------------
ours() { "$check" "$1" "$id" >/dev/null; }
# The default: the answer kept in the history before it is printed.
kept() { XDG_DATA_HOME=$query_home MARROWFEN_NO_HISTORY= "$check" "$1" "$id" >/dev/null; }
transfer() { curl -s -o /dev/null -x "$proxy" "$(address "$1")"; }
pipeline() { curl -s -x "$proxy" "$(address "$1")" | iconv -f GBK -t UTF-8 | grep -qF "$id"; }
batch_ours() { "$check" --pace 0 --batch "$batch_file" >/dev/null; }
batch_curl() { for _ in $(seq 50); do curl -s -o /dev/null -x "$proxy" "$(address 64k)"; done; }

# Microseconds a command takes, from bash's own clock (no extra process).
time_us() {
  local start=$EPOCHREALTIME
  "$@" || [ $? -le 1 ]  # marrowfen-check exits 1 for "not found"; that is a result
  local end=$EPOCHREALTIME
  echo $(( (${end/./} - ${start/./}) ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
verdict() { awk -v r="$1" -v limit="$2" -v op="$3" 'BEGIN { ok = (op == "<=") ? r <= limit : r < limit; print ok ? "met" : "MISSED" }'; }

# Runs the named functions interleaved, round after round, so drift in the
# machine's load touches all of them alike; leaves the median of each in
# median_of[name/args].
declare -A median_of
interleave() {
  local args=$1; shift
  local name tmp
  tmp=$(mktemp -d)
  for name in "$@"; do $name $args >/dev/null 2>&1 || true; done  # warm the caches once
  for _ in $(seq "$rounds"); do
    for name in "$@"; do time_us $name $args >>"$tmp/$name"; done
  done
  for name in "$@"; do median_of[$name/$args]=$(median <"$tmp/$name"); done
  rm -rf "$tmp"
}

missed=0
row() {
  printf '| %s | %s | %s | %s | %s |\n' "$@" | tee -a "$results"
  [ "$5" != MISSED ] || missed=$((missed + 1))
}
# Rows printed by the helper scripts.
rows_from() {
  local out
  out=$("$@")
  printf '%s\n' "$out" | tee -a "$results"
  missed=$((missed + $(printf '%s\n' "$out" | grep -c '| MISSED |' || true)))
}

mkdir -p "$build/bench"
: >"$results"
echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, $rounds interleaved rounds, medians." | tee -a "$results"
echo | tee -a "$results"
row "target" "ours" "peer" "ratio" "verdict"
row "---" "---" "---" "---" "---"

# --- one query against the transfer alone and the pipeline -------------------
for size in 1m 16m; do
  interleave $size ours transfer pipeline
  o=${median_of[ours/$size]}; t=${median_of[transfer/$size]}; p=${median_of[pipeline/$size]}
  if [ $size = 1m ]; then
    r=$(ratio "$o" "$t")
    row "query, 1 MiB page ≤ 1.3 × curl -o /dev/null" "$(ms "$o")" "$(ms "$t")" "$r" "$(verdict "$r" 1.3 "<=")"
  fi
  r=$(ratio "$o" "$p")
  row "query, $size page < curl \\| iconv \\| grep -F" "$(ms "$o")" "$(ms "$p")" "$r" "$(verdict "$r" 1 "<")"
done

# --- one query on pages that are nearly all Chinese, against the transfer -----
# With the answer kept, as a seller runs it, and without.
baseline() { "$BASELINE" "$1" "$id" >/dev/null; }
for size in 1m-zh 16m-zh; do
  interleave $size kept ours transfer ${BASELINE:+baseline}
  k=${median_of[kept/$size]}; o=${median_of[ours/$size]}; t=${median_of[transfer/$size]}
  limit=$([ $size = 1m-zh ] && echo 1.15 || echo 1.25)
  r=$(ratio "$k" "$t")
  row "query, Chinese-heavy ${size%-zh} page, answer kept ≤ $limit × curl -o /dev/null" "$(ms "$k")" "$(ms "$t")" "$r" "$(verdict "$r" "$limit" "<=")"
  r=$(ratio "$o" "$t")
  row "the same, MARROWFEN_NO_HISTORY=1" "$(ms "$o")" "$(ms "$t")" "$r" "-"
  if [ -n "${BASELINE:-}" ]; then
    b=${median_of[baseline/$size]}; r=$(ratio "$b" "$t")
    row "the same, BASELINE" "$(ms "$b")" "$(ms "$t")" "$r" "$(verdict "$r" "$limit" "<=")"
  fi
done

# --- start-up: a query on a 1 KiB page against curl fetching it -------------------
# Nearly all of it is starting the process: loading and binding the libraries.
# Interleaved like the rest, so that a change in the machine's load between
# the two commands' runs does not show as a ratio.
rounds_saved=$rounds; rounds=$((rounds * 5))
interleave 1k ours transfer ${BASELINE:+baseline}
rounds=$rounds_saved
o=${median_of[ours/1k]}; t=${median_of[transfer/1k]}
r=$(ratio "$o" "$t")
row "start-up, 1 KiB page ≤ 1.1 × curl fetching it" "$(ms "$o")" "$(ms "$t")" "$r" "$(verdict "$r" 1.1 "<=")"
if [ -n "${BASELINE:-}" ]; then
  b=${median_of[baseline/1k]}
  row "the same, BASELINE" "$(ms "$b")" "$(ms "$t")" "$(ratio "$b" "$t")" "-"
  row "start-up, this build against BASELINE" "$(ms "$o")" "$(ms "$b")" "$(ratio "$o" "$b")" "-"
fi

# --- peak memory of one query ------------------------------------------------
for size in 1m 16m; do
  bytes=$(( ${size%m} << 20 ))
  peak_kib=$(/usr/bin/time -f %M "$check" "$size" "$id" 2>&1 >/dev/null | tail -n 1)
  bound_kib=$(( (3 * bytes + (16 << 20)) / 1024 ))
  r=$(ratio "$peak_kib" "$bound_kib")
  row "peak memory, $size page ≤ 3 B/page byte + 16 MiB" "$((peak_kib / 1024)) MiB" "$((bound_kib / 1024)) MiB (bound)" "$r" "$(verdict "$r" 1 "<=")"
done

# --- 50 queries in one batch against 50 curl processes -------------------------
batch_file=$(mktemp)
for _ in $(seq 50); do printf '64k\t%s\n' "$id"; done >"$batch_file"
rounds_saved=$rounds; rounds=$(( (rounds + 2) / 3 ))
interleave "" batch_ours batch_curl
rounds=$rounds_saved
o=${median_of[batch_ours/]}; c=${median_of[batch_curl/]}
r=$(ratio "$o" "$c")
row "--batch of 50 (64 KiB pages) ≤ 0.5 × 50 curl processes" "$(ms "$o")" "$(ms "$c")" "$r" "$(verdict "$r" 0.5 "<=")"
rm -f "$batch_file"

# --- the history ---------------------------------------------------------------
# Keeping one answer as a single check does (open, write, close), timed in
# one process round after round, on a history that grows a row a round.
keep_home=$(mktemp -d)
keep_us=$("$build/bench/history_keep_timer" "$keep_home/history.sqlite3" $((rounds * 10)))
rm -rf "$keep_home"
r=$(ratio "$keep_us" 1000)
row "keeping one answer (open, write, close) ≤ 1 ms" "$(ms "$keep_us")" "1.0 ms (bound)" "$r" "$(verdict "$r" 1 "<=")"
# The same seen from outside: a whole query on a 1 KiB page, kept and not.
interleave 1k kept ours
k=${median_of[kept/1k]}; o=${median_of[ours/1k]}
row "query, 1 KiB page, answer kept, against MARROWFEN_NO_HISTORY=1" "$(ms "$k")" "$(ms "$o")" "$(ratio "$k" "$o")" "-"
rm -rf "$query_home"

history_home=$(mktemp -d)
history_file=$history_home/marrowfen/history.sqlite3
# 10,000 answers from the loopback server, kept in the history and not.
batch_file=$(mktemp)
for _ in $(seq 10000); do printf '64k\t%s\n' "$id"; done >"$batch_file"
batch_unkept() { "$check" --pace 0 --batch "$batch_file" >/dev/null; }
batch_kept() { XDG_DATA_HOME=$history_home MARROWFEN_NO_HISTORY= "$check" --pace 0 --batch "$batch_file" >/dev/null; }
rounds_saved=$rounds; rounds=$(( (rounds + 4) / 5 ))
interleave "" batch_kept batch_unkept
rounds=$rounds_saved
o=${median_of[batch_kept/]}; c=${median_of[batch_unkept/]}
r=$(ratio "$o" "$c")
row "--batch of 10,000 kept in the history ≤ 1.05 × the same batch without it" "$(ms "$o")" "$(ms "$c")" "$r" "$(verdict "$r" 1.05 "<=")"
rm -f "$batch_file" "$history_file"*

# What of that SQLite costs by itself: the history's writer alone, keeping the
# same 10,000 answers 250 to a commit (as the batch above holds them, about
# 50 ms of answers each), against the sqlite3 shell inserting the same rows in
# as many commits, one statement each. Both files grow round by round.
writer_file=$history_home/writer.sqlite3
shell_file=$history_home/shell.sqlite3
"$build/bench/history_batch_timer" "$writer_file" 0 250  # the schema only
"$build/bench/history_batch_timer" "$shell_file" 0 250
shell_inserts=$(mktemp)
{
  echo "PRAGMA synchronous = NORMAL;"  # as the writer sets it
  for _ in $(seq 40); do
    echo "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 249)
      INSERT INTO answers (time, words, wangwang, result, place, ad, line, reason, kind, way,
                           http_status, address, final_address, organic_position, listings,
                           search_words, search_id, \"where\")
      SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), '64k', '$id', 'found', NULL, NULL,
             '淘宝搜索第一页:64k[存在]', '', '', 'plain', 200, '$(address 64k)', '$(address 64k)',
             NULL, '', '64k', '$id', 'pc' FROM n;"
  done
} >"$shell_inserts"
writer_alone() { "$build/bench/history_batch_timer" "$writer_file" 10000 250; }
shell_alone() { sqlite3 "$shell_file" <"$shell_inserts" >/dev/null; }
interleave "" writer_alone shell_alone
o=${median_of[writer_alone/]}; c=${median_of[shell_alone/]}
row "keeping 10,000 answers 250 a commit, the writer alone, against the sqlite3 shell's same inserts" "$(ms "$o")" "$(ms "$c")" "$(ratio "$o" "$c")" "-"
rm -f "$shell_inserts" "$writer_file"* "$shell_file"*

# 1,000 searches × 1,000 days, made by the tool (the schema, with one answer of
# its own) and filled by the sqlite3 shell (the rows). The words and IDs hold
# no blank, so each is its own search key.
make_history() { XDG_DATA_HOME=$1 MARROWFEN_NO_HISTORY= "$check" 1k "$id" >/dev/null; }
make_history "$history_home"
fill_history() {
  sqlite3 "$1" "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $2 - 1)
    INSERT INTO answers (time, words, wangwang, result, place, ad, line, reason, kind, way,
                         http_status, address, final_address, search_words, search_id)
    SELECT strftime('%Y-%m-%dT%H:%M:%fZ', '2024-01-01', '+' || (i / 1000) || ' days',
                    '+' || (i % 1000) || ' seconds'),
           'search' || (i % 1000), 'myshop', CASE WHEN i % 7 = 0 THEN 'absent' ELSE 'found' END,
           CASE WHEN i % 7 = 0 THEN NULL ELSE 1 + i % 48 END, 0,
           '淘宝搜索第一页:search' || (i % 1000) || '[存在]', '', '', 'plain', 200,
           'http://s.taobao.com/search?q=x', 'http://s.taobao.com/search?q=x',
           'search' || (i % 1000), 'myshop' FROM n"
}
fill_history "$history_file" 1000000
history_ours() { XDG_DATA_HOME=$history_home MARROWFEN_NO_HISTORY= "$check" --history search500 myshop >/dev/null; }
history_shell() {
  sqlite3 "$history_file" "SELECT rowid, time, words, wangwang, result, place, ad, line, reason,
    kind, way, http_status, address, final_address FROM answers
    WHERE search_words = 'search500' AND search_id = 'myshop' ORDER BY time DESC, rowid DESC" >/dev/null
}
interleave "" history_ours history_shell
o=${median_of[history_ours/]}; c=${median_of[history_shell/]}
r=$(ratio "$o" "$c")
row "--history WORDS ID, 1,000,000 answers ≤ 2 × the sqlite3 shell's same query" "$(ms "$o")" "$(ms "$c")" "$r" "$(verdict "$r" 2 "<=")"

# The 历史 page's first screen: the million against 200 answers (one screen's
# worth), and the 100 ms the window may be kept busy.
if [ -x "$build/bench/history_page_timer" ]; then
  small_home=$(mktemp -d)
  make_history "$small_home"
  fill_history "$small_home/marrowfen/history.sqlite3" 200
  page_large() { QT_QPA_PLATFORM=offscreen "$build/bench/history_page_timer" "$history_file" >>"$page_times/large"; }
  page_small() { QT_QPA_PLATFORM=offscreen "$build/bench/history_page_timer" "$small_home/marrowfen/history.sqlite3" >>"$page_times/small"; }
  page_times=$(mktemp -d)
  for _ in $(seq "$rounds"); do page_large; page_small; done
  o=$(median <"$page_times/large"); c=$(median <"$page_times/small")
  r=$(ratio "$o" "$c")
  row "历史 page, first screen of 1,000,000 answers vs 200 answers" "$(ms "$o")" "$(ms "$c")" "$r" "-"
  r=$(ratio "$o" 100000)
  row "历史 page, first screen of 1,000,000 answers ≤ 100 ms" "$(ms "$o")" "100.0 ms (bound)" "$r" "$(verdict "$r" 1 "<=")"
  rm -rf "$small_home" "$page_times"
fi
rm -rf "$history_home"

# --- the page search (bytes or text) against iconv's decode alone -------------------------------
# Repetitions interleaved at random, medians compared.
"$build/bench/decode_search_bench" --benchmark_format=csv --benchmark_min_time=0.3 \
  --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, '
    /^"decodeAndSearch\/.*_median"/ { sub(/_median"$/, "", $1); split($1, n, "/"); ours[n[2] "/" n[3]] = $6 }
    /^"iconvDecode\/.*_median"/     { sub(/_median"$/, "", $1); split($1, n, "/"); peer[n[2] "/" n[3]] = $6 }
    /^"plainIdSearch\/.*_median"/   { sub(/_median"$/, "", $1); split($1, n, "/"); plain[n[2] "/" n[3]] = $6 }
    END { for (k in ours) print k, ours[k], peer[k], plain[k] }' | sort >"$build/bench/page_search.txt"
while read -r key o p plain; do
  kind=${key%/*}; size=$(( ${key#*/} >> 20 ))
  r=$(ratio "$o" "$p")
  row "page search ≥ iconv decode alone, $kind $size MiB" "$(awk -v b="$o" 'BEGIN{printf "%.0f MB/s", b/1e6}')" "$(awk -v b="$p" 'BEGIN{printf "%.0f MB/s", b/1e6}')" "$r" "$(verdict "$p" "$o" "<=")"
  # Every form of the ID, the markers and the words, against the ID as typed alone.
  r=$(ratio "$plain" "$o")
  row "page search, all its needles, ≤ 1.1 × the time of the ID alone, $kind $size MiB" "$(awk -v b="$o" 'BEGIN{printf "%.0f MB/s", b/1e6}')" "$(awk -v b="$plain" 'BEGIN{printf "%.0f MB/s", b/1e6}')" "$r" "$(verdict "$r" 1.1 "<=")"
done <"$build/bench/page_search.txt"

# --- the window's start-up against a bare Qt window --------------------------------
if [ -x "$build/app/marrowfen" ] && [ -x "$build/bench/window_startup_timer" ]; then
  export window_rounds=$rounds
  rows_from "$(dirname "$0")/window_startup.sh" "$build"
fi

# --- the window's first engine check: stall and memory against a bare Qt window ----
if [ -x "$build/bench/engine_window_bench" ]; then
  rows_from "$(dirname "$0")/engine_window.sh" "$build"
fi

if [ "$missed" -gt 0 ]; then
  echo "$missed limit(s) missed" >&2
  exit 1
fi
