// The outlets a guest's folio groups its charges by, with the label and colour each is shown in;
// shared by the folio and everything that posts to it.
#ifndef MORVANE_APP_MODELS_FOLIO_OUTLETS_H_
#define MORVANE_APP_MODELS_FOLIO_OUTLETS_H_

#include <string>

#include "app/utils/app_colors.h"

namespace morvane {

// "minimart" reads "Mini Mart"; a key outside the list is shown with its "_" as blanks.
std::string outletLabel(const std::string& outletType);
// One neutral colour for "pos" and for every key outside the list.
Color outletColor(const std::string& outletType);

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_FOLIO_OUTLETS_H_
