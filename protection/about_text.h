// The text of the "About" command.
#pragma once

namespace quinbey {

// Static text naming the machine, its build date, author and credits.
const char* AboutText();

}  // namespace quinbey
