#include "app/services/catalog/catalog_op_failure.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane {

namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower;
}

bool has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Server validation messages are written for developers; staff get one of a few plain sentences
// when a keyword tells what went wrong, and the server's own words otherwise.
std::string operatorWording(const std::string& message) {
  const std::string m = lowerCase(message);
  if (has(m, "price")) {
    return has(m, "greater") || has(m, "negative") ? "The price must be zero or more."
                                                   : "The price entered is not valid.";
  }
  if (has(m, "name") && (has(m, "blank") || has(m, "empty"))) return "A name is required.";
  if (has(m, "category")) return "The chosen category no longer exists.";
  if (has(m, "taken")) return "That name or code is already in use.";
  if (has(m, "not a number") || has(m, "invalid")) return "One of the entered values is not valid.";
  return message;
}

// A JSON value as message text: a text as itself, anything else as its JSON form.
std::string textOf(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::vector<std::string> collectMessages(const nlohmann::json& body) {
  std::vector<std::string> messages;
  if (!body.is_object()) return messages;
  const nlohmann::json* source = nullptr;
  if (auto error = body.find("error"); error != body.end() && !error->is_null()) {
    source = &*error;
  } else if (auto errors = body.find("errors"); errors != body.end()) {
    source = &*errors;
  }
  if (source != nullptr) {
    if (source->is_array()) {
      for (const nlohmann::json& element : *source) messages.push_back(textOf(element));
    } else if (source->is_string()) {
      messages.push_back(source->get<std::string>());
    } else if (source->is_object()) {
      for (const auto& [field, value] : source->items()) {
        if (value.is_array()) {
          for (const nlohmann::json& element : value)
            messages.push_back(field + " " + textOf(element));
        } else {
          messages.push_back(field + " " + textOf(value));
        }
      }
    }
  }
  if (messages.empty()) {
    if (auto code = body.find("code"); code != body.end() && code->is_string()) {
      messages.push_back(code->get<std::string>());
    }
  }
  return messages;
}

std::string collapseWhiteSpace(const std::string& text) {
  std::string out;
  bool inSpace = false;
  for (char ch : text) {
    if (std::isspace(static_cast<unsigned char>(ch))) {
      inSpace = true;
      continue;
    }
    if (inSpace && !out.empty()) out.push_back(' ');
    inSpace = false;
    out.push_back(ch);
  }
  return out;
}

// The words of a message, lower-cased, each with whether punctuation (a quote, a colon, a bracket)
// stood between it and the word before, and whether that was a '/' (the word is a step of a path).
// A word holds letters, digits, '_', '-' and '\'', so that an id ("prod-9") and a possessive
// ("product's") stay one word.
struct MessageWord {
  std::string text;
  bool afterPunctuation = false;
  bool afterSlash = false;
};

std::vector<MessageWord> messageWords(const std::string& message) {
  std::vector<MessageWord> words;
  bool punctuation = false;
  bool slash = false;
  std::string word;
  auto end = [&] {
    if (word.empty()) return;
    words.push_back({lowerCase(word), punctuation, slash});
    word.clear();
    punctuation = false;
    slash = false;
  };
  for (char ch : message) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || ch == '_' || ch == '-' || ch == '\'' || c >= 0x80) {
      word.push_back(ch);
      continue;
    }
    end();
    if (!std::isspace(c)) punctuation = true;
    slash = ch == '/' || (slash && !std::isspace(c));
  }
  end();
  return words;
}

// Where the phrase ending just before `at` begins: back over the articles and the names of
// catalog things that lead up to a noun or an id without punctuation between ("the product p1").
std::size_t phraseStart(const std::vector<MessageWord>& words, std::size_t at) {
  static const std::vector<std::string> kLeading = {"the",      "a",          "an",   "product",
                                                    "products", "category",   "item", "categories"};
  while (at > 0 && !words[at].afterPunctuation &&
         std::find(kLeading.begin(), kLeading.end(), words[at - 1].text) != kLeading.end()) {
    --at;
  }
  return at;
}

// Whether `noun` (one or more words) stands in `words` as the subject of the message: a thing
// named by it, not a word inside another noun ("product category", "product's category"), the
// object of a preposition with what leads up to it ("the category of product p1", "supplier price
// for the product") or a step of a path ("Resource /api/v1/products/p1"). What follows it must be
// its id, a verb or a particle ("not found", "does not exist", "with id 5"), punctuation, or
// nothing.
bool namesAsSubject(const std::vector<MessageWord>& words, const std::vector<std::string>& noun) {
  static const std::vector<std::string> kBefore = {"of", "for", "in", "on", "from", "to", "by"};
  static const std::vector<std::string> kAfter = {
      "not",   "was",     "is",      "has",  "had",     "does",  "did",     "doesn't",
      "isn't", "wasn't",  "could",   "can",  "cannot",  "can't", "no",      "id",
      "with",  "missing", "deleted", "gone", "removed", "found", "unknown", "already"};
  auto among = [](const std::vector<std::string>& list, const std::string& word) {
    for (const std::string& entry : list) {
      if (entry == word) return true;
    }
    return false;
  };
  for (std::size_t at = 0; at + noun.size() <= words.size(); ++at) {
    bool matches = true;
    for (std::size_t i = 0; i < noun.size() && matches; ++i) {
      matches = words[at + i].text == noun[i];
    }
    if (!matches) continue;
    if (words[at].afterSlash) continue;
    const std::size_t start = phraseStart(words, at);
    if (start > 0 && !words[start].afterPunctuation && among(kBefore, words[start - 1].text)) {
      continue;
    }
    const std::size_t next = at + noun.size();
    if (next == words.size() || words[next].afterPunctuation) return true;
    const std::string& following = words[next].text;
    const bool plainWord = std::all_of(following.begin(), following.end(), [](char ch) {
      return std::isalpha(static_cast<unsigned char>(ch));
    });
    if (!plainWord || among(kAfter, following)) return true;
  }
  return false;
}

std::vector<std::string> nounWords(const std::string& noun) {
  std::vector<std::string> out;
  for (const MessageWord& word : messageWords(noun)) out.push_back(word.text);
  return out;
}

}  // namespace

bool saysEntityIsGone(const ApiResponse& response, const std::string& entityType,
                      const std::string& entityId) {
  if (!response.isApiNotFound()) return false;
  const std::string code = *response.errorCode();
  const std::string message = lowerCase(response.errorMessage().value_or(""));
  if (has(message, "route") || has(message, "business") || has(message, "device")) return false;
  if (code == entityType + "_not_found") return true;
  if (code != "not_found") return false;
  // The plain code says only that something was not found: the words must say it is this entity,
  // as what they are about ("Product not found", "Couldn't find p1"), never as a word inside
  // another noun ("Product category not found" is about a category).
  const std::vector<MessageWord> words = messageWords(message);
  if (!entityId.empty() && namesAsSubject(words, nounWords(entityId))) return true;
  static const std::map<std::string, std::vector<std::string>> kNouns = {
      {"product", {"product"}},
      {"category", {"category", "categories"}},
      {"supplier_price_list", {"supplier price list", "supplier_price_list", "price list"}},
  };
  const auto nouns = kNouns.find(entityType);
  if (nouns == kNouns.end()) return false;
  for (const std::string& noun : nouns->second) {
    if (namesAsSubject(words, nounWords(noun))) return true;
  }
  return false;
}

CatalogOpFailure CatalogOpFailure::conflict(std::string message, nlohmann::ordered_json server) {
  return CatalogOpFailure(CatalogFailureKind::conflict, std::move(message), std::move(server));
}

CatalogOpFailure CatalogOpFailure::notFound(std::string message) {
  return CatalogOpFailure(CatalogFailureKind::notFound, std::move(message), std::nullopt);
}

CatalogOpFailure CatalogOpFailure::validation(std::string message) {
  return CatalogOpFailure(CatalogFailureKind::validation, std::move(message), std::nullopt);
}

CatalogOpFailure CatalogOpFailure::server(std::string message) {
  return CatalogOpFailure(CatalogFailureKind::unknown, std::move(message), std::nullopt);
}

std::optional<CatalogOpFailure> parseCatalogFailure(const nlohmann::json& body,
                                                    const std::string& noun, bool isCategory,
                                                    std::optional<int> status) {
  if (!status || (*status >= 200 && *status <= 299)) return std::nullopt;
  static const nlohmann::json kNoBody = nlohmann::json::object();
  const nlohmann::json& object = body.is_object() ? body : kNoBody;
  if (*status == 409) {
    nlohmann::ordered_json server = nlohmann::ordered_json::object();
    if (auto it = object.find("server"); it != object.end() && it->is_object()) {
      server = nlohmann::ordered_json(*it);
    }
    return CatalogOpFailure::conflict("This was changed by someone else while you were offline.",
                                      std::move(server));
  }
  if (*status == 404) {
    return CatalogOpFailure::notFound(
        isCategory ? "This category no longer exists on the server \u2014 it was removed "
                     "elsewhere. Your change was dropped."
                   : "This product no longer exists on the server \u2014 it was removed "
                     "elsewhere. Your change was dropped.");
  }
  if (*status != 422) {
    return CatalogOpFailure::server("The server refused to save " + noun + " (error " +
                                    std::to_string(*status) +
                                    "). It will be retried automatically.");
  }
  const std::vector<std::string> messages = collectMessages(object);
  if (messages.empty())
    return CatalogOpFailure::validation(noun + " could not be saved as entered.");
  std::string joined;
  for (const std::string& message : messages) {
    if (!joined.empty()) joined.push_back(' ');
    joined += operatorWording(message);
  }
  return CatalogOpFailure::validation(collapseWhiteSpace(joined));
}

}  // namespace morvane
