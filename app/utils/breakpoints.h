// The layout widths at which screens change their arrangement. Widths are the logical width of
// the window as the layout reports it; every threshold is strict (exactly 600 is not mobile).
#ifndef MORVANE_APP_UTILS_BREAKPOINTS_H_
#define MORVANE_APP_UTILS_BREAKPOINTS_H_

namespace morvane {

class Breakpoints {
 public:
  static constexpr double kMobile = 600;
  static constexpr double kTablet = 900;
  static constexpr double kDesktop = 1100;

  static bool isMobile(double width) { return width < kMobile; }
  // Columns of the product grid (and the dashboard's cards): 2, 3 or 4.
  static int productGridCrossAxisCount(double width);
  // Columns of the floor's table grid: 2, 3, 4 or 5.
  static int tableGridCrossAxisCount(double width);
};

}  // namespace morvane

#endif  // MORVANE_APP_UTILS_BREAKPOINTS_H_
