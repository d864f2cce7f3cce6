// A registration or renewal leaves a fee to collect once the server has it. Its answer is told on
// the screen that asked, or wherever staff are when it comes; but a terminal that stops while the
// request is out never hears it. So the action is written down before its request leaves and struck
// off when its answer comes, whatever the answer; one still written at the next sign-in was never
// answered, and its fee is announced then, as for an answer that was lost.
#ifndef MORVANE_APP_PROVIDERS_GYM_GYM_PENDING_ACTION_H_
#define MORVANE_APP_PROVIDERS_GYM_GYM_PENDING_ACTION_H_

#include <memory>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/providers/gym/gym_actions.h"

namespace morvane {

class SecureStore;

// The key store's keys of the records begin with this.
inline constexpr char kPendingGymActionKey[] = "pending_gym_action.";

// Writes the record of `action` for `memberName` with the fee it leaves if the server took it
// (membershipFeeIfRecorded); gives its key. A store that cannot be written gives an empty key and
// a log line: the action still goes out.
Task<std::string> rememberGymAction(std::shared_ptr<SecureStore> store, GymAction action,
                                    std::string memberName, std::string feeIfRecorded);
// Strikes the record off (an empty key: nothing).
Task<void> forgetGymAction(std::shared_ptr<SecureStore> store, std::string key);

// What staff are told of each record still written by an earlier run ("No answer came for the renewal
// for Su Myat before the terminal stopped: it may have been recorded. If it was, collect …"), and
// the records are struck off. A record that cannot be read is struck off with a log line.
Task<std::vector<std::string>> takeUnansweredGymActions(std::shared_ptr<SecureStore> store);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_GYM_GYM_PENDING_ACTION_H_
