// FAX: the fax utility the phone book hands its command lines to.
#include <string>
#include <vector>

#include "fax/fax_command.hpp"
#include "fax/report.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    const int status = vestral::fax::runFaxCommand(words);
    vestral::fax::pressEnterToReturn();
    return status;
}
