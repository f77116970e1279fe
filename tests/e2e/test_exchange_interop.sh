#!/usr/bin/env bash
# The exports read by Debian's terminal address books: abook takes every
# number as a fax (its --convert, both ways), khard lists every card, and
# what each writes comes back into the book as it was. mutt's query format.
. "$(dirname "$0")/lib.sh" "$1"

cd "$E2E_DIR" || exit 1
cli() { setsid -w "$VESTRAL_BIN" "$@" </dev/null; }
for tool in abook khard; do
  command -v "$tool" >/dev/null || { echo "not ok - $tool is not installed (scripts/packages.sh lists it)"; exit 1; }
done

printf '"","","1"\r\n' >VESTRAL.CFG
printf '%1440s' '' >LOCATION.DAT
# 150 entries as an office has them: North American numbers, one with an
# extension, numbers abroad, names with the characters that need escaping.
{
  for n in $(seq 1 144); do printf '%-25s%-3s%-20s' "Company $n" 212 "555$(printf %04d "$n")"; done
  printf '%-25s%-3s%-20s' 'Smith, Jones; Partners' 617 5550123
  printf '%-25s%-3s%-20s' $'M\x81ller & S\x94hne' '' '+49 89 1234567'
  printf '%-25s%-3s%-20s' 'Extension Ltd' 212 '5550199,12'
  printf '%-25s%-3s%-20s' 'London Office' '' '+44 20 7946 0958'
  printf '%-25s%-3s%-20s' '=Formula Inc' 416 5550100
  printf '%-25s%-3s%-20s' 'Back\Slash Co' 609 5550177
  for n in $(seq 151 200); do printf '%48s' ''; done
} >FAXNAMES.DAT
cp FAXNAMES.DAT book.dat
entries=150

# The way back into an empty book: the same 150 records.
# A folder is read in its files' order (their UIDs): the same records, in any order.
records() { fold -w48 "$1" | LC_ALL=C sort; }
round_trip() {  # round_trip NAME FILE [any-order]: imports FILE into a fresh book
  rm -rf "back-$1"
  mkdir "back-$1"
  (cd "back-$1" && cli --import "../$2" >out 2>err)
  check_eq "$1: the import ends with 0" 0 $?
  if [ "${3:-}" = any-order ]; then
    check "$1: every entry comes back as it was" cmp -s <(records "back-$1/FAXNAMES.DAT") <(records book.dat)
  else
    check "$1: every entry comes back as it was" cmp -s "back-$1/FAXNAMES.DAT" book.dat
  fi
}

cli --export vcard >book.vcf
check_eq "the vCard export ends with 0" 0 $?
check_eq "a UID on every card" $entries "$(grep -c '^UID:' book.vcf)"
check_eq "the UIDs are all different" $entries "$(grep '^UID:' book.vcf | sort -u | wc -l)"
cli --export vcard >again.vcf
check "an entry keeps its UID in the next export" cmp -s book.vcf again.vcf

# abook reads the cards: every number a fax, none a work phone.
abook --convert --informat vcard --infile book.vcf --outformat abook --outfile from-vcard.abook
check_eq "abook reads the vCards" 0 $?
check_eq "abook files every number as fax" $entries "$(grep -c '^fax=' from-vcard.abook)"
check_eq "and none as another phone" 0 "$(grep -cE '^(workphone|phone|mobile)=' from-vcard.abook)"
check "the extension as written" grep -qxF 'fax=212 5550199 x12' from-vcard.abook
round_trip "vCard through abook" from-vcard.abook

# The abook file written by VESTRAL, read by abook and written again.
cli --export abook >book.abook
check_eq "the abook export ends with 0" 0 $?
round_trip "abook file" book.abook
abook --convert --informat abook --infile book.abook --outformat vcard --outfile abook.vcf
check_eq "abook reads VESTRAL's file" 0 $?
check_eq "every fax kept by abook" $entries "$(grep -c '^TEL;FAX:' abook.vcf)"
round_trip "abook's own vCards" abook.vcf

# LDIF read by abook (its Netscape reader) and back.
cli --export ldif >book.ldif
check_eq "the LDIF export ends with 0" 0 $?
abook --convert --informat ldif --infile book.ldif --outformat abook --outfile from-ldif.abook
check_eq "abook reads the LDIF" 0 $?
check_eq "abook takes every fax from the LDIF" $entries "$(grep -c '^fax=' from-ldif.abook)"
round_trip "LDIF" book.ldif
round_trip "LDIF through abook" from-ldif.abook

# khard on a folder of the cards, 3.0 and 4.0: every card listed with its fax.
for version in 3 4; do
  mkdir -p "khard$version"
  cat >"khard$version.conf" <<EOF
[addressbooks]
[[office]]
path = $E2E_DIR/vdir$version
[general]
default_action = list
EOF
  if [ $version = 3 ]; then
    cli --export vdir "vdir$version" >vdir.out
  else
    # A 4.0 folder: the same cards, each file as khard keeps them.
    mkdir -p "vdir$version"
    cli --export vcard4 | awk -v dir="vdir$version" '/^BEGIN:VCARD/ { n++ } { print > (dir "/card" n ".vcf") }'
  fi
  khard -c "khard$version.conf" phone --parsable >"khard$version.out" 2>"khard$version.err"
  check_eq "khard reads the $version.0 cards" 0 $?
  check_eq "khard warns of nothing ($version.0)" "" "$(cat "khard$version.err")"
  check_eq "khard lists every card with a fax ($version.0)" $entries \
    "$(awk -F'\t' 'tolower($3) ~ /fax/' "khard$version.out" | wc -l)"
done
check "khard shows the extension" grep -qF $'212 5550199 x12\tExtension Ltd' khard3.out
round_trip "khard's folder" vdir3 any-order

# A contact khard creates comes into the book.
khard -c khard3.conf new -a office -i - >/dev/null 2>khard-new.err <<'EOF'
Formatted name: Created In Khard
Organisation: Created In Khard
Phone:
    fax: +1 (212) 555-0142
EOF
check_eq "khard makes a contact" 0 $?
cp book.dat FAXNAMES.DAT
cli --import vdir3 >khard-import.out 2>&1
check "the new card is stored" grep -qF ": stored as entry 151: Created In Khard (fax 212 5550142)" khard-import.out

# mutt's query_command.
check_eq "a query in mutt's format" "VESTRAL: 1 entry for \"jones\"
6175550123	Smith, Jones; Partners	" "$(cli --query jones)"
cli --query 'no such name' >/dev/null
check_eq "nothing found ends with 1, as mutt expects" 1 $?

finish
