# The Debian packages the build and the tests need, installed when missing:
# with apt-get when run as root, otherwise by saying the exact command.
# Sourced by scripts/run and scripts/test; the tests themselves never
# install anything. libpng, libjpeg and libtiff: FAX makes pictures into
# fax pages and reads fax pages to show them; zlib: the tests' PDFs;
# libssl-dev: OpenSSL's libcrypto, for the journal's hash chain; GMime:
# FAX reads and writes mail with it.
vestral_packages="cmake ninja-build g++ pkg-config clang-format libncurses-dev libgtest-dev tmux libcurl4-openssl-dev dpkg-dev libvterm-dev libicu-dev libpng-dev libjpeg-dev libtiff-dev zlib1g-dev libssl-dev libgmime-3.0-dev"
# The mail tests: msmtp as sendmail into an SMTP sink on 127.0.0.1
# (aiosmtpd), a received fax mailed as a PDF (libtiff-tools, Ghostscript
# for the fixture's pages) whose pages pdfinfo counts. msmtp-mta provides
# /usr/sbin/sendmail for the fax lab's loops too.
vestral_mail_packages="msmtp msmtp-mta python3-aiosmtpd poppler-utils libtiff-tools ghostscript"
# The screens checked in other terminals (tests/e2e/render): pyte, GNU
# screen, xterm and rxvt-unicode on a virtual X display (xdotool types, xwd
# pictures them).
vestral_render_packages="python3-pyte screen xterm rxvt-unicode xvfb xdotool x11-apps"
# The soft-modem fax lab of the tests labelled "faxlab" (ctest -L faxlab):
# two iaxmodem soft modems, efax, efax-gtk (its efax-0.9a) and a HylaFAX
# server on them, and what FAX needs to turn documents into fax pages and
# draw them in the terminal;
# iproute2 (ss) finds free ports for the lab; poppler-utils (pdftotext,
# pdfimages) reads back the transmission reports.
vestral_faxlab_packages="hylafax-server hylafax-client iaxmodem efax efax-gtk libtiff-tools ghostscript chafa less iproute2 poppler-utils"
# The address books the exports are tested against (tests/e2e: abook's
# --convert and khard read them) and the CardDAV loop: a Radicale server
# on 127.0.0.1 and vdirsyncer between it and a folder, curl to read the
# server back.
vestral_exchange_packages="abook khard radicale vdirsyncer curl"
# The Debian package (dpkg-buildpackage with debhelper; its build runs
# FAX's tests, which convert documents with Ghostscript and the libtiff
# tools) and its checks: lintian, hardening-check (devscripts), fakeroot
# for dpkg as a user, man-db for reading the installed manual pages.
vestral_deb_packages="debhelper lintian devscripts fakeroot man-db ghostscript libtiff-tools"

# ensure_packages [PACKAGE...]: the build's packages and any named here.
ensure_packages() {
  local missing=()
  local p
  for p in $vestral_packages "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # No daemon of a package may start on installation (hylafax-server
    # would): the fax lab starts its own.
    local policy=/usr/sbin/policy-rc.d made_policy=0 status=0
    if [ ! -e "$policy" ]; then
      printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod 755 "$policy" && made_policy=1
    fi
    apt-get update -qq </dev/null && apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
    status=$?
    [ $made_policy = 1 ] && rm -f "$policy"
    return $status
  else
    echo "These Debian packages are missing; install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}
