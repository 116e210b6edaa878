# Throwaway Dovecot POP3 servers on 127.0.0.1 (or ::1), for the end-to-end tests and the demo.
# Source this file (bash). Every function takes the instance directory first; an instance
# keeps everything in it: dovecot.conf, dovecot.log, passwd/USER, run/ (base_dir),
# state/, home/USER/Maildir, the chosen port in DIR/port, a listening address other than
# 127.0.0.1 in DIR/address and, with TLS, the certificate and its key in DIR/tls/ and the
# implicit-TLS port in DIR/tls-port, and with OAuth2 the introspection URL in
# DIR/oauth2-introspection and Dovecot's settings for it in DIR/dovecot-oauth2.conf.ext.
#
# An instance speaks plain POP3 only (ssl = no, no STLS) unless vellmo_dovecot_set_tls gave it
# a certificate: then its plain port offers STLS as well, and a second port speaks POP3 over
# TLS from the first byte (pop3s). Plain-text logins stay allowed on the plain port.
#
#   vellmo_dovecot_start DIR                 start an instance; prints its (plain) port
#   vellmo_dovecot_stop DIR                  stop it and wait until every process is gone
#   vellmo_dovecot_remove DIR                stop it and delete DIR with all it holds
#   vellmo_dovecot_port DIR                  print the port of a started instance
#   vellmo_dovecot_set_tls DIR CERT KEY      give the instance this certificate and key (PEM);
#                                            takes effect at the next start (a restart when
#                                            it runs: stop, set, start again)
#   vellmo_dovecot_set_address DIR ADDRESS   listen on this loopback address only (127.0.0.1,
#                                            the default, or ::1); from the next start on
#   vellmo_dovecot_tls_port DIR              print the pop3s port of a started TLS instance
#   vellmo_dovecot_set_oauth2 DIR URL        accept OAuth2 access tokens as well (SASL XOAUTH2
#                                            and OAUTHBEARER), checked by token introspection
#                                            (RFC 7662, POST) at this loopback http URL; from
#                                            the next start on
#   vellmo_dovecot_set_mechanisms DIR "MECH..."
#                                            the SASL mechanisms offered (kept in
#                                            DIR/mechanisms; "plain" by default, e.g. "plain
#                                            scram-sha-256"); from the next start on
#   vellmo_dovecot_add_user DIR USER PASS    add a user, or change the password of one
#   vellmo_dovecot_fill DIR USER FILE...     a fresh Maildir holding these messages, in order
#   vellmo_dovecot_list DIR USER             the user's message files in POP3 order, one a line
#   vellmo_dovecot_maildir DIR USER          print the user's Maildir (for filling it in bulk)
#
# As root, the login processes run as dovenull, the other helpers and the mail processes as
# dovecot, so the mail files belong to dovecot. As any other user, every process runs as
# that user. Two cases move the users, the homes and the run directory out of DIR into a
# directory under /tmp (recorded in DIR/outside, deleted by vellmo_dovecot_remove): the
# dovecot user cannot reach DIR (a parent directory closed to others), or DIR's path is too
# long for the unix sockets of base_dir.
#
# Every function returns non-zero and says why on stderr when it fails.

VELLMO_DOVECOT_START_TIMEOUT=${VELLMO_DOVECOT_START_TIMEOUT:-10}

_vellmo_dovecot_bin() {
  local bin
  bin=$(command -v dovecot 2>/dev/null) || bin=/usr/sbin/dovecot
  if [ ! -x "$bin" ]; then
    echo "dovecot is not installed (packages dovecot-core and dovecot-pop3d)" >&2
    return 1
  fi
  echo "$bin"
}

_vellmo_dovecot_is_root() { [ "$(id -u)" -eq 0 ]; }

# Where the passwd files and the homes live: DIR itself, or the outside directory.
_vellmo_dovecot_data() {
  local dir=$1
  if [ -f "$dir/outside" ]; then
    cat "$dir/outside"
  else
    echo "$dir"
  fi
}

_vellmo_dovecot_base() { echo "$(_vellmo_dovecot_data "$1")/run"; }

_vellmo_dovecot_check_name() {
  if [[ ! $1 =~ ^[A-Za-z0-9_-][A-Za-z0-9._-]*$ ]]; then
    echo "bad user name: '$1' (letters, digits, dot, dash and underscore, no dot first)" >&2
    return 1
  fi
}

# The pid of the running master of DIR, if any.
_vellmo_dovecot_master_pid() {
  local pidfile pid
  pidfile="$(_vellmo_dovecot_base "$1")/master.pid"
  [ -f "$pidfile" ] || return 1
  pid=$(<"$pidfile")
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  _vellmo_dovecot_alive "$pid" || return 1
  echo "$pid"
}

# The running processes of a session, read from /proc. The master starts a session of its
# own, so its session id is its pid and every Dovecot process of the instance is in it.
_vellmo_dovecot_session() {
  local sid=$1 p stat state session
  for p in /proc/[0-9]*; do
    { IFS= read -r stat <"$p/stat"; } 2>/dev/null || continue
    stat=${stat##*) }
    read -r state _ _ session _ <<<"$stat"
    [ "$session" = "$sid" ] && [ "$state" != Z ] && echo "${p#/proc/}"
  done
  return 0
}

# Waits, up to $2 seconds, until no process of the session runs.
_vellmo_dovecot_wait_session() {
  local sid=$1 deadline=$((SECONDS + $2))
  while [ -n "$(_vellmo_dovecot_session "$sid")" ]; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# Succeeds while the process runs. A zombie counts as gone: where no init process reaps
# orphans (as in some containers), the master's children stay zombies after it exits.
_vellmo_dovecot_alive() {
  local stat
  { IFS= read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}

# The address DIR's instance listens on.
_vellmo_dovecot_address() {
  if [ -s "$1/address" ]; then
    cat "$1/address"
  else
    echo 127.0.0.1
  fi
}

# Succeeds when the POP3 port answers with a line starting "+OK": _vellmo_dovecot_greets PORT
# [ADDRESS].
_vellmo_dovecot_greets() {
  local port=$1 address=${2:-127.0.0.1}
  (
    exec 3<>"/dev/tcp/$address/$port" || exit 1
    IFS= read -r -t 2 line <&3 || exit 1
    printf 'QUIT\r\n' >&3
    [[ $line == "+OK"* ]]
  ) 2>/dev/null
}

# _vellmo_dovecot_port_taken PORT [ADDRESS]
_vellmo_dovecot_port_taken() {
  (exec 3<>"/dev/tcp/${2:-127.0.0.1}/$1") 2>/dev/null
}

# Whether DIR holds a certificate and key from vellmo_dovecot_set_tls.
_vellmo_dovecot_has_tls() { [ -s "$1/tls/cert.pem" ] && [ -s "$1/tls/key.pem" ]; }

# The lines of the configuration about TLS: off, or on with the pair in DIR/tls.
_vellmo_dovecot_ssl_config() {
  local dir=$1
  if _vellmo_dovecot_has_tls "$dir"; then
    printf '%s\n' "ssl = yes" "ssl_cert = <$dir/tls/cert.pem" "ssl_key = <$dir/tls/key.pem" \
      "ssl_min_protocol = TLSv1.2"
  else
    echo "ssl = no"
  fi
}

# Whether DIR was given an introspection URL by vellmo_dovecot_set_oauth2.
_vellmo_dovecot_has_oauth2() { [ -s "$1/oauth2-introspection" ]; }

# The mechanisms OAuth2 adds to auth_mechanisms (with a space first); nothing without it.
_vellmo_dovecot_oauth2_mechanisms() {
  _vellmo_dovecot_has_oauth2 "$1" && printf ' %s' xoauth2 oauthbearer
  return 0
}

# With OAuth2: writes DIR/dovecot-oauth2.conf.ext and prints a second passdb, for the token
# mechanisms only, that asks the introspection URL whether a token is active and whose it
# is. The passwd-file passdb before it still checks the passwords of PLAIN and USER/PASS.
# Without OAuth2, prints nothing.
_vellmo_dovecot_oauth2_passdb() {
  local dir=$1 url
  _vellmo_dovecot_has_oauth2 "$dir" || return 0
  url=$(<"$dir/oauth2-introspection")
  cat >"$dir/dovecot-oauth2.conf.ext" <<EOF
# How Dovecot checks an OAuth2 access token: by introspection only.
tokeninfo_url =
introspection_url = $url
introspection_mode = post
username_attribute = username
active_attribute = active
active_value = true
EOF
  chmod 0644 "$dir/dovecot-oauth2.conf.ext"
  cat <<EOF
passdb {
  driver = oauth2
  mechanisms = xoauth2 oauthbearer
  args = $dir/dovecot-oauth2.conf.ext
}
EOF
}

# The SASL mechanisms of DIR's instance: DIR/mechanisms, or "plain".
_vellmo_dovecot_mechanisms() {
  if [ -s "$1/mechanisms" ]; then
    cat "$1/mechanisms"
  else
    echo plain
  fi
}

# _vellmo_dovecot_write_config DIR PORT [TLSPORT]: without TLSPORT the pop3s listener is off.
_vellmo_dovecot_write_config() {
  local dir=$1 port=$2 tls_port=${3:-0} data uid gid login_user internal_user internal_group chroot
  local address tls_address=
  data=$(_vellmo_dovecot_data "$dir")
  address=$(_vellmo_dovecot_address "$dir")
  if _vellmo_dovecot_is_root; then
    uid=$(id -u dovecot) && gid=$(id -g dovecot) || {
      echo "the users dovecot and dovenull are missing (package dovecot-core)" >&2
      return 1
    }
    login_user=dovenull
    internal_user=dovecot
    internal_group=dovecot
    chroot=login
  else
    uid=$(id -u)
    gid=$(id -g)
    login_user=$(id -un)
    internal_user=$login_user
    internal_group=$(id -gn)
    chroot=
  fi
  [ "$tls_port" != 0 ] && tls_address="    address = $address
"
  cat >"$dir/dovecot.conf" <<EOF
# A throwaway POP3 server for Vellmo's tests and demo; everything stays in this directory.
base_dir = $data/run
state_dir = $dir/state
log_path = $dir/dovecot.log
protocols = pop3
listen = $address
# One POP3 session per mailbox at a time, as RFC 1939 has it: a second one is refused with
# "-ERR [IN-USE]".
pop3_lock_session = yes
$(_vellmo_dovecot_ssl_config "$dir")
disable_plaintext_auth = no
auth_mechanisms = $(_vellmo_dovecot_mechanisms "$dir")$(_vellmo_dovecot_oauth2_mechanisms "$dir")
auth_verbose = yes
auth_failure_delay = 0
default_login_user = $login_user
default_internal_user = $internal_user
default_internal_group = $internal_group
first_valid_uid = $uid
last_valid_uid = $uid
first_valid_gid = $gid
last_valid_gid = $gid
mail_location = maildir:~/Maildir

passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $data/passwd/%u
}
$(_vellmo_dovecot_oauth2_passdb "$dir")
userdb {
  driver = static
  args = uid=$uid gid=$gid home=$data/home/%u
}

service pop3-login {
  chroot = $chroot
  inet_listener pop3 {
    address = $address
    port = $port
  }
  inet_listener pop3s {
$tls_address    port = $tls_port
  }
}
# No delays after failed logins: no penalty per address, no failure delay.
service anvil {
  chroot =
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
EOF
}

# Prepares DIR (and the outside directory when one is needed) for a start.
_vellmo_dovecot_prepare() {
  local dir=$1 data outside need_outside=0
  mkdir -p "$dir" || return 1
  dir=$(cd "$dir" && pwd) || return 1
  if _vellmo_dovecot_is_root; then
    chmod 0711 "$dir"
    if ! setpriv --reuid=dovecot --regid=dovecot --clear-groups -- test -x "$dir" 2>/dev/null; then
      need_outside=1
    fi
  fi
  # Unix socket paths are limited to 107 bytes; base_dir adds up to about 40 to DIR.
  [ ${#dir} -gt 60 ] && need_outside=1
  if [ "$need_outside" -eq 1 ] && [ ! -f "$dir/outside" ]; then
    outside=$(mktemp -d /tmp/vellmo-dovecot.XXXXXX) || return 1
    _vellmo_dovecot_is_root && chmod 0711 "$outside"
    echo "$outside" >"$dir/outside"
  fi
  if _vellmo_dovecot_is_root &&
    ! setpriv --reuid=dovecot --regid=dovecot --clear-groups -- test -x "$(_vellmo_dovecot_data "$dir")" 2>/dev/null; then
    echo "the dovecot user cannot reach $(_vellmo_dovecot_data "$dir")" >&2
    return 1
  fi
  data=$(_vellmo_dovecot_data "$dir")
  mkdir -p "$data/home" "$dir/state" || return 1
  mkdir -p "$data/passwd" || return 1
  if _vellmo_dovecot_is_root; then
    chmod 0711 "$data/home"
    chmod 0700 "$data/passwd"
    chown dovecot:dovecot "$data/passwd"
  fi
  echo "$dir"
}

# A random port in 20000..31999 where nothing listens on address $2 (127.0.0.1 by default),
# other than $1.
_vellmo_dovecot_free_port() {
  local other=${1:-0} address=${2:-127.0.0.1} port try
  for try in $(seq 1 20); do
    port=$((20000 + RANDOM % 12000))
    if [ "$port" != "$other" ] && ! _vellmo_dovecot_port_taken "$port" "$address"; then
      echo "$port"
      return 0
    fi
  done
  echo "found no free port on $address for pop3s in 20 tries" >&2
  return 1
}

vellmo_dovecot_start() {
  local dir=${1:?usage: vellmo_dovecot_start DIR} bin port tls_port="" try out deadline started=0 address
  bin=$(_vellmo_dovecot_bin) || return 1
  dir=$(_vellmo_dovecot_prepare "$dir") || { echo "cannot prepare $1" >&2; return 1; }
  address=$(_vellmo_dovecot_address "$dir")
  if _vellmo_dovecot_master_pid "$dir" >/dev/null; then
    vellmo_dovecot_stop "$dir" || return 1
    dir=$(_vellmo_dovecot_prepare "$dir") || return 1
  fi
  rm -f "$dir/port" "$dir/tls-port"
  for try in $(seq 1 20); do
    port=$((20000 + RANDOM % 12000))
    _vellmo_dovecot_port_taken "$port" "$address" && continue
    if _vellmo_dovecot_has_tls "$dir"; then
      tls_port=$(_vellmo_dovecot_free_port "$port" "$address") || return 1
    fi
    _vellmo_dovecot_write_config "$dir" "$port" ${tls_port:+"$tls_port"} || return 1
    # The master keeps its stderr open: give it a file, never the caller's pipes.
    if "$bin" -c "$dir/dovecot.conf" </dev/null >"$dir/start.out" 2>&1; then
      started=1
      break
    fi
    out=$(<"$dir/start.out")
    if ! grep -q "Address already in use" <<<"$out"; then
      echo "dovecot did not start in $dir:" >&2
      echo "$out" >&2
      [ -f "$dir/dovecot.log" ] && tail -n 20 "$dir/dovecot.log" >&2
      return 1
    fi
  done
  if [ "$started" -eq 0 ]; then
    echo "dovecot found no free port on $address in 20 tries" >&2
    return 1
  fi
  deadline=$((SECONDS + VELLMO_DOVECOT_START_TIMEOUT))
  until _vellmo_dovecot_greets "$port" "$address"; do
    if [ "$SECONDS" -ge "$deadline" ] || ! _vellmo_dovecot_master_pid "$dir" >/dev/null; then
      echo "dovecot in $dir did not greet with +OK on $address port $port within ${VELLMO_DOVECOT_START_TIMEOUT} s; its log ends:" >&2
      tail -n 20 "$dir/dovecot.log" >&2 2>/dev/null
      vellmo_dovecot_stop "$dir" >/dev/null 2>&1
      return 1
    fi
    sleep 0.1
  done
  [ -n "$tls_port" ] && echo "$tls_port" >"$dir/tls-port"
  echo "$port" >"$dir/port"
  echo "$port"
}

# The master ends its helper processes, but sessions in progress may outlive it: whatever
# remains of the instance's processes after the master is gone gets SIGTERM too, and
# SIGKILL when it still runs after 5 s.
vellmo_dovecot_stop() {
  local dir=${1:?usage: vellmo_dovecot_stop DIR} master deadline left
  if master=$(_vellmo_dovecot_master_pid "$dir"); then
    kill -TERM "$master" 2>/dev/null
    deadline=$((SECONDS + 5))
    while _vellmo_dovecot_alive "$master" && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.05
    done
    left=$(_vellmo_dovecot_session "$master")
    [ -n "$left" ] && kill -TERM $left 2>/dev/null
    if ! _vellmo_dovecot_wait_session "$master" 5; then
      left=$(_vellmo_dovecot_session "$master")
      echo "dovecot in $dir did not stop within 10 s; killing" $left >&2
      kill -KILL $left 2>/dev/null
      _vellmo_dovecot_wait_session "$master" 5
    fi
  fi
  rm -f "$dir/port" "$dir/tls-port"
  return 0
}

vellmo_dovecot_remove() {
  local dir=${1:?usage: vellmo_dovecot_remove DIR} outside
  [ -d "$dir" ] || return 0
  vellmo_dovecot_stop "$dir"
  if [ -f "$dir/outside" ]; then
    outside=$(<"$dir/outside")
    case $outside in
      */vellmo-dovecot.*) rm -rf "$outside" ;;
    esac
  fi
  rm -rf "$dir"
}

vellmo_dovecot_port() {
  local dir=${1:?usage: vellmo_dovecot_port DIR}
  if [ ! -s "$dir/port" ]; then
    echo "no Dovecot has been started in $dir" >&2
    return 1
  fi
  cat "$dir/port"
}

vellmo_dovecot_tls_port() {
  local dir=${1:?usage: vellmo_dovecot_tls_port DIR}
  if [ ! -s "$dir/tls-port" ]; then
    if [ -s "$dir/port" ]; then
      echo "the Dovecot in $dir was started without TLS (no vellmo_dovecot_set_tls)" >&2
    else
      echo "no Dovecot has been started in $dir" >&2
    fi
    return 1
  fi
  cat "$dir/tls-port"
}

vellmo_dovecot_set_address() {
  local dir=${1:?usage: vellmo_dovecot_set_address DIR ADDRESS} address=${2:?address missing}
  case $address in
    127.0.0.1 | ::1) ;;
    *)
      echo "not a loopback address the tests use: $address (127.0.0.1 or ::1)" >&2
      return 1
      ;;
  esac
  mkdir -p "$dir" && echo "$address" >"$dir/address"
}

# The URL goes into Dovecot's settings as it is: a loopback http URL only, nothing in it that
# a settings file would read otherwise.
vellmo_dovecot_set_oauth2() {
  local dir=${1:?usage: vellmo_dovecot_set_oauth2 DIR INTROSPECTION_URL} url=${2:?introspection URL missing}
  if [[ ! $url =~ ^http://(127\.0\.0\.1|localhost|\[::1\]):[0-9]+/[A-Za-z0-9._~/-]*$ ]]; then
    echo "not a loopback http URL for token introspection: $url" >&2
    return 1
  fi
  mkdir -p "$dir" && echo "$url" >"$dir/oauth2-introspection"
}

# The list goes into Dovecot's settings as it is: names only.
vellmo_dovecot_set_mechanisms() {
  local dir=${1:?usage: vellmo_dovecot_set_mechanisms DIR "MECHANISM..."} mechanisms=${2:?mechanisms missing}
  if [[ ! $mechanisms =~ ^[A-Za-z0-9_-]+( [A-Za-z0-9_-]+)*$ ]]; then
    echo "bad mechanism list: '$mechanisms' (names of letters, digits, dash and underscore, one space apart)" >&2
    return 1
  fi
  mkdir -p "$dir" && echo "$mechanisms" >"$dir/mechanisms"
}

# Copies the pair into DIR/tls, readable by its owner only (as root, Dovecot reads it while
# it still runs as root).
vellmo_dovecot_set_tls() {
  local dir=${1:?usage: vellmo_dovecot_set_tls DIR CERT KEY} cert=${2:?certificate file missing}
  local key=${3:?key file missing} f
  for f in "$cert" "$key"; do
    if [ ! -r "$f" ] || [ ! -s "$f" ]; then
      echo "cannot read $f" >&2
      return 1
    fi
  done
  if ! grep -q -e "-----BEGIN CERTIFICATE-----" "$cert"; then
    echo "$cert holds no PEM certificate" >&2
    return 1
  fi
  if ! grep -q -e "-----BEGIN .*PRIVATE KEY-----" "$key"; then
    echo "$key holds no PEM private key" >&2
    return 1
  fi
  if ! (
    umask 077
    mkdir -p "$dir/tls" && chmod 0700 "$dir/tls" &&
      cp -f -- "$cert" "$dir/tls/cert.pem.new" && cp -f -- "$key" "$dir/tls/key.pem.new" &&
      mv -f -- "$dir/tls/cert.pem.new" "$dir/tls/cert.pem" &&
      mv -f -- "$dir/tls/key.pem.new" "$dir/tls/key.pem"
  ); then
    echo "cannot copy the certificate and key into $dir/tls" >&2
    return 1
  fi
}

vellmo_dovecot_add_user() {
  local dir=${1:?usage: vellmo_dovecot_add_user DIR USER PASSWORD} user=${2:?user name missing} pass=${3-}
  local data passwd tmp stamp deadline
  _vellmo_dovecot_check_name "$user" || return 1
  if [ -z "$pass" ] || [[ $pass == *[:$'\n\r']* ]]; then
    echo "bad password for $user: empty, or with a colon or a line break" >&2
    return 1
  fi
  dir=$(_vellmo_dovecot_prepare "$dir") || return 1
  data=$(_vellmo_dovecot_data "$dir")
  # One file per user: Dovecot reads a user's file when it first needs it, then again when
  # its time stamp (in seconds) or its size has changed, looking at most once a second. So
  # a new user is known at once; a new password gets a later time stamp, and is asked for
  # below until the server knows it.
  passwd=$data/passwd/$user
  tmp=$(mktemp "$data/passwd/.new.XXXXXX") || return 1
  printf '%s:{PLAIN}%s\n' "$user" "$pass" >"$tmp"
  chmod 0600 "$tmp"
  _vellmo_dovecot_is_root && chown dovecot:dovecot "$tmp"
  if [ -f "$passwd" ]; then
    stamp=$(stat -c %Y "$passwd")
    if [ "$stamp" -lt "$(date +%s)" ]; then stamp=$(date +%s); else stamp=$((stamp + 1)); fi
    touch -d "@$stamp" "$tmp"
  fi
  mv -f "$tmp" "$passwd"
  mkdir -p "$data/home/$user"
  _vellmo_dovecot_is_root && chown dovecot:dovecot "$data/home/$user"
  if _vellmo_dovecot_master_pid "$dir" >/dev/null; then
    deadline=$((SECONDS + 5))
    until doveadm -c "$dir/dovecot.conf" auth test "$user" "$pass" >/dev/null 2>&1; do
      if [ "$SECONDS" -ge "$deadline" ]; then
        echo "dovecot in $dir does not accept the new password of $user" >&2
        return 1
      fi
      sleep 0.1
    done
  fi
  return 0
}

# Dovecot gives new Maildir files their UIDs, and so their POP3 numbers, in the order of the
# time stamp that starts the file name (then by the rest of the name). The files here are
# named 1000000001.M1P<pid>.vellmo:2, and so on: the given order, whatever the disk's order.
vellmo_dovecot_fill() {
  local dir=${1:?usage: vellmo_dovecot_fill DIR USER FILE...} user=${2:?user name missing}
  shift 2
  local data home maildir f i=0
  _vellmo_dovecot_check_name "$user" || return 1
  dir=$(_vellmo_dovecot_prepare "$dir") || return 1
  data=$(_vellmo_dovecot_data "$dir")
  home=$data/home/$user
  maildir=$home/Maildir
  rm -rf "$maildir"
  mkdir -p "$maildir/cur" "$maildir/new" "$maildir/tmp" || return 1
  for f in "$@"; do
    i=$((i + 1))
    cp "$f" "$maildir/cur/$((1000000000 + i)).M${i}P$$.vellmo:2," || return 1
  done
  _vellmo_dovecot_is_root && chown -R dovecot:dovecot "$home"
  return 0
}

vellmo_dovecot_maildir() {
  local dir=${1:?usage: vellmo_dovecot_maildir DIR USER} user=${2:?user name missing}
  _vellmo_dovecot_check_name "$user" || return 1
  echo "$(_vellmo_dovecot_data "$dir")/home/$user/Maildir"
}

vellmo_dovecot_list() {
  local dir=${1:?usage: vellmo_dovecot_list DIR USER} user=${2:?user name missing}
  local maildir f base
  _vellmo_dovecot_check_name "$user" || return 1
  maildir=$(_vellmo_dovecot_data "$dir")/home/$user/Maildir
  if [ ! -d "$maildir/cur" ]; then
    echo "$user has no Maildir in $dir" >&2
    return 1
  fi
  for f in "$maildir"/cur/* "$maildir"/new/*; do
    [ -f "$f" ] || continue
    base=${f##*/}
    printf '%s\t%s\t%s\n' "${base%%.*}" "${base%%:*}" "$f"
  done | LC_ALL=C sort -t $'\t' -k1,1n -k2,2 | cut -f3
}
