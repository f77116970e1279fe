// The column names that spreadsheets, Outlook and Google write in the
// languages most used, for the CSV reader. Names are compared folded
// (foldedForMatching): case and accents aside.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vestral::exchange {

enum class Column { other, organisation, fullName, firstName, lastName, fax, areaCode, record };

// What a folded header names; a fax column by any name holding a word
// for fax ("Fax geschäftlich", "Télécopie (bureau)", "Рабочий факс").
Column columnNamed(std::string_view folded);

// How much a fax number is wanted by its label (a column's name, a
// Google phone type): the work fax first, then one that says neither,
// another, and the home fax last. None when the label names no fax.
std::optional<int> faxRank(std::string_view folded);

// A Google phone column, "Phone 1 - Type" ("Telefon 1 - Typ", "Phone 1 -
// Label"): the name of its value column ("phone 1 - value", folded) in
// the same language. None for any other header.
std::optional<std::string> phoneValueColumn(std::string_view folded);
bool isPhoneValueColumn(std::string_view folded, std::string_view wanted);

}  // namespace vestral::exchange
