// One local calendar day: from its local midnight to the next one.
//
// The sale sequence is numbered per device and local day (its key is the day's midnight), and the
// "today" lists of the screens show the rows of the current local day.
#ifndef MORVANE_APP_DATABASE_DAOS_LOCAL_DAY_H_
#define MORVANE_APP_DATABASE_DAOS_LOCAL_DAY_H_

#include "app/core/date_time.h"

namespace morvane {

struct LocalDay {
  DateTime start;  // local midnight at the start of the day: the day key
  DateTime end;    // local midnight at the start of the next day (not always 24 h later)

  // The local day that `moment` falls on, as it reads in local time.
  static LocalDay of(DateTime moment);

  bool contains(DateTime moment) const { return !moment.isBefore(start) && moment.isBefore(end); }
  bool operator==(const LocalDay& other) const = default;
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_LOCAL_DAY_H_
