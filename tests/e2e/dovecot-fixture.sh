#!/usr/bin/env bash
# The Dovecot that the end-to-end tests share (CTest fixture "dovecot"):
#   dovecot-fixture.sh start DIR    a fresh instance in DIR (anything there before is deleted)
#   dovecot-fixture.sh stop DIR     stop it and delete DIR
# To run one end-to-end test by hand: start it, then run the test with VELLMO_DOVECOT_DIR=DIR.
set -uo pipefail
. "$(dirname "$0")/../../scripts/lib/dovecot.sh"

if [ $# -ne 2 ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi
dir=$2
case $1 in
  start)
    vellmo_dovecot_remove "$dir"
    if ! port=$(vellmo_dovecot_start "$dir"); then
      echo "FAILED: Dovecot for the end-to-end tests did not start in $dir (reason above)" >&2
      exit 1
    fi
    echo "Dovecot answers on 127.0.0.1:$port (directory $dir)"
    ;;
  stop)
    vellmo_dovecot_remove "$dir"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
