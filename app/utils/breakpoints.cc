/*
 * Maps a width to a column count by testing thresholds from the narrowest up; 900 gives 4 columns
 * in both grids.
 */
#include "app/utils/breakpoints.h"

namespace morvane {

int Breakpoints::productGridCrossAxisCount(double width) {
  if (width < kMobile) return 2;
  if (width < kTablet) return 3;
  return 4;
}

int Breakpoints::tableGridCrossAxisCount(double width) {
  if (width < kMobile) return 2;
  if (width < kTablet) return 3;
  if (width < kDesktop) return 4;
  return 5;
}

}  // namespace morvane
