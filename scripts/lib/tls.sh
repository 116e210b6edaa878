# Throwaway TLS certificates for the tests and the demo, made with the openssl command.
# Source this file (bash).
#
#   vellmo_tls_make DIR      makes these files in DIR (PEM, EC P-256 keys, readable by the owner):
#     ca.pem / ca.key                  the "Vellmo Test CA", valid from three years ago for ten
#     server.pem / server.key          by the CA, valid now (for years), for IP:127.0.0.1 and
#                                      DNS:localhost, CN localhost
#     expired.pem / expired.key        by the CA, same names, valid from two years ago to one
#                                      year ago
#     wronghost.pem / wronghost.key    by the CA, valid now, only for DNS:wrong-host.example.org
#     selfsigned.pem / selfsigned.key  self-signed, valid now, for 127.0.0.1 and localhost
#     selfsigned2.pem / selfsigned2.key  another self-signed one with the same names (what a
#                                      server that changed its certificate shows)
#
# Quiet on success; returns non-zero and says why on stderr when it fails.

_vellmo_tls_date() { date -u -d "@$1" +%Y%m%d%H%M%SZ; }

# Runs one openssl command, its output into the log; on failure the log goes to stderr.
_vellmo_tls_run() {
  local log=$1
  shift
  if ! openssl "$@" </dev/null >"$log" 2>&1; then
    echo "openssl $1 failed:" >&2
    cat "$log" >&2
    return 1
  fi
}

_vellmo_tls_config() {
  local work=$1
  cat >"$work/openssl.cnf" <<EOF
# The throwaway certificate authority of Vellmo's tests and demo.
[ ca ]
default_ca = vellmo_ca

[ vellmo_ca ]
database = $work/index.txt
new_certs_dir = $work/issued
rand_serial = yes
default_md = sha256
policy = vellmo_policy
unique_subject = no
copy_extensions = none
email_in_dn = no

[ vellmo_policy ]
commonName = supplied

[ req ]
distinguished_name = vellmo_dn

[ vellmo_dn ]

[ ext_ca ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[ ext_local ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = IP:127.0.0.1, DNS:localhost

[ ext_wronghost ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = DNS:wrong-host.example.org

# As "openssl req -x509" makes them: its own CA, so that OpenSSL counts it as self-signed.
[ ext_selfsigned ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, digitalSignature, keyCertSign
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
subjectAltName = IP:127.0.0.1, DNS:localhost
EOF
}

# One key and certificate: _vellmo_tls_issue WORK DIR NAME CN EXTENSIONS FROM UNTIL [SIGNER]
# Without SIGNER the certificate is self-signed; with it, SIGNER.pem / SIGNER.key in DIR sign.
_vellmo_tls_issue() {
  local work=$1 dir=$2 name=$3 cn=$4 extensions=$5 from=$6 until=$7 signer=${8-}
  local log=$work/$name.log
  local -a sign
  _vellmo_tls_run "$log" genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 \
    -out "$dir/$name.key" || return 1
  _vellmo_tls_run "$log" req -new -config "$work/openssl.cnf" -key "$dir/$name.key" \
    -subj "/CN=$cn" -out "$work/$name.csr" || return 1
  if [ -n "$signer" ]; then
    sign=(-cert "$dir/$signer.pem" -keyfile "$dir/$signer.key")
  else
    sign=(-selfsign -keyfile "$dir/$name.key")
  fi
  _vellmo_tls_run "$log" ca -batch -notext -config "$work/openssl.cnf" "${sign[@]}" \
    -extensions "$extensions" -startdate "$(_vellmo_tls_date "$from")" \
    -enddate "$(_vellmo_tls_date "$until")" -in "$work/$name.csr" -out "$dir/$name.pem" || return 1
}

vellmo_tls_make() {
  local dir=${1:?usage: vellmo_tls_make DIR} work now day=86400 status=0
  if ! command -v openssl >/dev/null 2>&1; then
    echo "the openssl command is not installed (package openssl)" >&2
    return 1
  fi
  mkdir -p "$dir" || { echo "cannot make $dir" >&2; return 1; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/vellmo-tls.XXXXXX") || { echo "cannot make a work directory" >&2; return 1; }
  now=$(date +%s)
  (
    umask 077
    mkdir -p "$work/issued" && : >"$work/index.txt" || exit 1
    _vellmo_tls_config "$work" || exit 1
    # A day of slack before "now", so that a clock read a moment later still finds them valid.
    _vellmo_tls_issue "$work" "$dir" ca "Vellmo Test CA" ext_ca \
      $((now - 3 * 365 * day)) $((now + 10 * 365 * day)) &&
      _vellmo_tls_issue "$work" "$dir" server localhost ext_local \
        $((now - day)) $((now + 10 * 365 * day)) ca &&
      _vellmo_tls_issue "$work" "$dir" expired localhost ext_local \
        $((now - 2 * 365 * day)) $((now - 365 * day)) ca &&
      _vellmo_tls_issue "$work" "$dir" wronghost wrong-host.example.org ext_wronghost \
        $((now - day)) $((now + 10 * 365 * day)) ca &&
      _vellmo_tls_issue "$work" "$dir" selfsigned localhost ext_selfsigned \
        $((now - day)) $((now + 10 * 365 * day)) &&
      _vellmo_tls_issue "$work" "$dir" selfsigned2 localhost ext_selfsigned \
        $((now - day)) $((now + 10 * 365 * day))
  ) || status=1
  rm -rf "$work"
  [ "$status" -eq 0 ] || echo "vellmo_tls_make: no certificates made in $dir" >&2
  return "$status"
}
