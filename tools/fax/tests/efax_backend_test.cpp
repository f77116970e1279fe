/*
 * Pins down how text is prepared for and read back from the efax script: the split of a dialled
 * number into number and settings, the device name, and the verdict taken from its output. The
 * cases call the functions on fixed strings, so no modem is needed.
 */
#include "fax/efax_backend.hpp"

#include <gtest/gtest.h>

namespace vestral::fax {
namespace {

TEST(EfaxNumber, NeverBeginsWithALetter) {
    struct Case {
        std::string cleaned;
        std::string number;
        std::vector<std::string> settings;
    };
    // A leading W is dropped, while a leading P moves into DIALPREFIX; WP9,5551234 shows both at
    // once.
    const Case cases[] = {
        {"18005551234", "18005551234", {}},        {"W9W5551234", "9W5551234", {}},
        {"P5551234", "5551234", {"DIALPREFIX=P"}}, {"WP9,5551234", "9,5551234", {"DIALPREFIX=P"}},
        {"*70,5551234", "*70,5551234", {}},        {"+18005551234", "+18005551234", {}},
    };
    for (const Case& c : cases) {
        const EfaxNumber n = efaxNumber(c.cleaned);
        EXPECT_EQ(n.number, c.number);
        EXPECT_EQ(n.settings, c.settings);
        // Without this an empty number would pass the letter test below, as its [0] is the null
        // character.
        ASSERT_FALSE(n.number.empty());
        EXPECT_FALSE(std::isalpha(static_cast<unsigned char>(n.number[0]))) << c.cleaned;
    }
}

TEST(EfaxDevice, NamesUnderDevAndPathsElsewhere) {
    EXPECT_EQ(efaxDeviceSetting("ttyS0"), "ttyS0");
    EXPECT_EQ(efaxDeviceSetting("/dev/ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(efaxDeviceSetting("/tmp/lab/ttyA"), "../../tmp/lab/ttyA");
    // The script evaluates DEV=...: nothing a shell would act on.
    for (const char* bad : {"", "ttyS0; rm -rf ~", "tty S0", "$(reboot)", "tty`x`"}) {
        EXPECT_EQ(efaxDeviceSetting(bad), "") << bad;
    }
}

TEST(EfaxOutput, SuccessIsTheLastReturningZero) {
    EXPECT_TRUE(efaxSucceeded("efax: 10:14 done, returning 0 (success)\n"));
    EXPECT_FALSE(efaxSucceeded("efax: 10:14 failed, returning 4 (no response from modem)\n"));
    // An earlier success must not hide the later busy result.
    EXPECT_FALSE(efaxSucceeded("efax: done, returning 0 (success)\nefax: failed, returning 1 (busy)\n"));
    EXPECT_FALSE(efaxSucceeded("There were errors (see 555.efax.log).\n"));
}

}  // namespace
}  // namespace vestral::fax
