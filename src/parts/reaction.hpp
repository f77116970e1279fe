// What a command asks of the key loop that ran it. Commands never redraw a
// screen they do not own; the loop does, from this answer.
#pragma once

#include "console/console.hpp"
#include "parts/program_state.hpp"

namespace vestral {

enum class Reaction {
    None,          // the command left the screen as it should stay
    RedrawList,    // the page of ten records at the screen's top record
    RedrawScreen,  // the whole screen, then its page
    Leave,         // end the loop
};

using Command = Reaction (*)(Console&, ProgramState&);

}  // namespace vestral
