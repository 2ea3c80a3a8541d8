#include "readers/xml_file.h"

#include "readers/regular_file.h"

namespace drovik {

XmlFile OpenXmlFile(const std::string& path, MessageSink& sink)
{
    OpenStatus status = OpenStatus::CannotOpen;
    XmlFile stream(OpenRegularFile(path, status));
    if (status == OpenStatus::NotRegular) {
        sink.ShowMessage(notRegularFileMessage);
    } else if (!stream) {
        sink.ShowMessage("Can't open the file");
    }
    return stream;
}

} // namespace drovik
