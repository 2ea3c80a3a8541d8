#include "readers/xml_file.h"

#include "model/text.h"
#include "readers/regular_file.h"

#include <cerrno>

namespace drovik {

XmlFile OpenXmlFile(const std::string& path, MessageSink& sink)
{
    OpenStatus status = OpenStatus::CannotOpen;
    std::string refusal;
    XmlFile stream(OpenRegularFile(path, status, &refusal));
    if (status == OpenStatus::NotRegular) {
        sink.ShowMessage(notRegularFileMessage);
    } else if (status == OpenStatus::Refused) {
        sink.ShowMessage(refusal);
    } else if (!stream) {
        // The system's own words for why it refused the file go with the message.
        sink.ShowSystemMessage("Can't open the file", SystemReason(errno));
    }
    return stream;
}

} // namespace drovik
