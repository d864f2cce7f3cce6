#include "app/database/daos/local_day.h"

namespace morvane {

LocalDay LocalDay::of(DateTime moment) {
  const DateTime::Fields f = moment.toLocal().fields();
  // The calendar normalises day + 1 past the end of the month.
  return {DateTime::local(f.year, f.month, f.day), DateTime::local(f.year, f.month, f.day + 1)};
}

}  // namespace morvane
