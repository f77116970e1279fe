/*
 * Sorts already folded column names into the fields of a contact, and ranks fax labels against
 * each other. A name is first looked up whole in a fixed table; only when that fails is it
 * searched for pieces of words, which is how a fax column is found under names the table does not
 * list. Numbered phone columns come in pairs, a type and a value, so they are kept out of the fax
 * columns: phoneValueColumn takes the shared start from the type's name, and isPhoneValueColumn
 * then tests other names against it. Nothing here folds text or keeps state between calls.
 */
#include "exchange/header_names.hpp"

#include <array>

namespace vestral::exchange {

namespace {

// One row of the table below. The text must be written as folding leaves it, in lower case and
// without accents, because it is compared byte for byte: a row spelt "société" would not match the
// folded "societe".
struct Named {
    std::string_view folded;
    Column column;
};

// Outlook's and Google's names in English, German, French, Spanish,
// Italian, Dutch, Portuguese, the Scandinavian languages, Polish,
// Russian, Japanese and Chinese, folded; the export's own names first.
constexpr std::array kNames = std::to_array<Named>({
    {"record", Column::record},
    {"company name", Column::organisation},
    {"company", Column::organisation},
    {"organization", Column::organisation},
    {"organisation", Column::organisation},
    {"organization name", Column::organisation},
    {"organisation name", Column::organisation},
    {"organization 1 - name", Column::organisation},
    {"business name", Column::organisation},
    {"firm", Column::organisation},
    {"firma", Column::organisation},
    {"unternehmen", Column::organisation},
    {"organisation 1 - name", Column::organisation},
    {"societe", Column::organisation},
    {"entreprise", Column::organisation},
    {"organisation 1 - nom", Column::organisation},
    {"compania", Column::organisation},
    {"organizacion", Column::organisation},
    {"organizacion 1 - nombre", Column::organisation},
    {"empresa", Column::organisation},
    {"societa", Column::organisation},
    {"azienda", Column::organisation},
    {"bedrijf", Column::organisation},
    {"foretag", Column::organisation},
    {"virksomhed", Column::organisation},
    {"organisasjon", Column::organisation},
    {"организация", Column::organisation},
    {"компания", Column::organisation},
    {"会社", Column::organisation},
    {"会社名", Column::organisation},
    {"公司", Column::organisation},
    {"单位", Column::organisation},
    {"name", Column::fullName},
    {"full name", Column::fullName},
    {"display name", Column::fullName},
    {"contact name", Column::fullName},
    {"contact", Column::fullName},
    {"file as", Column::fullName},
    {"anzeigename", Column::fullName},
    {"nom complet", Column::fullName},
    {"nombre completo", Column::fullName},
    {"nome completo", Column::fullName},
    {"volledige naam", Column::fullName},
    {"полное имя", Column::fullName},
    {"表示名", Column::fullName},
    {"姓名", Column::fullName},
    {"first name", Column::firstName},
    {"given name", Column::firstName},
    {"vorname", Column::firstName},
    {"prenom", Column::firstName},
    {"nombre", Column::firstName},
    {"nome", Column::firstName},
    {"nome proprio", Column::firstName},
    {"voornaam", Column::firstName},
    {"fornamn", Column::firstName},
    {"fornavn", Column::firstName},
    {"imie", Column::firstName},
    {"имя", Column::firstName},
    {"名", Column::firstName},
    {"last name", Column::lastName},
    {"family name", Column::lastName},
    {"surname", Column::lastName},
    {"nachname", Column::lastName},
    {"nom", Column::lastName},
    {"apellidos", Column::lastName},
    {"apellido", Column::lastName},
    {"cognome", Column::lastName},
    {"achternaam", Column::lastName},
    {"sobrenome", Column::lastName},
    {"apelido", Column::lastName},
    {"efternamn", Column::lastName},
    {"efternavn", Column::lastName},
    {"etternavn", Column::lastName},
    {"nazwisko", Column::lastName},
    {"фамилия", Column::lastName},
    {"姓", Column::lastName},
    {"area code", Column::areaCode},
    {"vorwahl", Column::areaCode},
});

// A plain substring test with no word boundaries, so "telefax" holds "fax". An empty word is found
// in every text, so the sizes given to the word lists must not exceed the words they list: a spare
// element would be empty and match everything.
bool holds(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

template <std::size_t N>
bool holdsAny(std::string_view text, const std::array<std::string_view, N>& words) {
    for (const auto w : words)
        if (holds(text, w)) return true;
    return false;
}

constexpr std::array<std::string_view, 9> kFaxWords = {"fax",      "faks",       "telecopie", "facsimile", "факс",
                                                       "ファクス", "ファックス", "传真",      "傳真"};
// Several of these are stems, to cover endings: "geschaft" is found in "geschaftlich", "рабоч" in
// "рабочий".
constexpr std::array<std::string_view, 25> kWorkWords = {
    "work",    "business", "office", "company", "geschaft",  "dienst",  "buro", "bureau", "professionnel",
    "trabajo", "oficina",  "uff",    "lavoro",  "comercial", "emprego", "werk", "zaken",  "arbet",
    "arbejd",  "arbeid",   "sluzb",  "рабоч",   "勤務",      "商务",    "工作"};
constexpr std::array<std::string_view, 18> kHomeWords = {
    "home", "privat", "domicile", "particular", "casa", "abitazione", "residencial", "thuis",    "prive",
    "hem",  "hjem",   "domow",    "домаш",      "自宅", "住宅",       "家庭",        "personal", "priv"};
constexpr std::array<std::string_view, 13> kOtherWords = {"other",  "weitere", "autre", "otro",  "altro",
                                                          "andere", "outro",   "annan", "anden", "annen",
                                                          "inny",   "друг",    "その他"};

// The parts of a Google phone column's name: "phone 1 - type".
constexpr std::array<std::string_view, 8> kPhoneWords = {"phone",    "telefon",  "telephone", "telefono",
                                                         "telefoon", "telefone", "телефон",   "電話"};
// Compared whole with what follows the prefix, unlike the lists above, so "typ" does not stand for
// "type" and both are listed.
constexpr std::array<std::string_view, 7> kTypeWords = {"type", "label", "typ", "tipo", "etiquette", "etikett", "тип"};
constexpr std::array<std::string_view, 7> kValueWords = {"value",  "wert",   "valeur",  "valor",
                                                         "valore", "waarde", "значение"};

// "phone 1 - " of "phone 1 - type": a phone word and a number before " - ".
std::optional<std::string_view> phonePrefix(std::string_view folded) {
    // The last separator counts, so anything before it, an earlier " - " included, belongs to the
    // prefix.
    const auto dash = folded.rfind(" - ");
    if (dash == std::string_view::npos) return std::nullopt;
    const auto prefix = folded.substr(0, dash);
    // The digit is what tells a numbered column from a plain "phone - type", which gives none.
    if (!holdsAny(prefix, kPhoneWords) || prefix.find_first_of("0123456789") == std::string_view::npos)
        return std::nullopt;
    // The three characters of " - " are kept: "phone 1 - type" has its separator at 7 and gives
    // the first 10 characters. The view points into the caller's text and lasts no longer than
    // that.
    return folded.substr(0, dash + 3);
}

}  // namespace

Column columnNamed(std::string_view folded) {
    for (const auto& n : kNames)
        if (n.folded == folded) return n.column;
    // Tests whether there is a rank, not its value: a home fax has rank 0 and is still a fax
    // column. A name such as "phone 1 - fax" falls through to other.
    if (faxRank(folded) && !phonePrefix(folded)) return Column::fax;
    return Column::other;
}

std::optional<int> faxRank(std::string_view folded) {
    if (!holdsAny(folded, kFaxWords)) return std::nullopt;
    // The order settles labels that fit more than one list: "business fax (home)" gives 3, as work
    // is tested before home. A bare "fax" fits none and gives 2.
    if (holdsAny(folded, kWorkWords)) return 3;
    if (holdsAny(folded, kHomeWords)) return 0;
    if (holdsAny(folded, kOtherWords)) return 1;
    return 2;
}

std::optional<std::string> phoneValueColumn(std::string_view folded) {
    const auto prefix = phonePrefix(folded);
    if (!prefix) return std::nullopt;
    const auto kind = folded.substr(prefix->size());
    // The rest must be exactly a type word, so the value column itself, "phone 1 - value", gives
    // none. What is returned is the prefix "phone 1 - " as a string of its own, ready to be passed
    // as `wanted` below.
    for (const auto t : kTypeWords)
        if (kind == t) return std::string(*prefix);
    return std::nullopt;
}

bool isPhoneValueColumn(std::string_view folded, std::string_view wanted) {
    // Since `wanted` ends in the separator, "phone 1 - " does not match "phone 10 - value". This
    // test also keeps the substr after it within the text.
    if (!folded.starts_with(wanted)) return false;
    const auto kind = folded.substr(wanted.size());
    for (const auto v : kValueWords)
        if (kind == v) return true;
    return false;
}

}  // namespace vestral::exchange
