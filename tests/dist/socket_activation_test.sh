#!/usr/bin/env bash
# The web host started the way tessera.socket starts it: a loopback socket
# handed over by systemd-socket-activate (LISTEN_FDS), whose port wins over
# TESSERA_BRIDGE_PORT, also in the Host check.
#   socket_activation_test.sh TESSERA SOURCE_DIR
set -uo pipefail
tessera=$1
source=$2
command -v systemd-socket-activate >/dev/null || { echo "socket_activation_test: systemd-socket-activate is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessera-activation-XXXXXX")
activator=""
cleanup() {
  [ -n "$activator" ] && kill "$activator" 2>/dev/null && wait "$activator" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() { echo "socket_activation_test: $*" >&2; status=1; }

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
handed=$(free_port)
setting=$(free_port)
export XDG_CONFIG_HOME="$work/config" HOME="$work"
"$tessera" trust http://shop.example >/dev/null || fail "tessera trust failed"

# The unit's own socket, as tessera.socket names it, on a free port of the test.
grep -qx 'ListenStream=127.0.0.1:8741' "$source/dist/tessera.socket" || fail "tessera.socket does not listen on loopback"
grep -qx 'ExecStart=tessera serve' "$source/dist/tessera.service" || fail "tessera.service does not run tessera serve"
# The activator hands its child only the variables named with -E.
systemd-socket-activate -l "127.0.0.1:$handed" -E XDG_CONFIG_HOME -E HOME -E TESSERA_REGISTRY \
  -E TESSERA_BRIDGE_PORT="$setting" "$tessera" serve >"$work/serve.log" 2>&1 &
activator=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$handed/" && break
  sleep 0.1
done

code=$(curl -s -o "$work/tessera.js" -w '%{http_code}' --max-time 10 "http://127.0.0.1:$handed/tessera.js")
[ "$code" = 200 ] || fail "GET /tessera.js on the handed socket answered $code: $(cat "$work/serve.log")"
grep -q 'export' "$work/tessera.js" || fail "tessera.js is not the module"

# The Host check takes the handed port, not the setting's.
code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 -H "Host: 127.0.0.1:$setting" "http://127.0.0.1:$handed/tessera.js")
[ "$code" = 403 ] || fail "a Host naming the port setting answered $code, expected 403"
if curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$setting/tessera.js"; then
  fail "the bridge also listens on the port setting"
fi

# A trusted page's WebSocket is accepted on the handed socket; an untrusted one is not.
upgrade() {
  curl -s -i -N --max-time 3 -H "Origin: $1" -H 'Connection: Upgrade' -H 'Upgrade: websocket' \
    -H 'Sec-WebSocket-Version: 13' -H 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==' "http://127.0.0.1:$handed/" |
    head -n 1 | tr -d '\r'
}
line=$(upgrade http://shop.example)
[[ $line == *" 101 "* ]] || fail "a trusted page's upgrade answered: $line"
line=$(upgrade http://evil.example)
[[ $line == *" 403 "* ]] || fail "an untrusted page's upgrade answered: $line"

[ $status -eq 0 ] && echo "socket_activation_test: passed"
exit $status
