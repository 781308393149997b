#!/usr/bin/env bash
# A private CUPS scheduler for the tests, never the user's own.
#
#   private_cupsd.sh start FOLDER [OWNER]
#                                   starts one (configuration, spool, logs and
#                                   captured jobs under FOLDER) on a free
#                                   loopback port and prints host:port; with
#                                   OWNER (a process id) it also ends when
#                                   that process ends, however it ends
#   private_cupsd.sh stop FOLDER    stops it
#   private_cupsd.sh queue FOLDER NAME [lpadmin options...]
#                                   adds a raw queue NAME whose backend keeps
#                                   every job in FOLDER/capture/NAME
#   private_cupsd.sh remove FOLDER NAME / default FOLDER NAME
#                                   removes a queue / makes it the default
#
# The capture backend keeps each job's document as job-ID.pdf and its
# arguments (title, copies, options) as job-ID.txt, written under a temporary
# name and renamed, so a reader never sees half a job. cupsd started as root
# runs backends that only root may read as root, so the backend reaches the
# capture folder wherever the build tree lies.
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin"

command=${1:?usage: private_cupsd.sh start|stop|queue FOLDER ...}
folder=${2:?usage: private_cupsd.sh start|stop|queue FOLDER ...}

server_of() { cat "$folder/server"; }

case "$command" in
start)
    command -v cupsd >/dev/null || { echo "private_cupsd: cupsd is not installed" >&2; exit 3; }
    folder=$(realpath -m "$folder")
    if [ -f "$folder/cupsd.pid" ] && kill -0 "$(cat "$folder/cupsd.pid")" 2>/dev/null; then
        server_of
        exit 0
    fi
    rm -rf "$folder"
    mkdir -p "$folder"/{conf,spool/tmp,cache,state,log,capture,bin/backend}
    chmod 755 "$folder" "$folder/bin" "$folder/bin/backend"
    chmod 1777 "$folder/capture"
    for part in filter daemon cgi-bin notifier monitor driver; do
        [ -e "/usr/lib/cups/$part" ] && ln -s "/usr/lib/cups/$part" "$folder/bin/$part"
    done
    cat >"$folder/bin/backend/capture" <<'EOF'
#!/bin/sh
# capture:/folder - keeps each job's document and arguments in /folder.
if [ $# -eq 0 ]; then
    echo 'direct capture "Unknown" "Test capture"'
    exit 0
fi
dir=${DEVICE_URI#capture:}
[ -d "$dir" ] || { echo "ERROR: no capture folder $dir" >&2; exit 1; }
tmp="$dir/.job-$1"
umask 022
if [ -n "$6" ]; then cat "$6" >"$tmp.pdf" || exit 1; else cat >"$tmp.pdf" || exit 1; fi
printf 'job=%s\nuser=%s\ntitle=%s\ncopies=%s\noptions=%s\n' "$1" "$2" "$3" "$4" "$5" >"$tmp.txt"
mv "$tmp.pdf" "$dir/job-$1.pdf"
mv "$tmp.txt" "$dir/job-$1.txt"
exit 0
EOF
    if [ "$(id -u)" -eq 0 ]; then
        chmod 700 "$folder/bin/backend/capture"
        user_lines=""
    else
        chmod 755 "$folder/bin/backend/capture"
        user_lines="User $(id -un)
Group $(id -gn)"
    fi
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >"$folder/conf/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
Browsing Off
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
LogLevel warn
MaxLogSize 0
PreserveJobFiles No
PreserveJobHistory Yes
MaxJobs 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
EOF
    cat >"$folder/conf/cups-files.conf" <<EOF
$user_lines
SystemGroup $(id -gn)
ServerRoot $folder/conf
RequestRoot $folder/spool
TempDir $folder/spool/tmp
CacheDir $folder/cache
StateDir $folder/state
ServerBin $folder/bin
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
AccessLog $folder/log/access_log
ErrorLog $folder/log/error_log
PageLog $folder/log/page_log
FileDevice No
EOF
    # Nothing of the user's configuration: no client.conf, no lpoptions.
    CUPS_SERVERROOT="$folder/conf" CUPS_STATEDIR="$folder/state" \
        setsid cupsd -f -c "$folder/conf/cupsd.conf" -s "$folder/conf/cups-files.conf" \
        </dev/null >"$folder/log/cupsd.out" 2>&1 &
    echo $! >"$folder/cupsd.pid"
    echo "127.0.0.1:$port" >"$folder/server"
    for _ in $(seq 1 100); do
        if lpstat -h "127.0.0.1:$port" -r 2>/dev/null | grep -q 'is running'; then
            if [ -n "${3:-}" ]; then
                owner=$3
                cupsd_pid=$(cat "$folder/cupsd.pid")
                (
                    while kill -0 "$owner" 2>/dev/null && kill -0 "$cupsd_pid" 2>/dev/null; do sleep 1; done
                    kill "$cupsd_pid" 2>/dev/null || true
                ) </dev/null >/dev/null 2>&1 &
            fi
            server_of
            exit 0
        fi
        kill -0 "$(cat "$folder/cupsd.pid")" 2>/dev/null || break
        sleep 0.1
    done
    echo "private_cupsd: the scheduler did not start; see $folder/log" >&2
    cat "$folder/log/cupsd.out" "$folder/log/error_log" 2>/dev/null | tail -20 >&2
    exit 1
    ;;
stop)
    [ -f "$folder/cupsd.pid" ] || exit 0
    pid=$(cat "$folder/cupsd.pid")
    if kill "$pid" 2>/dev/null; then
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    rm -f "$folder/cupsd.pid"
    ;;
queue)
    name=${3:?usage: private_cupsd.sh queue FOLDER NAME [options...]}
    shift 3
    mkdir -p "$folder/capture/$name"
    chmod 1777 "$folder/capture/$name"
    lpadmin -h "$(server_of)" -p "$name" -v "capture:$(realpath "$folder/capture/$name")" -E "$@"
    ;;
remove)
    lpadmin -h "$(server_of)" -x "${3:?queue name}"
    ;;
default)
    lpadmin -h "$(server_of)" -d "${3:?queue name}"
    ;;
*)
    echo "private_cupsd: unknown command $command" >&2
    exit 2
    ;;
esac
