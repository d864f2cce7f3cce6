// The record machinery reads and writes numbers as text with the app's one set of number readers;
// this header stays so that the stores name where their text forms come from.
#ifndef MORVANE_APP_DATABASE_RELATIONAL_VALUE_TEXT_H_
#define MORVANE_APP_DATABASE_RELATIONAL_VALUE_TEXT_H_

#include "app/utils/number_text.h"

#endif  // MORVANE_APP_DATABASE_RELATIONAL_VALUE_TEXT_H_
