// GMime is set up once a run, before its first use.
#pragma once

namespace vestral::fax {

void ensureGmime();

}  // namespace vestral::fax
