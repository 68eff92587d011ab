/*
 * Streams follow the C++ locale, printf and strtod the C one.
 */
#include "engine/platform/Locale.h"

#include <clocale>
#include <locale>

namespace engine {

void useInvariantNumberFormat() {
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}

}  // namespace engine
