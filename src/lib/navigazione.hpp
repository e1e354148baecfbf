#pragma once

// Where the window may go: it stays on the program's own page. A link that the user asks to
// open elsewhere (a primary click on a "_blank" link, or any link with Ctrl or Shift) goes to
// the default program when it is a web, mail or phone address.

#include <string_view>

#include "lib/permessi.hpp"

namespace velmasta::lib {

struct RichiestaNavigazione {
  std::string_view indirizzo;
  bool nuova_finestra = false;  // the link's target is "_blank"
  bool click_su_link = false;
  unsigned pulsante = 0;  // 1 primary
  bool ctrl = false, shift = false, meta = false, alt = false;
  std::string_view pagina = INDIRIZZO_LOCALE;  // the program's page of this build
};

enum class Navigazione { consenti, rifiuta, apri_fuori };

Navigazione decidi_navigazione(const RichiestaNavigazione& r);

}  // namespace velmasta::lib
