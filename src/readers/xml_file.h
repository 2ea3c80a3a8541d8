#pragma once

// What the GPX and TCX readers share when they open their file.

#include "model/message_sink.h"

#include <cstdio>
#include <memory>
#include <string>

namespace drovik {

// What both XML readers show when memory runs out during a read.
inline constexpr const char* notEnoughMemoryMessage = "Not enough memory to load the file";

struct FileCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using XmlFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens an activity file for reading only, so a read-only file loads too.
// Null, with "Not a regular file" shown for a FIFO, a device, a socket or a
// folder (never opened, so never waited on), or "Can't open the file" when it
// cannot be opened.
XmlFile OpenXmlFile(const std::string& path, MessageSink& sink);

} // namespace drovik
