// Paging through a table ten records at a time, for the phone book and the
// location table alike: tops step by ten and wrap to the first or the last
// page.
#pragma once

#include <cstdint>

#include "parts/reaction.hpp"
#include "storage/tables.hpp"

namespace vestral {

struct Pager {
    static constexpr int kRows = 10;
    int size;

    constexpr std::int16_t firstTop() const { return 1; }
    constexpr std::int16_t lastTop() const { return static_cast<std::int16_t>(size - kRows + 1); }
    constexpr std::int16_t next(std::int16_t top) const {
        return top + kRows > size ? firstTop() : static_cast<std::int16_t>(top + kRows);
    }
    constexpr std::int16_t previous(std::int16_t top) const {
        return top - kRows < 1 ? lastTop() : static_cast<std::int16_t>(top - kRows);
    }
};

inline constexpr Pager kEntryPager{PhoneBook::kSize};
inline constexpr Pager kLocationPager{LocationTable::kSize};

// The four paging keys' commands for one screen's top record.
template <std::int16_t ProgramState::*top, const Pager& pager>
struct PagingCommands {
    static Reaction pageDown(Console&, ProgramState& state) {
        state.*top = pager.next(state.*top);
        return Reaction::RedrawList;
    }
    static Reaction pageUp(Console&, ProgramState& state) {
        state.*top = pager.previous(state.*top);
        return Reaction::RedrawList;
    }
    static Reaction firstPage(Console&, ProgramState& state) {
        state.*top = pager.firstTop();
        return Reaction::RedrawList;
    }
    static Reaction lastPage(Console&, ProgramState& state) {
        state.*top = pager.lastTop();
        return Reaction::RedrawList;
    }
};

}  // namespace vestral
