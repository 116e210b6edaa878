# Helpers of scripts/demo (bash, sourced; needs only coreutils, awk and iconv):
#   vellmo_demo_mailbox DIR                    writes 29 sample messages, DIR/01.eml ... 29.eml
#   vellmo_demo_password                       prints a fresh password of letters and digits
#   vellmo_demo_scramble PASSWORD              prints the stored form of a password
#   vellmo_demo_settings FILE SERVER PASSWORD  writes a Vellmo.ini for user "demo" (mode 0600);
#                                              SERVER as the program takes it: "127.0.0.1:PORT",
#                                              or "pop3s://127.0.0.1:PORT" for TLS from the start

# The key of the password's stored form; the program uses the same one.
VELLMO_SCRAMBLE_KEY='Qz7#pL2@x'

# An RFC 2047 encoded word, "B" encoding: _vellmo_demo_b CHARSET TEXT (TEXT in UTF-8).
_vellmo_demo_b() {
  local charset=$1 text=$2
  [ "${charset^^}" != UTF-8 ] && text=$(printf '%s' "$text" | iconv -f UTF-8 -t "$charset")
  printf '=?%s?B?%s?=' "$charset" "$(printf '%s' "$text" | base64 -w0)"
}

# An RFC 2047 encoded word, "Q" encoding: letters and digits as they are, blanks as "_",
# every other byte as "=" and two hex digits.
_vellmo_demo_q() {
  local charset=$1 text=$2 byte out=
  [ "${charset^^}" != UTF-8 ] && text=$(printf '%s' "$text" | iconv -f UTF-8 -t "$charset")
  for byte in $(printf '%s' "$text" | od -An -tx1 -v); do
    case $byte in
      3[0-9] | 4[1-9a-f] | 5[0-9a] | 6[1-9a-f] | 7[0-9a]) out+=$(printf "\\x$byte") ;;
      20) out+=_ ;;
      *) out+="=${byte^^}" ;;
    esac
  done
  printf '=?%s?Q?%s?=' "$charset" "$out"
}

# One message: _vellmo_demo_message FILE FROM SUBJECT DATE [TYPE], the body on stdin. An
# empty SUBJECT leaves the Subject line out. TYPE holds the Content-Type line and any lines
# after it; by default UTF-8 text, sent 8bit.
_vellmo_demo_message() {
  local file=$1 from=$2 subject=$3 date=$4 name
  local type=${5:-$'Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit'}
  name=${file##*/}
  {
    printf 'Return-Path: <sender@example.org>\n'
    printf 'From: %s\n' "$from"
    printf 'To: Demo <demo@localhost>\n'
    [ -n "$subject" ] && printf 'Subject: %s\n' "$subject"
    printf 'Date: %s\n' "$date"
    printf 'Message-ID: <%s.demo@vellmo.example>\n' "${name%.eml}"
    printf 'MIME-Version: 1.0\n'
    printf '%s\n' "$type"
    printf '\n'
    cat
  } >"$file"
}

vellmo_demo_mailbox() {
  local dir=${1:?usage: vellmo_demo_mailbox DIR}
  mkdir -p "$dir" || return 1

  _vellmo_demo_message "$dir/01.eml" 'Alice Example <alice@example.org>' \
    'Welcome to the Vellmo demo mailbox' 'Mon, 6 Jan 2025 09:15:00 +0100' <<'EOF'
Hello,

this mailbox is served by a throwaway Dovecot on your own machine. Its
messages show what the message list makes of different senders, subjects
and dates:

  - plain and encoded subjects and senders (UTF-8 and ISO-8859-1),
  - dates in many forms and zones,
  - bodies with indented lines and lines starting with a dot,
  - one message of several megabytes.

Select messages and press Delete, then Apply to delete them on the server.
Nothing changes on the server until Apply.

Alice
EOF

  _vellmo_demo_message "$dir/02.eml" "$(_vellmo_demo_b UTF-8 'Jürgen Müller') <juergen.mueller@example.de>" \
    "$(_vellmo_demo_b UTF-8 'Grüße aus Köln')" 'Tue, 7 Jan 2025 14:30:12 -0500' <<'EOF'
Hallo!

Viele Grüße aus Köln, der Dom steht noch.

Jürgen
EOF

  _vellmo_demo_message "$dir/03.eml" "$(_vellmo_demo_q ISO-8859-1 'François Lefèvre') <francois@example.fr>" \
    "$(_vellmo_demo_q ISO-8859-1 'Café crème à midi?')" '8 Jan 2025 08:00:00 GMT' <<'EOF'
On se retrouve au café à midi ?

François
EOF

  _vellmo_demo_message "$dir/04.eml" 'Bob <bob@example.com>' \
    "$(_vellmo_demo_q UTF-8 'Prüfung bestanden ✓')" 'Thu, 9 Jan 2025 17:45:00 UT' <<'EOF'
Passed the exam. Drinks on me on Friday.
EOF

  _vellmo_demo_message "$dir/05.eml" 'Carol Chen <carol@example.net>' \
    'Meeting notes: Q1 planning' 'Fri, 10 Jan 2025 11:20:00 EST' <<'EOF'
Notes from today's planning meeting.

Attendees:
    Carol, Dave, Erin, Frank

Decisions:
  1. Release 1.3 ships in March.
       - feature freeze on 14 February
       - two weeks of testing
  2. The old mail server goes away in April.

Open questions:
	Who writes the migration guide?
	Do we keep the test accounts?

-- 
Carol
EOF

  _vellmo_demo_message "$dir/06.eml" 'dave@example.com' \
    'Weekend hike' 'Sat, 11 Jan 2025 07:05:33 PDT' <<'EOF'
Meeting at the trailhead at 8. Bring water.
EOF

  _vellmo_demo_message "$dir/07.eml" '"Doe, John" <john.doe@example.com>' \
    'Two-digit year in the date' 'Sun, 12 Jan 25 22:10:00 +0000' <<'EOF'
Old mailers wrote the year with two digits. This one did too.
EOF

  _vellmo_demo_message "$dir/08.eml" 'Mission Control <ops@example.org>' \
    'Launch window confirmed' 'Mon, 13 Jan 2025 06:00:00 Z' <<'EOF'
T minus 3 hours. The date of this message uses the military zone letter Z.
EOF

  _vellmo_demo_message "$dir/09.eml" 'Erin <erin@example.org>' \
    'Lines that start with dots' 'Tue, 14 Jan 2025 13:37:00 +0200' <<'EOF'
POP3 ends a message with a line holding a single dot, so the server doubles
every dot that starts a line, and the client removes it again. The lines
below must show exactly as written:

.profile and .bashrc are hidden files
..two dots at the start
   .
.
...
The line above the three dots holds only a dot; the one above that, blanks
and a dot.
EOF

  _vellmo_demo_message "$dir/10.eml" "$(_vellmo_demo_q UTF-8 'Zoë Alcañiz') <zoe@example.com>" \
    "$(_vellmo_demo_b UTF-8 'Καλημέρα απ')"$'\n '"$(_vellmo_demo_b UTF-8 'ό την Αθήνα')" \
    'Wed, 15 Jan 2025 12:00:00 +0530' <<'EOF'
Two encoded words make one subject, split in the middle of a word and folded
onto a second header line, as mailers write long subjects; the fold between
the words is no part of the subject.
EOF

  _vellmo_demo_message "$dir/11.eml" 'Frank <frank@example.com>' \
    '' '16 Jan 2025 23:59:59 -0800' <<'EOF'
This message has no Subject line at all.
EOF

  _vellmo_demo_message "$dir/12.eml" 'Grace Holm <grace@example.org>' \
    'A rather long subject line that goes on and on, to show what the message list does with subjects far wider than their column' \
    'Fri, 17 Jan 2025 10:00:00 +0100 (CET)' <<'EOF'
The date of this message ends with a comment naming the zone.
EOF

  _vellmo_demo_message "$dir/13.eml" 'Newsletter <news@example.com>' \
    $'Your weekly digest:\n 12 new articles and 3 comments' 'Sat, 18 Jan 2025 05:30:00 -0000' <<'EOF'
This subject is folded over two header lines.

  * Article one
  * Article two
  * ...and ten more
EOF

  _vellmo_demo_message "$dir/14.eml" "$(_vellmo_demo_q ISO-8859-1 'Jörg Schäfer') <joerg@example.de>" \
    "$(_vellmo_demo_q ISO-8859-1 'Alles Gute zum Geburtstag, Käthe!')" 'Sun, 19 Jan 2025 18:45:00 MST' <<'EOF'
Herzlichen Glückwunsch!
EOF

  {
    printf 'The nightly backup log follows: 60000 lines, about 4 MB.\n\n'
    awk 'BEGIN {
      for (i = 1; i <= 60000; i++)
        printf "%06d backup: copied block %08x of volume %d, checksum %08x, ok\n", i, i * 4096, i % 7, (i * 2654435761) % 4294967296
    }'
  } | _vellmo_demo_message "$dir/15.eml" 'Backup Robot <backup@example.net>' \
    'Nightly backup log (4 MB)' 'Mon, 20 Jan 2025 02:00:00 +0000'

  _vellmo_demo_message "$dir/16.eml" 'Heidi <heidi@example.org>' \
    'Re: Lunch on Thursday?' 'Tue, 21 Jan 2025 12:05:00 EDT' <<'EOF'
Thursday works for me.

> Lunch on Thursday? The new place on the corner.
EOF

  _vellmo_demo_message "$dir/17.eml" 'Ivan <ivan@example.org>' \
    'Re: Re: Lunch on Thursday?' '21 Jan 2025 12:20 +0100' <<'EOF'
Count me in. (The date of this message has no seconds and no day name.)

>> Thursday works for me.
>
> Lunch on Thursday? The new place on the corner.
EOF

  _vellmo_demo_message "$dir/18.eml" "$(_vellmo_demo_q utf-8 'José García') <jose@example.es>" \
    "$(_vellmo_demo_b utf-8 'Reunión mañana')" 'Wed, 22 Jan 2025 09:00:00 +0100' <<'EOF'
Nos vemos mañana a las nueve. (Encoded words with the charset and the
encoding in lower case.)
EOF

  _vellmo_demo_message "$dir/19.eml" 'Judy <judy@example.com>' \
    'Fwd: Invoice #12345' 'Thu, 23 Jan 2025 16:10:00 -0500' <<'EOF'
See below.

---------- Forwarded message ----------
From: Billing <billing@example.net>
Subject: Invoice #12345

    Item                  Qty     Price
    Widget, large           2     19.90
    Widget, small          10      4.50
                                 ------
    Total                         84.80
EOF

  _vellmo_demo_message "$dir/20.eml" 'Kenji <kenji@example.jp>' \
    "$(_vellmo_demo_b UTF-8 '東京からの写真')" 'Fri, 24 Jan 2025 20:00:00 +0900' <<'EOF'
Photos from Tokyo, as promised.
EOF

  _vellmo_demo_message "$dir/21.eml" 'Laura <laura@example.org>' \
    'Field report' '25 Jan 2025 10:00:00 N' <<'EOF'
Another military zone letter, and no day name.
EOF

  _vellmo_demo_message "$dir/22.eml" 'Mallory <mallory@example.com>' \
    "$(_vellmo_demo_q UTF-8 '50% off = today only!')" 'Sun, 26 Jan 2025 08:00:00 +1300' <<'EOF'
Certainly not spam.
EOF

  _vellmo_demo_message "$dir/23.eml" 'Niaj <niaj@example.org>' \
    'Poem: indented verses' 'Mon, 27 Jan 2025 21:15:00 +0100' <<'EOF'
The Road Not Taken (first stanza)

    Two roads diverged in a yellow wood,
      And sorry I could not travel both
    And be one traveler, long I stood
      And looked down one as far as I could
    To where it bent in the undergrowth;
        
The line above holds only blanks.
EOF

  _vellmo_demo_message "$dir/24.eml" 'Olivia <olivia@example.org>' \
    'Quarterly report' 'Tue, 28 Jan 2025 15:00:00 PST' <<'EOF'
Numbers are up. Details on Monday.
EOF

  _vellmo_demo_message "$dir/25.eml" 'Peggy <peggy@example.org>' \
    'See you tomorrow' 'Wed, 29 Jan 2025 19:30:00 +0100' <<'EOF'
Bye!
EOF

  # Messages in MIME dress, for the reader's Message tab: parts, transfer encodings, HTML
  # and charsets other than UTF-8.
  _vellmo_demo_message "$dir/26.eml" "$(_vellmo_demo_q UTF-8 'Tomás Bauer') <tomas@example.org>" \
    'Photos from the trip, and the route' 'Fri, 31 Jan 2025 18:02:00 +0100' \
    'Content-Type: multipart/mixed; boundary="=-demo-26"' <<'EOF'
This is a message in MIME format.

--=-demo-26
Content-Type: text/plain; charset=UTF-8
Content-Transfer-Encoding: quoted-printable

Hi,

the route of Saturday's walk is attached, with the one photo that came out =
well. Next time we start at the caf=C3=A9 by the bridge =E2=80=93 it opens =
at seven.

Gr=C3=BC=C3=9Fe,
Tom=C3=A1s
--=-demo-26
Content-Type: text/plain; charset=UTF-8; name="route.txt"
Content-Disposition: attachment; filename="route.txt"
Content-Transfer-Encoding: base64

U3RhcnQ6IGNhZsOpIGJ5IHRoZSBicmlkZ2UKMS4gQWxvbmcgdGhlIHJpdmVyLCA0IGttCjIuIFVw
IHRvIHRoZSBvbGQgbWlsbCwgMiBrbQozLiBCYWNrIHRocm91Z2ggdGhlIHdvb2RzLCA1IGttCg==
--=-demo-26
Content-Type: image/png; name="summit.png"
Content-Disposition: attachment; filename="summit.png"
Content-Transfer-Encoding: base64

iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9
awAAAABJRU5ErkJggg==
--=-demo-26--
EOF

  _vellmo_demo_message "$dir/27.eml" 'Vellmo Weekly <weekly@example.com>' \
    'This week: three tips for big mailboxes' 'Sat, 1 Feb 2025 08:00:00 +0000' \
    $'Content-Type: text/html; charset=UTF-8\nContent-Transfer-Encoding: 8bit' <<'EOF'
<!DOCTYPE html>
<html><head><title>Vellmo Weekly</title>
<style>p { color: #333 }</style>
<script>alert("never runs")</script></head>
<body>
<h1>Three tips for big mailboxes</h1>
<p>This newsletter was written in <b>HTML</b> only. Vellmo shows it as plain text:
nothing is fetched from the network and no script runs.</p>
<ul>
<li>Untick <i>Get Headers</i> to list sizes only.</li>
<li>Sort by <em>Size</em> to find what fills the mailbox.</li>
<li>Read the <a href="https://example.com/docs">documentation</a> for more.</li>
</ul>
<p>Until next week &mdash; the Vellmo team</p>
<img src="https://example.com/track.gif" alt="">
</body></html>
EOF

  iconv -f UTF-8 -t KOI8-R <<'EOF' | _vellmo_demo_message "$dir/28.eml" \
    "$(_vellmo_demo_b KOI8-R 'Пётр Иванов') <petr@example.ru>" "$(_vellmo_demo_b KOI8-R 'Привет из Москвы')" \
    'Sun, 2 Feb 2025 12:30:00 +0300' $'Content-Type: text/plain; charset=KOI8-R\nContent-Transfer-Encoding: 8bit'
Привет!

Это письмо в кодировке KOI8-R: и тема, и текст.
В Москве идёт снег.

Пётр
EOF

  iconv -f UTF-8 -t ISO-2022-JP <<'EOF' | _vellmo_demo_message "$dir/29.eml" \
    "$(_vellmo_demo_b ISO-2022-JP '佐藤') <sato@example.jp>" "$(_vellmo_demo_b ISO-2022-JP '会議の予定')" \
    'Mon, 3 Feb 2025 10:00:00 +0900' $'Content-Type: text/plain; charset=ISO-2022-JP\nContent-Transfer-Encoding: 7bit'
お疲れ様です。

来週の会議は水曜日の十時からです。
よろしくお願いします。

佐藤
EOF
}

vellmo_demo_password() {
  local random
  random=$(head -c 300 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9')
  printf '%s' "${random:0:12}"
}

# For the i-th byte c of the password (from 0) and the key's character k at i mod 9:
# s = c + k, stored as the two characters of codes s/16+33 and s%16+33.
vellmo_demo_scramble() {
  local password=$1 out= i=0 c s key
  read -r -a key <<<"$(printf '%s' "$VELLMO_SCRAMBLE_KEY" | od -An -tu1 -v)"
  for c in $(printf '%s' "$password" | od -An -tu1 -v); do
    s=$((c + key[i % ${#key[@]}]))
    out+=$(printf "\\$(printf '%03o' $((s / 16 + 33)))\\$(printf '%03o' $((s % 16 + 33)))")
    i=$((i + 1))
  done
  printf '%s' "$out"
}

vellmo_demo_settings() {
  local file=${1:?usage: vellmo_demo_settings FILE SERVER PASSWORD} server=${2:?server missing}
  local password=${3:?password missing}
  mkdir -p "$(dirname "$file")" || return 1
  (
    umask 077
    {
      printf '[settings]\n'
      printf 'saveusername=1\n'
      printf 'username=demo\n'
      printf 'savepassword=1\n'
      printf 'password=%s\n' "$(vellmo_demo_scramble "$password")"
      printf 'saveserver=1\n'
      printf 'server=%s\n' "$server"
      printf 'getheaders=1\n'
      printf 'gridlines=0\n'
    } >"$file"
  ) || return 1
  chmod 0600 "$file"
}
