/*
 * Keeps a written note of each registration or renewal whose answer is still out, so that a later
 * run can tell staff about it. rememberGymAction writes the note and returns its key, which the
 * caller gives to forgetGymAction once an answer is in. takeUnansweredGymActions turns the notes
 * that are left into messages and removes them. The set of keys in awaitedHere separates the
 * requests this run still waits for from those of an earlier run.
 */
#include "app/providers/gym/gym_pending_action.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/core/secure_store.h"
#include "app/utils/bounded_json.h"
#include "app/utils/text.h"
#include "app/utils/uuid.h"

namespace morvane {
namespace {

// "the renewal for Su Myat", "the registration of Su Myat".
std::string actionText(const std::string& label, const std::string& memberName) {
  std::string text = "the " + asciiLower(label);
  if (!memberName.empty()) text += (label == "Registration" ? " of " : " for ") + memberName;
  return text;
}

// The records written by this run whose answer has not come yet: still awaited, not unanswered (a
// sign-in meanwhile does not announce them). Touched on the main loop only.
std::set<std::string>& awaitedHere() {
  static std::set<std::string> keys;
  return keys;
}

}  // namespace

Task<std::string> rememberGymAction(std::shared_ptr<SecureStore> store, GymAction action,
                                    std::string memberName, std::string feeIfRecorded) {
  nlohmann::json record = nlohmann::json::object();
  record["action"] = gymActionLabel(action);
  record["member"] = memberName;
  record["fee_if_recorded"] = feeIfRecorded;
  // A fresh id for every action: two renewals for the same member at once are two notes, and
  // neither overwrites the other.
  std::string key = std::string(kPendingGymActionKey) + newUuidV4();
  // Marked before the write, which suspends: a sign-in during the write could otherwise read the
  // note and announce it as unanswered.
  awaitedHere().insert(key);
  try {
    auto writing = store->write(key, record.dump());
    co_await std::move(writing);
  } catch (...) {
    logf("GYM", "the {} was not written down before it went out: {}",
         asciiLower(gymActionLabel(action)), errorText(std::current_exception()));
    // With no note stored there is nothing to await. The empty key returned here makes the later
    // forgetGymAction do nothing.
    awaitedHere().erase(key);
    co_return std::string();
  }
  co_return key;
}

Task<void> forgetGymAction(std::shared_ptr<SecureStore> store, std::string key) {
  if (key.empty()) co_return;
  awaitedHere().erase(key);
  try {
    auto removing = store->remove(key);
    co_await std::move(removing);
  } catch (...) {
    // A failed removal is only logged, since the action itself was answered. The note is still
    // there, no longer in the awaited set, and will be announced by the next take.
    logf("GYM", "an answered action stays written down: {}", errorText(std::current_exception()));
  }
}

Task<std::vector<std::string>> takeUnansweredGymActions(std::shared_ptr<SecureStore> store) {
  std::vector<std::string> messages;
  // A map goes through its keys in order, and these end in random ids, so the messages do not come
  // in the order of the actions.
  std::map<std::string, std::string> all;
  try {
    auto reading = store->readAll();
    all = co_await std::move(reading);
  } catch (...) {
    logf("GYM", "the unanswered actions were not read: {}", errorText(std::current_exception()));
    co_return messages;
  }
  const std::string prefix = kPendingGymActionKey;
  for (const auto& [key, text] : all) {
    // rfind from position 0 tests the beginning of the key only. The store is read whole, so this
    // keeps every other entry in it untouched.
    if (key.rfind(prefix, 0) != 0 || awaitedHere().count(key) != 0) continue;
    const nlohmann::json record = parseBoundedJson(text);
    // is_object() has to come first: value() throws on anything else. With a null default, a
    // missing "action" simply is not a text and takes the branch below.
    if (record.is_object() && record.value("action", nlohmann::json()).is_string()) {
      const std::string label = record["action"].get<std::string>();
      const nlohmann::json member = record.value("member", nlohmann::json());
      const nlohmann::json fee = record.value("fee_if_recorded", nlohmann::json());
      std::string message = "No answer came for " +
                            actionText(label, member.is_string() ? member.get<std::string>() : "") +
                            " before the terminal stopped: it may have been recorded.";
      if (fee.is_string() && !fee.get<std::string>().empty()) message += " " + fee.get<std::string>();
      messages.push_back(std::move(message));
    } else {
      logf("GYM", "an unreadable record of an unanswered action was dropped: {}", key);
    }
    // Both branches come here, so a note is told or logged once and not again at each sign-in.
    auto removing = forgetGymAction(store, key);
    co_await std::move(removing);
  }
  co_return messages;
}

}  // namespace morvane
