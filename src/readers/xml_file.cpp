#include "readers/xml_file.h"

namespace drovik {

XmlFile OpenXmlFile(const std::string& path, MessageSink& sink)
{
    XmlFile stream(std::fopen(path.c_str(), "rb"));
    if (!stream) {
        sink.ShowMessage("Can't open the file");
    }
    return stream;
}

} // namespace drovik
