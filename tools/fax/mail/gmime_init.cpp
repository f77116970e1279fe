/*
 * A function-local static runs g_mime_init() on the first call only.
 */
#include "fax/mail/gmime_init.hpp"

#include <gmime/gmime.h>

namespace vestral::fax {

void ensureGmime() {
    static const bool ready = [] {
        g_mime_init();
        return true;
    }();
    (void)ready;
}

}  // namespace vestral::fax
