#pragma once

// What a reader's message means, in a sentence a person reads first.

#include <cstddef>
#include <string>
#include <string_view>

namespace drovik {

// One row of the table: a message as the readers write it, "%d" standing for
// a number and "%s" for any text, and the sentence said for it, in which
// "%d" and "%s" are the first number and text the message held.
struct MessageSentence {
    const char* message;
    const char* sentence;
};

// Every message the readers and the load write, each with its sentence.
const MessageSentence* MessageSentences(std::size_t& count);

// The sentence for `message`, or "" for a message the table does not hold.
std::string SentenceOfMessage(std::string_view message);

// True when `message` has the form `form` of the table ("%d", "%s").
bool MessageHasForm(std::string_view message, std::string_view form);

} // namespace drovik
