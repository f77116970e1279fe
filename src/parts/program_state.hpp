// All the program-wide state of one run, passed by reference to the screens.
#pragma once

#include <cstdint>
#include <string>

#include "storage/record_files.hpp"
#include "storage/settings_file.hpp"
#include "storage/tables.hpp"

namespace vestral {

struct ProgramState {
    Settings settings;
    PhoneBook phoneBook;
    LocationTable locations;
    RecordFiles files;
    std::string probeFileName;
    std::int16_t topEntry = 1;
    std::int16_t recordNumber = 0;
    std::int16_t topLocation = 1;
    std::string searchText;
};

}  // namespace vestral
