#include <langinfo.h>
#include <strings.h>

#include <clocale>

#include "platform/character_type.hpp"

namespace kestrune::platform {

bool character_type_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

void use_utf8_character_type() {
  // A UTF-8 locale of the user's (pt_BR.UTF-8) is kept with its classification.
  if (character_type_is_utf8()) return;
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace kestrune::platform
