# Shared by the benchmark scripts (sourced, not run). Everything lives under one temporary folder
# on /dev/shm, so that the disk is not what is measured, and talks to 127.0.0.1 only.
set -euo pipefail

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD_DIR=${BUILD_DIR:-$BENCH_DIR/../build/default}
RECEIVER=$BUILD_DIR/tools/tolka-receiver
SENDER=$BUILD_DIR/tools/tolka-send
CURL=(curl --silent --show-error --insecure --tlsv1.3 --tls-max 1.3 -H "Expect:")

for program in "$RECEIVER" "$SENDER"; do
  [ -x "$program" ] || { echo "bench: $program is missing; build first (./dev build)" >&2; exit 1; }
done

# BENCH_TMP=/var/tmp measures on a disk-backed folder instead.
WORK=$(mktemp -d "${BENCH_TMP:-/dev/shm}/tolka-bench.XXXXXX")
export TOLKA_LOOPBACK=1
export XDG_CONFIG_HOME=$WORK/config
RECEIVER_PID=
NGINX_PID=

stop_all() {
  [ -n "$RECEIVER_PID" ] && kill "$RECEIVER_PID" 2>/dev/null && wait "$RECEIVER_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null || true
  RECEIVER_PID= NGINX_PID=
  exec 3>&- 2>/dev/null || true
  rm -rf "$WORK"
  resume_page_reporting
}
trap stop_all EXIT

source "$BENCH_DIR/page_reporting.sh"
pause_page_reporting

now() { echo "$EPOCHREALTIME"; }
# Each line the receiver prints, stamped with the moment it arrived.
stamp() { perl -MTime::HiRes=time -ne 'BEGIN { $| = 1 } printf "%.6f %s", time, $_'; }

# wait_until SECONDS MESSAGE SHOW-FILE COMMAND...: until COMMAND succeeds; when SECONDS pass
# first, prints MESSAGE and SHOW-FILE and exits.
wait_until() {
  local deadline=$((SECONDS + $1)) message=$2 show=$3
  shift 3
  until "$@"; do
    [ $SECONDS -lt $deadline ] || { echo "bench: $message" >&2; cat "$show" >&2; exit 1; }
    sleep 0.05
  done
}

# Starts Xvfb on a display of its own and points DISPLAY and Qt at it; XVFB_PID is its process.
start_xvfb() {
  local display
  exec 4< <(Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null & echo "pid $!")
  read -r _ XVFB_PID <&4
  read -r display <&4
  export DISPLAY=:$display QT_QPA_PLATFORM=xcb
}

contains() { grep -qF -- "$2" "$1" 2>/dev/null; } # FILE TEXT

# wait_for FILE TEXT [SECONDS]: until FILE contains TEXT.
wait_for() { wait_until "${3:-30}" "no \"$2\" in $1" "$1" contains "$1" "$2"; }

# BYTES SECONDS as MB/s (10^6 bytes per second).
mbps() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.1f\n", b / t / 1e6 }'; }

# Starts tolka-receiver with its data and save folder in $WORK/home and pairs tolka-send with it.
# Sets RECEIVER_PID, PORT, TOKEN, AUTH (curl's options for the token) and SAVE_DIR.
start_receiver() {
  export TOLKA_HOME=$WORK/home
  SAVE_DIR=$TOLKA_HOME/Tolka
  mkdir -p "$TOLKA_HOME"
  rm -f "$WORK/receiver.in" && mkfifo "$WORK/receiver.in"
  # receiver.raw as printed (the pairing question has no line end), receiver.out line by line with times.
  "$RECEIVER" <"$WORK/receiver.in" > >(tee "$WORK/receiver.raw" | stamp >"$WORK/receiver.out") 2>"$WORK/receiver.err" &
  RECEIVER_PID=$!
  exec 3>"$WORK/receiver.in"
  wait_for "$WORK/receiver.raw" "type pair for a new one"
  local uri
  uri=$(grep -o 'tolka://pair?[^ ]*' "$WORK/receiver.raw" | tail -1)
  local previous=${PORT:-}
  PORT=$(sed -n 's/.*&p=\([0-9]*\).*/\1/p' <<<"$uri")
  # Paired again when the port moved: a running tolka-send picks the new address up.
  if [ ! -f "$XDG_CONFIG_HOME/tolka-send/config.json" ] || [ "$PORT" != "${previous:-$PORT}" ]; then
    "$SENDER" pair "$uri" --name bench >/dev/null 2>&1 &
    local pairing=$!
    wait_for "$WORK/receiver.raw" "Pair with \"bench\" (cli)? [y/N]"
    echo y >&3
    wait "$pairing"
  fi
  TOKEN=$(sed -n 's/.*"token": "\([^"]*\)".*/\1/p' "$XDG_CONFIG_HOME/tolka-send/config.json")
  AUTH=(-H "Authorization: Bearer $TOKEN")
}

stop_receiver() {
  echo quit >&3
  wait "$RECEIVER_PID" || true
  exec 3>&-
  RECEIVER_PID=
}

# The peak resident memory of a process so far, in KiB.
peak_rss_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; } # KIB

# A fresh transfer of one file announced to the receiver; prints its id.
announce() { # FILE-NAME SIZE
  local id
  id=bench$(date +%s%N)
  "${CURL[@]}" -X PUT "${AUTH[@]}" --data-binary \
    "{\"files\":[{\"id\":\"1\",\"name\":\"$1\",\"size\":$2}]}" \
    "https://127.0.0.1:$PORT/v1/transfers/$id" -o /dev/null --fail
  echo "$id"
}

complete() { # TRANSFER-ID SHA256
  "${CURL[@]}" -X POST "${AUTH[@]}" --data-binary "{\"sha256\":\"$2\"}" \
    "https://127.0.0.1:$PORT/v1/transfers/$1/files/1/complete" -o /dev/null --fail
}

# curl -T of FILE to a URL; prints MB/s (10^6 bytes per second) of that request.
curl_upload_mbps() { # FILE URL [curl options...]
  local file=$1 url=$2 measured
  shift 2
  measured=$("${CURL[@]}" "$@" -T "$file" "$url" -o /dev/null --fail -w '%{size_upload} %{time_total}')
  mbps $measured
}

# Runs a command (a shell function too) and appends the CPU seconds (user + system) of the
# processes it ran to FILE.
cpu_seconds() { # FILE COMMAND...
  local file=$1 before after
  shift
  # The builtin writes to a file: in a pipe or $(…) it would report a subshell's children.
  times >"$WORK/times"
  before=$(tail -1 "$WORK/times")
  "$@"
  times >"$WORK/times"
  after=$(tail -1 "$WORK/times")
  awk -v a="$before" -v b="$after" 'function s(t,   m) { split(t, m, /[ms]/); return m[1] * 60 + m[2] }
    BEGIN { split(a, x, " "); split(b, y, " "); printf "%.2f\n", s(y[1]) + s(y[2]) - s(x[1]) - s(x[2]) }' >>"$file"
}

# The CPU seconds (user + system) a running process has used so far.
process_cpu_seconds() { # PID
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%.2f\n", ($12 + $13) / hz }' "/proc/$1/stat"
}

# Runs a command and appends the CPU seconds a server process spent meanwhile to FILE.
server_cpu() { # FILE PID COMMAND...
  local file=$1 pid=$2 before
  shift 2
  before=$(process_cpu_seconds "$pid")
  "$@"
  awk -v a="$before" -v b="$(process_cpu_seconds "$pid")" 'BEGIN { printf "%.2f\n", b - a }' >>"$file"
}

# A GET by curl; prints MB/s of that request.
curl_download_mbps() { # URL [curl options...]
  local url=$1 measured
  shift
  measured=$("${CURL[@]}" "$@" "$url" -o /dev/null --fail -w '%{size_download} %{time_total}')
  mbps $measured
}

# Queues files for tolka-send on the receiver's console; prints the transfer id.
queue_for_sender() { # PATH...
  local before
  before=$(wc -c <"$WORK/receiver.raw")
  echo "send bench $*" >&3
  wait_until 30 "nothing was queued by \"send bench $*\"" "$WORK/receiver.raw" queued_since "$before" >/dev/null
  queued_since "$before"
}

# The id of the latest transfer the receiver printed as queued after byte OFFSET of its output;
# fails while there is none.
queued_since() { # OFFSET
  local id
  id=$(tail -c +"$(($1 + 1))" "$WORK/receiver.raw" | sed -n 's/.*· transfer \([A-Za-z0-9_-]*\).*/\1/p' | tail -1)
  [ -n "$id" ] && echo "$id"
}

# Seconds since the epoch with fractions, subtracted: elapsed START END.
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", b - a }'; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Three decimals: at two, 0.896 would print as 0.90 beside a goal of ≥ 0.90.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'; }

# Incompressible bytes, quickly: a cipher stream. openssl ends by a broken pipe when head has enough.
random_file() { # PATH SIZE-IN-MIB
  { openssl enc -aes-128-ctr -pass pass:tolka-bench -nosalt -pbkdf2 -in /dev/zero 2>/dev/null || true; } |
    head -c $(($2 * 1024 * 1024)) >"$1"
}

sha256_of() { openssl dgst -sha256 -r "$1" | cut -d' ' -f1; }

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 20000))
    ss -Htln "sport = :$port" | grep -q . || { echo "$port"; return; }
  done
}

# nginx on 127.0.0.1 over HTTPS (throw-away P-256 certificate, TLS 1.3, one worker), accepting
# PUT into $WORK/nginx/root/upload and serving $WORK/nginx/root/files. Sets NGINX_PORT.
start_nginx() {
  local dir=$WORK/nginx
  mkdir -p "$dir/tmp" "$dir/root/upload" "$dir/root/files"
  # Its workers run as nobody when started by root.
  chmod 0711 "$WORK"
  chmod 0777 "$dir/tmp" "$dir/root/upload"
  chmod 0755 "$dir" "$dir/root" "$dir/root/files"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=127.0.0.1 \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
  NGINX_PORT=$(free_port)
  cat >"$dir/nginx.conf" <<CONF
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $dir/tmp;
  server {
    listen 127.0.0.1:$NGINX_PORT ssl;
    ssl_certificate $dir/cert.pem;
    ssl_certificate_key $dir/key.pem;
    ssl_protocols TLSv1.3;
    root $dir/root;
    client_max_body_size 0;
    location /upload/ { dav_methods PUT; create_full_put_path on; }
    location /files/ { }
  }
}
CONF
  nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" -g 'daemon off;' &
  NGINX_PID=$!
  wait_until 10 "nginx did not start" "$dir/error.log" nginx_answers
}

# nginx's one worker process.
nginx_worker() { pgrep -P "$NGINX_PID"; }

nginx_answers() { "${CURL[@]}" -o /dev/null "https://127.0.0.1:$NGINX_PORT/files/" 2>/dev/null; }

# The TLS version and cipher curl negotiates with a server.
tls_of() {
  local trace
  trace=$("${CURL[@]}" -v -o /dev/null "$1" 2>&1 || true)
  sed -n 's/.*SSL connection using \(.*\)/\1/p' <<<"$trace"
}
