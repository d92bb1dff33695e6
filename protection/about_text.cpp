#include "about_text.h"

namespace quinbey {

const char* AboutText() {
    // __DATE__ reads "Mmm dd yyyy" with the day right-aligned in two characters.
    return "Quinbey Protector\n"
           "\n"
           "Build date: " __DATE__ "\n"
           "Written by Rasmund (rasmund@quinbey.example)\n"
           "Thanks to everyone who tested it and sent ideas.\n"
           "\n"
           "News and updates on the web:\n"
           "http://www.quinbey.example/machines/\n"
           "\n"
           "Skin by Halvard Moen";
}

}  // namespace quinbey
