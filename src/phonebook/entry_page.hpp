// The ten list rows of the main screen and the paging arithmetic.
#pragma once

#include <cstdint>

#include "console/console.hpp"
#include "storage/tables.hpp"

namespace vestral {

void showEntryPage(Console& console, const PhoneBook& phoneBook, int first);

std::int16_t nextPageTop(std::int16_t top);
std::int16_t previousPageTop(std::int16_t top);
inline constexpr std::int16_t kFirstPageTop = 1;
inline constexpr std::int16_t kLastPageTop = 191;

}  // namespace vestral
