/*
 * Turns a message a reader wrote into a sentence for people by matching it against a fixed table
 * of printf-like forms. SentenceOfMessage tries the rows from the top, and the first form that
 * Match fits to the whole message supplies the sentence, into which the captured number and text
 * are put. MessageHasForm runs the same matcher on one given form and keeps only the yes or no.
 * Captures are views into the caller's message, so they must not outlive it; the returned sentence
 * is a string of its own.
 */
#include "presentation/message_sentences.h"

#include <cctype>
#include <cstddef>
#include <iterator>

namespace drovik {

namespace {

// The item of a GPX or TCX message is the piece of the file (a tag or a
// line) the reader stood at; it is said as it is counted.
constexpr MessageSentence sentences[] = {
    {"ERROR:- item %d - Missing <time>..</time>",
     "Item %d holds a time tag without a time; every track point needs one."},
    {"ERROR:- item %d - Missing activitypoint time", "Item %d is a track point with no time; every track point needs one."},
    {"ERROR:- item %d - Missing <ele>..</ele>", "Item %d holds an elevation tag without an elevation."},
    {"ERROR:- item %d - Missing <name>..</name>", "Item %d holds a name tag without a name."},
    {"ERROR:- item %d - Duplicate <time>..</time> entry", "Item %d gives a track point a second time."},
    {"ERROR:- item %d - Duplicate <ele>..</ele> entry", "Item %d gives a track point a second elevation."},
    {"ERROR:- item %d - Duplicate <name>", "Item %d gives a track a second name."},
    {"ERROR:- item %d - Duplicate <id>", "Item %d gives an activity a second identity."},
    {"ERROR:- item %d - Duplicate <?xml ... ?>", "Item %d is a second XML declaration."},
    {"ERROR:- item %d - Duplicate <gpx ...>", "Item %d opens the GPX document a second time."},
    {"ERROR:- item %d - Duplicate <TrainingCenterDatabase ...>", "Item %d opens the TCX document a second time."},
    {"ERROR:- item %d - Duplicate <trk>", "Item %d opens a track inside a track."},
    {"ERROR:- item %d - Duplicate <trkseg>", "Item %d opens a track segment inside a track segment."},
    {"ERROR:- item %d - Duplicate <trkpt ... >", "Item %d opens a track point inside a track point."},
    {"ERROR:- item %d - Duplicate <Activity ... >", "Item %d opens an activity inside an activity."},
    {"ERROR:- item %d - Duplicate <Lap ... >", "Item %d opens a lap inside a lap."},
    {"ERROR:- item %d - Duplicate <Trackpoint>", "Item %d opens a track point inside a track point."},
    {"ERROR:- item %d - Hanging <trk>", "Item %d opens a track outside the GPX document."},
    {"ERROR:- item %d - Hanging <trkseg>", "Item %d opens a track segment outside a track."},
    {"ERROR:- item %d - Hanging <trkpt>", "Item %d is a track point outside a track segment."},
    {"ERROR:- item %d - Hanging <Activity ... >", "Item %d opens an activity outside the list of activities."},
    {"ERROR:- item %d - Hanging <Lap ... >", "Item %d opens a lap outside an activity."},
    {"ERROR:- item %d - Hanging <Trackpoint>", "Item %d is a track point outside a lap's track."},
    {"ERROR:- item %d - Unbalanced </xml>", "Item %d closes an XML element that was never opened."},
    {"ERROR:- item %d - Unbalanced </gpx>", "Item %d closes the GPX document, which was never opened."},
    {"ERROR:- item %d - Unbalanced </trk>", "Item %d closes a track that was never opened."},
    {"ERROR:- item %d - Unbalanced </trkseg>", "Item %d closes a track segment that was never opened."},
    {"ERROR:- item %d - Unbalanced </trkpt>", "Item %d closes a track point that was never opened."},
    {"ERROR:- item %d - Unbalanced </TrainingCenterDatabase>",
     "Item %d closes the TCX document, which was never opened."},
    {"ERROR:- item %d - Unbalanced </Activity>", "Item %d closes an activity that was never opened."},
    {"ERROR:- item %d - Unbalanced </Lap>", "Item %d closes a lap that was never opened."},
    {"ERROR:- item %d - Unbalanced </Trackpoint>", "Item %d closes a track point that was never opened."},
    {"ERROR:- item %d - Malformed entry:%s", "Item %d cannot be read: a tag or value is not written as it should be."},
    {"Line %d: missing <?xml ... >", "The file does not begin as an XML document does."},
    {"Line %d: missing %s", "The file reaches line %d without %s: it is not a whole document of its kind."},
    {"Error reading file", "The file could not be read to its end."},
    {"Can't open the file", "The file could not be opened."},
    {"Can't open the file: no such member in the archive", "The archive holds no file of that name."},
    {"Can't read the gzip file: %s", "The file is not a whole gzip file (%s)."},
    {"%s expands too far to be an activity file", "%s inflates to far more than an activity file holds."},
    {"Not a regular file", "It is not a file but a folder, a device or a pipe."},
    {"Can't read the zip file: %s", "The archive is not a whole zip file (%s)."},
    {"Not enough memory to load the file", "There was not enough memory to hold the activity."},
    {"Not enough memory to show the table", "There was not enough memory to make the table of the activity."},
    {"Error opening file %s", "The file could not be opened."},
    {"Error decoding file", "The FIT data are broken: a record does not follow its definition."},
    {"Unexpected end of file", "The FIT file ends before its data do: it may have been cut short."},
    {"Protocol version not supported", "The FIT file is written in a protocol version this program does not read."},
    {"Activity %d (%s) segment %d has a bad time sequence",
     "Activity %d (%s) has a point whose time is earlier than the point before it."},
    {"%s ends early: showing what it holds up to %d:%d:%d",
     "%s ends early, as a device stopped while writing does: the activity is shown up to where it ends."},
};

bool IsDigit(char c)
{
    // isdigit takes the value of an unsigned char or EOF; without the cast a byte above 127, as in
    // a UTF-8 name, could arrive negative, where the behaviour is undefined.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Matches `message` to `form` from the given places; the first number and
// text taken are kept in `number` and `text`.
bool Match(std::string_view message, std::string_view form, std::string_view& number, std::string_view& text)
{
    // Form and message are eaten from the front together. Both placeholders are tested before the
    // check for an empty message, because %s may stand for no text at all.
    while (!form.empty()) {
        if (form.starts_with("%d")) {
            // %d takes the whole run of digits and needs at least one; a sign is not a digit, so
            // "item -3" does not fit "item %d". The digits stay text, so a long number cannot
            // overflow.
            std::size_t n = 0;
            while (n < message.size() && IsDigit(message[n])) {
                ++n;
            }
            if (n == 0) {
                return false;
            }
            // A null data pointer means that nothing is taken yet, which is why callers pass
            // default-made views. Later numbers are matched and dropped: of "1:02:03" only "1" is
            // kept.
            if (number.data() == nullptr) {
                number = message.substr(0, n);
            }
            message.remove_prefix(n);
            form.remove_prefix(2);
            continue;
        }
        if (form.starts_with("%s")) {
            form.remove_prefix(2);
            // The shortest text after which the rest matches; forms end in
            // a fixed text or the text itself, so this is one pass or two.
            for (std::size_t n = form.empty() ? message.size() : 0; n <= message.size(); ++n) {
                // Each try works on copies, since a match that fails halfway may already have
                // taken a number. In "Activity 2 (Run) segment 5 has a bad time sequence" the 2 is
                // held when %s is tried with 0, 1, 2 and then 3 characters; only after "Run" does
                // ") segment" follow, and the 2 handed down keeps the 5 from being taken.
                std::string_view restNumber = number;
                std::string_view restText = text.data() == nullptr ? message.substr(0, n) : text;
                if (Match(message.substr(n), form, restNumber, restText)) {
                    number = restNumber;
                    text = restText;
                    return true;
                }
            }
            return false;
        }
        if (message.empty() || message.front() != form.front()) {
            return false;
        }
        message.remove_prefix(1);
        form.remove_prefix(1);
    }
    // The form must use up the message: otherwise "Can't open the file" would also fit the longer
    // message about the archive member.
    return message.empty();
}

} // namespace

const MessageSentence* MessageSentences(std::size_t& count)
{
    // Taken from the array, so the count follows the table when rows are added. The pointer
    // returned is to static storage and is not to be freed.
    count = std::size(sentences);
    return sentences;
}

bool MessageHasForm(std::string_view message, std::string_view form)
{
    std::string_view number;
    std::string_view text;
    return Match(message, form, number, text);
}

std::string SentenceOfMessage(std::string_view message)
{
    // Order matters, as the first fitting row wins. The message about a missing XML declaration
    // fits both its own row and the general "Line %d: missing %s" below it, so the narrower row
    // has to stay above.
    for (const MessageSentence& row : sentences) {
        // Made anew for each row: a row that fails late may leave a number behind, and Match would
        // then keep that one.
        std::string_view number;
        std::string_view text;
        if (!Match(message, row.message, number, text)) {
            continue;
        }
        std::string sentence;
        // Placeholders are looked for in the row's sentence only, so a "%d" inside a captured file
        // name is copied as it is. A sentence without placeholders simply drops what was captured.
        for (std::string_view rest = row.sentence; !rest.empty();) {
            if (rest.starts_with("%d")) {
                sentence += number;
                rest.remove_prefix(2);
            } else if (rest.starts_with("%s")) {
                sentence += text;
                rest.remove_prefix(2);
            } else {
                sentence += rest.front();
                rest.remove_prefix(1);
            }
        }
        return sentence;
    }
    return {};
}

} // namespace drovik
