# A local web server for the scripts that open the web page in a browser (scripts/web-test.sh,
# bench/show/web_seek_bench.sh). Source it, then:
#
#   web_server_start NAME DIR LOG   serves DIR on 127.0.0.1 at a port the system picks, its output in LOG;
#                                   sets server_pid and port, or says "NAME: the server did not start"
#                                   (and LOG) on standard error and exits 1 after 5 s without a port
#   web_server_stop                 ends it (for the caller's EXIT trap; nothing when none was started)

server_pid=
port=

web_server_start() {
  local name=$1 dir=$2 log=$3
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$dir" >"$log" 2>&1 &
  server_pid=$!
  port=
  for _ in $(seq 50); do
    port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "$name: the server did not start" >&2; cat "$log" >&2; exit 1; }
}

web_server_stop() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
}
