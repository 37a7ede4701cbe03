#pragma once

// The demuxer's side of a MediaSource: a format context that reads the file, or the bytes in
// memory through a reader of its own. Used by AudioFile and MediaPlayerItem only.

#include "platform/media/MediaSource.h"

struct AVFormatContext;

namespace ostrel::platform {

// avformat_open_input over the source; on failure *format is null and nothing is left open.
int openMediaInput(const MediaSource& source, AVFormatContext** format);
// Closes a context made by openMediaInput, with its reader; null is fine.
void closeMediaInput(AVFormatContext** format);

} // namespace ostrel::platform
