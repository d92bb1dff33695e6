// tickrack._tickrack.render_song: a JSON song rendered as `tickrack render` renders it, under
// the same rules, with the texts it shows handed back instead of printed.
#pragma once

#include <pybind11/pybind11.h>

namespace tickrack::python {

void BindSongs(pybind11::module_& m);

}  // namespace tickrack::python
