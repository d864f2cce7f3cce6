// The demo business's stock endpoints: the stock outbox push and ingredient write-offs, both
// accepted as sent, so that stock work done on the terminal settles against the dev server.
#ifndef MORVANE_TOOLS_DEV_SERVER_DEMO_STOCK_H_
#define MORVANE_TOOLS_DEV_SERVER_DEMO_STOCK_H_

#include "tools/dev_server/dev_server.h"

namespace morvane::dev {

void installDemoStock(DevServer& server);

}  // namespace morvane::dev

#endif  // MORVANE_TOOLS_DEV_SERVER_DEMO_STOCK_H_
