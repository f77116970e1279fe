#!/usr/bin/env bash
# Import from a desktop address book's vCards and a spreadsheet's CSV into a
# book with some filled entries, look at the main screen, export it back.
# The command-line runs have no terminal (setsid, no standard input).
. "$(dirname "$0")/lib.sh" "$1"

cd "$E2E_DIR" || exit 1
cli() { setsid -w "$VESTRAL_BIN" "$@" </dev/null; }

printf '"","","1"\r\n' >VESTRAL.CFG
printf '%1440s' '' >LOCATION.DAT
# Entries 1 and 3 are filled; the rest of the 200 are blank.
{
  printf '%-25s%-3s%-20s' 'KEEP ONE' 312 5550001
  printf '%48s' ''
  printf '%-25s%-3s%-20s' 'KEEP THREE' '' 0301234567
  for n in $(seq 4 200); do printf '%48s' ''; done
} >FAXNAMES.DAT
cp FAXNAMES.DAT before.dat

# As a desktop address book exports them: 3.0 with a folded line and a
# photo, a phone's 2.1 in quoted-printable, a 4.0 with a tel: URI.
printf '%s\r\n' \
  'BEGIN:VCARD' 'VERSION:3.0' 'PRODID:-//Example//Address Book 1.0//EN' 'N:Example;Ann;;;' 'FN:Ann Example' \
  'ORG:ACME Corporation;Purchasing' 'EMAIL;TYPE=INTERNET,WORK:ann@example.com' \
  'TEL;TYPE=WORK,VOICE:+1 (212) 555-0100' 'TEL;TYPE=WORK,FAX:+1 (212)' '  555-0142' \
  'PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8' \
  ' MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/' 'END:VCARD' \
  'BEGIN:VCARD' 'VERSION:2.1' 'N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;' \
  'FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BC=' 'ller' 'TEL;WORK;FAX:+49 89 1234567' \
  'TEL;CELL:+49 170 1234567' 'END:VCARD' \
  'BEGIN:VCARD' 'VERSION:3.0' 'FN:Mobile Only' 'TEL;TYPE=CELL:+1 415 555 0111' 'END:VCARD' \
  'BEGIN:VCARD' 'VERSION:4.0' 'FN:Anna Nowak' 'ORG:Łódź Textiles' \
  'TEL;VALUE=uri;TYPE="work,fax":tel:+1-416-555-0199' 'END:VCARD' >contacts.vcf

# As a spreadsheet saves it: a byte-order mark, CR LF, quoted fields with a
# comma and a line end in them.
{
  printf '\xEF\xBB\xBF'
  printf '%s\r\n' 'Company,Name,Business Fax,Phone' '"Smith, Jones & Partners",Ann Smith,(617) 555-0123,555-0000' \
    ',Bob Brown,,555-0001' 'Very Long Company Name Incorporated,,+44 20 7946 0958,' '"Multi'
  printf '%s\r\n' 'Line Ltd",,020 7946 0000,'
} >spreadsheet.csv

help=$(cli --help)
check "--help names --import FILE" grep -qF -- "--import FILE" <<<"$help"
check "--help names --dry-run" grep -qF -- "--dry-run" <<<"$help"
check "--help names --export csv|vcard" grep -qF -- "--export csv|vcard" <<<"$help"

cli --import contacts.vcf --dry-run >dry.out 2>dry.err
check_eq "a dry run ends with 0" 0 $?
check "a dry run writes nothing" cmp -s FAXNAMES.DAT before.dat
check_eq "a dry run creates nothing" "" "$(ls -A | grep -vE '^(VESTRAL.CFG|LOCATION.DAT|FAXNAMES.DAT|before.dat|contacts.vcf|spreadsheet.csv|dry.out|dry.err)$')"

cli --import contacts.vcf >vcf.out 2>vcf.err
check_eq "the vCard import ends with 0" 0 $?
check_eq "one line per card and a summary" "card 1: stored as entry 2: ACME Corporation (fax 212 5550142)
card 2: stored as entry 4: Jürgen Müller (fax +49 89 1234567)
card 3: skipped, no fax number: Mobile Only
card 4: stored as entry 5: Lódz Textiles (fax 416 5550199)
4 contacts read from contacts.vcf: 3 stored, 1 skipped (1 without a fax number)." "$(cat vcf.out)"
check_eq "nothing on standard error" "" "$(cat vcf.err)"
check_eq "the dry run said the same" "$(cat vcf.out)
Dry run: nothing was written." "$(cat dry.out)"

cli --import spreadsheet.csv >csv.out 2>&1
check_eq "the CSV import ends with 0" 0 $?
check_eq "rows by their spreadsheet number" "row 2: stored as entry 6: Smith, Jones & Partners (fax 617 5550123)
row 3: skipped, no fax number: Bob Brown
row 4: stored as entry 7: Very Long Company Name In (fax +44 20 7946 0958)
row 5: stored as entry 8: Multi Line Ltd (fax 020 7946 0000)
4 contacts read from spreadsheet.csv: 3 stored, 1 skipped (1 without a fax number)." "$(cat csv.out)"

check_eq "the book is still 200 records" 9600 "$(stat -c %s FAXNAMES.DAT)"
check_eq "entry 1 kept" "$(printf '%-25s%-3s%-20s' 'KEEP ONE' 312 5550001)" "$(record_of FAXNAMES.DAT 1)"
check_eq "entry 3 kept" "$(printf '%-25s%-3s%-20s' 'KEEP THREE' '' 0301234567)" "$(record_of FAXNAMES.DAT 3)"
check_eq "entry 4 in code page 437" "$(printf 'J\x81rgen M\x81ller%12s%3s%-20s' '' '' '+49 89 1234567' | od -An -tx1)" \
  "$(record_of FAXNAMES.DAT 4 | od -An -tx1)"
check "entries 9 to 200 still blank" cmp -s <(tail -c $((192 * 48)) FAXNAMES.DAT) <(printf '%9216s' '')

cp spreadsheet.csv renamed.vcf
cli --import renamed.vcf --dry-run >renamed.out 2>&1
# Read as CSV whatever its name says; the same rows again are not stored twice.
check_eq "the content, not the name, tells CSV" "row 2: skipped, already in the book as entry 6: Smith, Jones & Partners (fax 617 5550123)" \
  "$(head -1 renamed.out)"

cli --import missing.vcf >miss.out 2>miss.err
check_eq "a missing file ends non-zero" 1 $?
check_eq "and says why" "vestral: cannot read missing.vcf: No such file or directory" "$(cat miss.err)"
printf 'Name,Phone\r\nA,1\r\n' >nofax.csv
cli --import nofax.csv >/dev/null 2>&1
check_eq "a CSV without a fax column ends non-zero" 1 $?
cp FAXNAMES.DAT imported.dat

# A full disk (a file size limit at the end of entry 4) in the middle of an
# import: the entries before it stay written, the report says so, status 1.
mkdir full
{
  printf '%-25s%-3s%-20s' 'ONE' '' 1
  printf '%-25s%-3s%-20s' 'TWO' '' 2
} >full/FAXNAMES.DAT
(cd full && setsid -w prlimit --fsize=192 -- "$VESTRAL_BIN" --import ../contacts.vcf </dev/null >out 2>err)
check_eq "a full disk ends with 1" 1 $?
check_eq "the report names the failure" "vestral: FAXNAMES.DAT: Disk full (error 61)
vestral: 2 contacts were stored before the failure" "$(cat full/err)"
check_eq "the lines before it" "card 1: stored as entry 3: ACME Corporation (fax 212 5550142)
card 2: stored as entry 4: Jürgen Müller (fax +49 89 1234567)
card 3: skipped, no fax number: Mobile Only" "$(cat full/out)"
check_eq "entries 3 and 4 on disk, nothing after" 192 "$(stat -c %s full/FAXNAMES.DAT)"
check_eq "entry 3 whole" "$(printf '%-25s%-3s%-20s' 'ACME Corporation' 212 5550142)" \
  "$(dd if=full/FAXNAMES.DAT bs=48 skip=2 count=1 2>/dev/null)"

# The main screen shows what came in (entry rows 5 to 14: name from column
# 15, area code from 46, phone from 55).
start 80 25
to_main_screen
await "KEEP THREE"
check_eq "entry 1 on the main screen" "KEEP ONE                 |312|5550001             " \
  "$(cols 5 15 25)|$(cols 5 46 3)|$(cols 5 55 20)"
check_eq "entry 2 on the main screen" "ACME Corporation         |212|5550142             " \
  "$(cols 6 15 25)|$(cols 6 46 3)|$(cols 6 55 20)"
check_eq "entry 4 on the main screen" "Jürgen Müller            |   |+49 89 1234567      " \
  "$(cols 8 15 25)|$(cols 8 46 3)|$(cols 8 55 20)"
check_eq "entry 5 on the main screen" "Lódz Textiles            |416|5550199             " \
  "$(cols 9 15 25)|$(cols 9 46 3)|$(cols 9 55 20)"
check_eq "entry 7 on the main screen" "Very Long Company Name In|   |+44 20 7946 0958    " \
  "$(cols 11 15 25)|$(cols 11 46 3)|$(cols 11 55 20)"
keys q
wait_exit >/dev/null
check "the program read the book and wrote nothing" cmp -s FAXNAMES.DAT imported.dat

cli --export csv >export.csv 2>export.err
check_eq "the CSV export ends with 0" 0 $?
check_eq "the CSV export" "$(printf '%s\r\n' 'Record,Company Name,Area Code,Fax Phone #' '1,KEEP ONE,312,5550001' \
  '2,ACME Corporation,212,5550142' '3,KEEP THREE,,0301234567' "4,Jürgen Müller,,'+49 89 1234567" \
  '5,Lódz Textiles,416,5550199' '6,"Smith, Jones & Partners",617,5550123' \
  "7,Very Long Company Name In,,'+44 20 7946 0958" '8,Multi Line Ltd,,020 7946 0000' | od -An -c)" "$(od -An -c export.csv)"
cli --export vcard >export.vcf 2>&1
check_eq "the vCard export ends with 0" 0 $?
check_eq "one card per filled entry" 8 "$(grep -c '^BEGIN:VCARD' export.vcf)"
check "a fax with the area code" grep -qxF $'TEL;TYPE=FAX:212 5550142\r' export.vcf
check "the organisation escaped" grep -qxF $'ORG:Smith\\, Jones & Partners\r' export.vcf

# Both exports, imported into an empty book elsewhere, give the same records.
for format in csv vcf; do
  mkdir "fresh-$format"
  (cd "fresh-$format" && cli --import "../export.$format" >/dev/null 2>&1)
  check_eq "the $format export imports with 0" 0 $?
  check "the $format export gives the same records" \
    cmp -s <(head -c $((8 * 48)) "fresh-$format/FAXNAMES.DAT") <(head -c $((8 * 48)) FAXNAMES.DAT)
  check "and the rest blank" cmp -s <(tail -c $((192 * 48)) "fresh-$format/FAXNAMES.DAT") <(printf '%9216s' '')
done
check "the CSV backup restores the book byte for byte" cmp -s fresh-csv/FAXNAMES.DAT FAXNAMES.DAT

# The backup keeps record numbers: entries 5 and 50, a name without a
# number, and the locations, moved to a new directory in two commands.
mkdir office new-office
printf '%-48s' '' >office/blank
(cd office && for n in $(seq 200); do cat blank; done >FAXNAMES.DAT && for n in $(seq 30); do cat blank; done >LOCATION.DAT)
printf '%-25s%-3s%-20s' 'Five' '212' '5551234' | dd of=office/FAXNAMES.DAT bs=48 seek=4 conv=notrunc status=none
printf '%-25s%-3s%-20s' 'Five' '212' '5551234' | dd of=office/FAXNAMES.DAT bs=48 seek=49 conv=notrunc status=none
printf '%-25s%-3s%-20s' 'Name Only' '' '' | dd of=office/FAXNAMES.DAT bs=48 seek=6 conv=notrunc status=none
printf '%-25s%-3s%-10s%-10s' 'Head Office' '212' '9' '9,1' | dd of=office/LOCATION.DAT bs=48 seek=2 conv=notrunc status=none
(cd office && cli --export csv >../book.csv && cli --export-locations >../locations.csv)
check_eq "the locations export" "$(printf '%s\r\n' 'Record,Location Name,Area Code,Local Prefix,Long Distance Prefix' \
  '3,Head Office,212,9,"9,1"')" "$(cat locations.csv)"
(cd new-office && cli --import ../book.csv >import.out 2>&1 && cli --import-locations ../locations.csv >>import.out 2>&1)
check_eq "both imports end with 0" 0 $?
check "the book moved byte for byte" cmp -s office/FAXNAMES.DAT new-office/FAXNAMES.DAT
check "the locations moved byte for byte" cmp -s office/LOCATION.DAT new-office/LOCATION.DAT
check "entry 50 kept its number" grep -qxF "row 4: stored as entry 50: Five (fax 212 5551234)" new-office/import.out

# An import while the screens run in the same directory: the running copy
# shows the new entry without a key.
start 80 25
to_main_screen
await "KEEP THREE"
printf 'Company,Fax\r\nLive Import Ltd,(212) 555-0199\r\n' >live.csv
cli --import live.csv >live.out 2>&1
check_eq "an import beside a running copy" "row 2: stored as entry 9: Live Import Ltd (fax 212 5550199)" "$(head -1 live.out)"
check "the running copy shows entry 9 without a key" wait_cols 13 15 "Live Import Ltd" 5
check_eq "with its area code and phone" "212|5550199" "$(cols 13 46 3)|$(cols 13 55 7)"
keys q
check_eq "and quits as usual" 0 "$(wait_exit)"

finish
