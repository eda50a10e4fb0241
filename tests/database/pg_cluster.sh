#!/bin/sh
# A private PostgreSQL cluster for one test run: `pg_cluster.sh start STATE [durable]` makes a cluster in a
# new temporary folder, listening on a Unix socket in that folder only (no TCP port), and writes
# the folder's path to the file STATE; `pg_cluster.sh stop STATE` stops it and removes the folder.
# A system cluster is never touched. The server refuses to run as root: a root run (CI) runs it
# as the user nobody. When no server can be started, STATE stays missing and says nothing: the
# database tests then skip with the reason written to STATE.why. `durable` (the benchmarks) keeps
# fsync, synchronous_commit and full_page_writes on, as a shop's server has them; the tests turn
# them off.
set -u
action=$1
state=$2
durability=${3:-}

why() { echo "$*" > "$state.why"; echo "pg_cluster: $*" >&2; exit 0; }

as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

case $action in
start)
  rm -f "$state" "$state.why"
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$bin" ] && [ -x "$bin/initdb" ] || why "no PostgreSQL server installed (postgresql)"
  folder=$(mktemp -d /tmp/shelfward-pg.XXXXXX) || why "no temporary folder"
  if [ "$(id -u)" = 0 ]; then chown nobody "$folder"; fi
  chmod 700 "$folder"
  if ! as_owner "$bin/initdb" -D "$folder/data" -U shelfward --auth=trust -E UTF8 \
         --locale=C.UTF-8 --no-sync > "$folder/initdb.log" 2>&1; then
    tail -n 5 "$folder/initdb.log" >&2
    rm -rf "$folder"
    why "initdb failed"
  fi
  # Small and quick: no fsync (a test cluster), a socket in the folder, no TCP.
  sync="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  [ "$durability" = durable ] && sync="-c fsync=on -c synchronous_commit=on -c full_page_writes=on"
  if ! as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 30 \
         -o "-c listen_addresses='' -c unix_socket_directories='$folder' $sync \
             -c max_connections=100" \
         start > /dev/null 2>&1; then
    tail -n 5 "$folder/server.log" >&2
    rm -rf "$folder"
    why "the server did not start"
  fi
  echo "$folder" > "$state"
  ;;
stop)
  [ -f "$state" ] || exit 0
  folder=$(cat "$state")
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  case $folder in /tmp/shelfward-pg.*) ;; *) exit 1 ;; esac
  as_owner "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop > /dev/null 2>&1
  rm -rf "$folder" "$state"
  ;;
esac
