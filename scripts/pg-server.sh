#!/usr/bin/env bash
# A private PostgreSQL server for tests and benchmarks: initdb into a folder of
# its own, listening only on a Unix socket in that folder, trust
# authentication for the user "mirel", stopped and removed again at the end.
# As root the server runs as the unprivileged user "postgres" (made by the
# postgresql package) or "nobody", since PostgreSQL refuses to run as root.
#
#   scripts/pg-server.sh start DIR   starts a server in DIR (made when missing,
#                                    must be empty); prints the connection as
#                                    Host=DIR;Port=5432;User=mirel;Database=postgres
#   scripts/pg-server.sh stop DIR    stops that server and removes DIR
#
# Needs the postgresql package (scripts/install-deps.sh installs it).
set -euo pipefail

usage() {
    echo "usage: pg-server.sh start|stop DIR" >&2
    exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$2
port=5432

bindir=""
for candidate in /usr/lib/postgresql/*/bin; do
    [ -x "$candidate/initdb" ] && bindir=$candidate
done
if [ -z "$bindir" ] && command -v pg_config > /dev/null; then
    bindir=$(pg_config --bindir)
fi
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    echo "pg-server.sh: initdb not found; install the postgresql package (scripts/install-deps.sh)" >&2
    exit 1
fi

# Runs a PostgreSQL program as the server's user.
as_server() {
    if [ "$(id -u)" -ne 0 ]; then
        "$@"
    elif id postgres > /dev/null 2>&1; then
        runuser -u postgres -- "$@"
    else
        runuser -u nobody -- "$@"
    fi
}
server_user() {
    if [ "$(id -u)" -ne 0 ]; then id -un
    elif id postgres > /dev/null 2>&1; then echo postgres
    else echo nobody
    fi
}

case "$action" in
start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ -n "$(ls -A "$dir")" ]; then
        echo "pg-server.sh: $dir is not empty" >&2
        exit 1
    fi
    if [ "$(id -u)" -eq 0 ]; then
        chown "$(server_user)" "$dir"
        # The server's user must reach the folder through its parents.
        parent=$(dirname "$dir")
        while [ "$parent" != / ]; do
            chmod o+x "$parent" 2> /dev/null || true
            parent=$(dirname "$parent")
        done
    fi
    as_server "$bindir/initdb" -D "$dir/data" -U mirel --auth=trust -E UTF8 --locale=C.UTF-8 \
        > "$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    # Only a socket in the folder, no TCP port; small settings for a test run.
    as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -p $port -c listen_addresses='' -c fsync=off -c full_page_writes=off -c synchronous_commit=off" \
        start > /dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "Host=$dir;Port=$port;User=mirel;Database=postgres"
    ;;
stop)
    [ -d "$dir" ] || exit 0
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop > /dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
*)
    usage
    ;;
esac
