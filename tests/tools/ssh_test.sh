#!/usr/bin/env bash
# End-to-end test of rwytoll-spread --sshloginfile with a real sshd: an sshd of the test's own on
# 127.0.0.1 (a free port, host and login keys made for the test, started and stopped by its pid)
# stands for the other machine. The jobs it runs must leave the files and standard output of one
# plain run, and each must get the RWYTOLL_THREADS of the caller, which a login does not inherit.
#
# usage: ssh_test.sh BUILD_DIR SOURCE_DIR   (exit 77, with one line saying why, when it cannot run)
set -uo pipefail

BIN=$(cd "$1" && pwd)
skip() { echo "ssh end-to-end test skipped: $*"; exit 77; }
[ -x /usr/sbin/sshd ] || skip "sshd is not installed (scripts/setup-deps installs openssh-server)"
for p in ssh ssh-keygen parallel; do
  command -v "$p" >/dev/null || skip "$p is not installed (scripts/setup-deps installs it)"
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d /tmp/rwytoll-ssh-test.XXXXXX) || exit 1
cleanup() {
  local pid i
  if [ -s "$tmp/sshd.pid" ]; then
    pid=$(cat "$tmp/sshd.pid")
    kill -TERM "$pid" 2>/dev/null
    for ((i = 0; i < 50; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
  fi
  [ "$failures" -gt 0 ] && [ -s "$tmp/sshd.log" ] && { echo "--- sshd.log"; tail -n 20 "$tmp/sshd.log"; }
  rm -rf -- "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

user=$(id -un)
ssh-keygen -q -t ed25519 -N '' -f "$tmp/host_key" && ssh-keygen -q -t ed25519 -N '' -f "$tmp/login_key" || exit 1
cp "$tmp/login_key.pub" "$tmp/authorized_keys"
# sshd wants its privilege separation folder; it is the same for every sshd of the machine.
[ "$(id -u)" -ne 0 ] || mkdir -p /run/sshd

# Start sshd on a free port; another program may take the port between the look-up and the bind,
# so a failed start is tried again on another.
started=0
for attempt in 1 2 3; do
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$tmp/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $tmp/host_key
PidFile $tmp/sshd.pid
AuthorizedKeysFile $tmp/authorized_keys
AllowUsers $user
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
EOF
  rm -f "$tmp/sshd.pid"
  /usr/sbin/sshd -f "$tmp/sshd_config" -E "$tmp/sshd.log" || continue
  for ((i = 0; i < 50; i++)); do [ -s "$tmp/sshd.pid" ] && break; sleep 0.1; done
  cat >"$tmp/ssh_config" <<EOF
Host rwytoll-test
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile $tmp/login_key
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking no
  UserKnownHostsFile $tmp/known_hosts
  LogLevel ERROR
EOF
  if ssh -F "$tmp/ssh_config" rwytoll-test true 2>"$tmp/ssh.err"; then started=1; break; fi
  [ -s "$tmp/sshd.pid" ] && kill -TERM "$(cat "$tmp/sshd.pid")" 2>/dev/null
done
if [ "$started" -eq 0 ]; then
  # An sshd started by another user than root can let in only that user, and only if the account is
  # open to logins.
  why=$(grep -m 1 -E 'not allowed|refused|[Ii]nvalid user' "$tmp/sshd.log")
  [ "$(id -u)" -eq 0 ] || skip "the test's sshd, run as $user, does not let $user in (${why:-$(cat "$tmp/ssh.err")})"
  echo "FAIL: no login through the test's sshd: $(cat "$tmp/ssh.err")"
  failures=1
  exit 1
fi

# Six airports of sample data; input folders of copies with output files holding an earlier line:
# one for one run, and for the spread one of a plain name and one of a name that a shell or a login
# would change if it were not handed on exactly (blanks, quotes, a pattern, command text, a line end
# at the end).
"$BIN/rwytoll-sample" --out "$tmp/data" --airports 1-6 --traffic-periods 30 --seed 1 >/dev/null || exit 1
outputs=(opt15c.tmp opt15c.tmpp fcvc.tmp)
odd=$'odd \'"[1]* $(touch x)\n'
for d in one spread "$odd"; do
  mkdir -p "$tmp/$d" && cp "$tmp"/data/* "$tmp/$d/"
  for f in "${outputs[@]}"; do printf 'a line of an earlier run\r\n' >"$tmp/$d/$f"; done
done
(cd "$tmp/one" && "$BIN/rwytoll" 15 1 6 >"$tmp/one.out") || fail "one run failed"

# A wrapper of rwytoll that notes the threads setting it got in its folder.
cat >"$tmp/rwytoll-noted" <<EOF
#!/bin/sh
echo "\${RWYTOLL_THREADS-unset}" >threads.txt
exec "$BIN/rwytoll" "\$@"
EOF
chmod +x "$tmp/rwytoll-noted"
echo "2/rwytoll-test" >"$tmp/logins"

start=$(date +%s%N)
for d in spread "$odd"; do
  RWYTOLL_APPEND=$BIN/rwytoll-append RWYTOLL_EXPORT=$BIN/rwytoll-export PARALLEL_SSH="ssh -F $tmp/ssh_config" RWYTOLL_THREADS=3 "$(dirname "$0")/../../tools/rwytoll-spread" \
    --rwytoll "$tmp/rwytoll-noted" --input "$tmp/$d" --sshloginfile "$tmp/logins" -n 2 --keep \
    15 1 6 >"$tmp/spread.out" 2>"$tmp/spread.err"
  status=$?
  [ "$status" -eq 0 ] || fail "rwytoll-spread over ssh in ${d@Q}: status $status: $(cat "$tmp/spread.err")"
  [ -s "$tmp/spread.err" ] && fail "rwytoll-spread over ssh in ${d@Q} wrote to standard error: $(cat "$tmp/spread.err")"
  cmp -s "$tmp/spread.out" "$tmp/one.out" || fail "standard output in ${d@Q} differs from one run's"
  for f in "${outputs[@]}"; do
    cmp -s "$tmp/$d/$f" "$tmp/one/$f" || fail "$f in ${d@Q} differs from one run's"
  done
  noted=$(cat "$tmp/$d"/rwytoll-spread-opt15c-1-6/job-*/threads.txt 2>/dev/null | paste -sd ' ')
  [ "$noted" = "3 3 3" ] || fail "the three jobs' RWYTOLL_THREADS in ${d@Q}: '$noted', not '3 3 3'"
done
[ -z "$(find "$tmp" -name x -print -quit)" ] || fail "a folder's name was run as a command"
grep -q "Accepted publickey for $user" "$tmp/sshd.log" || fail "the jobs did not log in through the test's sshd"

echo "ssh end-to-end test: $failures failures, $((($(date +%s%N) - start) / 1000000)) ms of jobs"
[ "$failures" -eq 0 ]
